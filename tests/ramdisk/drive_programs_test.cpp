// The kit's programs with their files on a RAMdisk drive: each run as a user
// runs it on a card folder whose unit is D:, and what it does is what it does
// with the same file on C:.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "ramdisk_fixture.h"

using kit_test::run_exe;
using namespace ramdisk_test;

namespace {

// A card folder with a formatted unit that a reset made drive D:, and a folder as its C:.
struct DriveFolder {
    explicit DriveFolder(const std::string& model) : dir(kit_test::temp_dir("card") + "/card"), c(kit_test::temp_dir("c")) {
        EXPECT_EQ(run_exe("vcard", {"make", dir, "--model", model}).code, 0);
        auto made = run({"chipdisk", {"/c0", "/n2", "/d0", "/f"}});
        EXPECT_EQ(made.code, 0) << made.err;
        EXPECT_EQ(run_exe("vcard", {"reset", dir}).code, 0);
    }
    struct Run {
        std::string program;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env = {};
        std::string input = "";
    };
    kit_test::ExeResult run(const Run& r) {
        auto env = r.env;
        env.push_back({"VORN_CARD", dir});
        env.push_back({"VORN_DRIVE_C", c});
        return run_exe(r.program, r.args, env, r.input);
    }
    // A host file onto the drive, through vcard cp.
    void put(const std::string& host, const std::string& name) {
        auto r = run_exe("vcard", {"cp", dir, host, name});
        EXPECT_EQ(r.code, 0) << r.err;
    }
    std::string get(const std::string& name) {
        std::string out = kit_test::temp_dir("got") + "/file";
        auto r = run_exe("vcard", {"cp", dir, name, out});
        EXPECT_EQ(r.code, 0) << r.err;
        return kit_test::read_file(out);
    }
    // The unit's partition: fsck.fat finds nothing to mend.
    std::string checked_partition() {
        std::string part = kit_test::temp_dir("part") + "/part.img";
        EXPECT_EQ(run_exe("vcard", {"unit-out", dir, part, "--partition"}).code, 0);
        auto f = shell("fsck.fat -n " + part);
        EXPECT_EQ(f.first, 0) << f.second;
        return part;
    }
    std::string dir, c;
};

struct ProgramCase {
    std::string name, model;
    std::string file;                                   // its DOS name
    std::function<void(const std::string&)> make;       // writes the file at a host path
    std::vector<std::string> args;                      // "@" stands for the file's name
    std::string input;
    std::vector<std::pair<std::string, std::string>> env;
    std::function<std::string(DriveFolder&)> after;     // what the run left on the card
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

std::string between(const std::string& s, const std::string& from, const std::string& to) {
    size_t a = s.find(from), b = s.find(to, a == std::string::npos ? 0 : a);
    return a == std::string::npos ? "" : s.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

std::string lcd_picture(DriveFolder& f) { return kit_test::read_file(f.dir + "/lcd.png"); }

const ProgramCase PROGRAMS[] = {
    {"lcdview", "QB10", "PIC.BIN",
     [](const std::string& p) {
         std::string pic(1024, 0);
         for (size_t i = 0; i < pic.size(); i++) pic[i] = char(i * 37 + i / 16);
         kit_test::write_file(p, pic);
     },
     {"@"}, "", {{"VORN_KEYS", "q"}}, lcd_picture},
    {"pcxshow", "QB20", "LOGO.PCX",
     [](const std::string& p) { ASSERT_EQ(shell("pbmtext HELLO | ppmtopcx 2>/dev/null | cat > " + p).first, 0); }, {"@", "10", "20", "-s"},
     "", {}, lcd_picture},
    {"cardsetup", "QB10", "CONTRAST.TXT",
     [](const std::string& p) { kit_test::write_file(p, kit_test::read_file(EXAMPLES_DIR "/contrast.txt")); }, {"@"}, "y\n",
     {},
     [](DriveFolder& f) { return between(run_exe("vcard", {"show", f.dir}).out, "set-up:", "RAMdisk units"); }},
    {"romburn", "QB10", "NEWBIOS.BIN",
     [](const std::string& p) {
         std::string card = kit_test::temp_dir("biosfrom") + "/card";
         ASSERT_EQ(run_exe("vcard", {"make", card}).code, 0);
         ASSERT_EQ(run_exe("vcard", {"bios", card, p, "--upper", "bios.revision=2.1d"}).code, 0);
     },
     {"F000", "0000", "@", "R"}, "y\n", {},
     [](DriveFolder& f) { return f.run({"romlevel", {}}).out; }},
};

class FromTheDrive : public testing::TestWithParam<ProgramCase> {};

TEST_P(FromTheDrive, AsFromDriveC) {
    const ProgramCase& p = GetParam();
    std::string host = kit_test::temp_dir("file") + "/" + p.file;
    ASSERT_NO_FATAL_FAILURE(p.make(host));
    auto args_for = [&](const std::string& name) {
        std::vector<std::string> a = p.args;
        for (auto& s : a)
            if (s == "@") s = name;
        return a;
    };
    DriveFolder on_c(p.model), on_d(p.model);
    kit_test::write_file(on_c.c + "/" + p.file, kit_test::read_file(host));
    on_d.put(host, "D:\\" + p.file);
    auto from_c = on_c.run({p.name, args_for(p.file), p.env, p.input});
    auto from_d = on_d.run({p.name, args_for("D:\\" + p.file), p.env, p.input});
    EXPECT_EQ(from_c.code, 0) << from_c.out << from_c.err;
    EXPECT_EQ(from_d.code, from_c.code) << from_d.err;
    EXPECT_EQ(from_d.out, from_c.out);
    std::string left_c = p.after(on_c), left_d = p.after(on_d);
    EXPECT_FALSE(left_c.empty());
    EXPECT_EQ(left_d, left_c);
    on_d.checked_partition();
}

INSTANTIATE_TEST_SUITE_P(Programs, FromTheDrive, testing::ValuesIn(PROGRAMS),
                         kit_test::named([](const ProgramCase& c) { return c.name; }));

// pullcard receives onto the drive: the file is there for mtools and for
// the next program, and the file system is whole.
TEST(DrivePrograms, PullcardOntoTheDrive) {
    DriveFolder f("QB20");
    std::string served = kit_test::temp_dir("served");
    std::string data;
    for (int i = 0; i < 3000; i++) data += char(i * 7 + i / 256);
    kit_test::write_file(served + "/DATA.BIN", data);
    kit_test::write_file(served + "/A.TXT", "from the server\r\n");
    for (auto [remote, local] : {std::pair{"DATA.BIN", "D:\\DATA.BIN"}, {"A.TXT", "d:\\notes\\..\\a.txt"}}) {
        auto r = f.run({"pullcard", {remote, local, "19200"}, {{"VORN_SCU", "echo-server:" + served}}});
        EXPECT_EQ(r.code, 0) << r.err;
    }
    EXPECT_EQ(f.get("D:\\DATA.BIN"), data);
    std::string part = f.checked_partition();
    EXPECT_EQ(shell("mtype -i " + part + " ::A.TXT").second, "from the server\r\n");
    auto dir = shell("mdir -b -i " + part + " ::");
    EXPECT_EQ(dir.second, "::/DATA.BIN\n::/A.TXT\n");  // and no temporary file left
    // A fetch that fails leaves a new name empty, as on C:, and no temporary file.
    auto r = f.run({"pullcard", {"MISSING.TXT", "D:\\MISSING.TXT", "19200"}, {{"VORN_SCU", "echo-server:" + served}}});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(shell("mdir -b -i " + f.checked_partition() + " ::").second, "::/DATA.BIN\n::/A.TXT\n::/MISSING.TXT\n");
    EXPECT_EQ(f.get("D:\\MISSING.TXT"), "");
}

// A run killed while it writes to the drive leaves the unit as it was before
// the run: the chips reach the card folder only with the state saved after it.
TEST(DrivePrograms, KilledWhileWritingLeavesTheUnitAsBefore) {
    DriveFolder f("QB20");
    std::string served = kit_test::temp_dir("served");
    kit_test::write_file(served + "/SLOW.BIN", std::string(8000, 'z'));
    std::string before = kit_test::read_file(f.checked_partition());
    {
        // In real time, 8000 bytes at 19200 baud take about 5 s.
        kit_test::Background run("pullcard", {"SLOW.BIN", "D:\\SLOW.BIN", "19200"},
                                 {{"VORN_CARD", f.dir}, {"VORN_SCU", "echo-server:" + served}, {"VORN_PACE", "real"}});
        usleep(1500000);
        ASSERT_EQ(kill(run.pid, SIGKILL), 0);
        run.wait(10);
        EXPECT_EQ(run.pid, -1);  // it ended, killed
    }
    EXPECT_EQ(kit_test::read_file(f.checked_partition()), before);
    auto done = f.run({"pullcard", {"SLOW.BIN", "D:\\SLOW.BIN", "19200"}, {{"VORN_SCU", "echo-server:" + served}}});
    EXPECT_EQ(done.code, 0) << done.err;
    EXPECT_EQ(f.get("D:\\SLOW.BIN"), std::string(8000, 'z'));
}

// xferhost serves files of the drive to pullfile on a PC.
TEST(DrivePrograms, XferhostServesTheDrive) {
    DriveFolder f("3T50");
    std::string report = "a report from the RAMdisk\r\n";
    std::string host = kit_test::temp_dir("h") + "/REPORT.TXT";
    kit_test::write_file(host, report);
    f.put(host, "D:\\REPORT.TXT");
    kit_test::PtyPair pty;
    ASSERT_TRUE(pty.ready());
    kit_test::Background server("xferhost", {"115200"},
                                {{"VORN_CARD", f.dir}, {"VORN_DRIVE_C", f.c}, {"VORN_SCU", "tty:" + pty.b}});
    std::string pc = kit_test::temp_dir("pc");
    std::string got = pc + "/report.txt";
    auto r = run_exe("pullfile", {"D:\\REPORT.TXT", got, "3F8", "115200", "Q"}, {{"VORN_COM1", "tty:" + pty.a}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    server.wait(20);
    EXPECT_EQ(kit_test::read_file(got), report);
}

// The drive's errors reach the programs: a missing file on D: is the
// program's missing file; a drive that is not there is a path not found.
TEST(DrivePrograms, MissingFileOnTheDrive) {
    DriveFolder f("QB20");
    auto a = f.run({"pcxshow", {"D:\\NONE.PCX", "0", "0", "-s"}});
    auto b = f.run({"pcxshow", {"NONE.PCX", "0", "0", "-s"}});
    EXPECT_EQ(a.code, 2);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.out, "File D:\\NONE.PCX not found\n");
    EXPECT_EQ(b.out, "File NONE.PCX not found\n");
}

// vcard's own commands on a drive: what they refuse, and a copy that does not
// fit leaves the card as it was.
TEST(DrivePrograms, VcardOnTheDrive) {
    DriveFolder f("QB10");
    auto no_drive = run_exe("vcard", {"ls", f.dir, "E:\\"});
    EXPECT_EQ(no_drive.code, 1);
    EXPECT_NE(no_drive.err.find("E: is no RAMdisk drive"), std::string::npos) << no_drive.err;
    auto bad = run_exe("vcard", {"cp", f.dir, "D:\\A.TXT", "D:\\B.TXT"});
    EXPECT_EQ(bad.code, 1);
    std::string big = kit_test::temp_dir("big") + "/BIG.BIN";
    kit_test::write_file(big, std::string(300000, 'x'));
    std::string before = kit_test::read_file(f.dir + "/card.state");
    auto full = run_exe("vcard", {"cp", f.dir, big, "D:\\"});
    EXPECT_EQ(full.code, 1);
    EXPECT_NE(full.err.find("disk full"), std::string::npos) << full.err;
    EXPECT_EQ(kit_test::read_file(f.dir + "/card.state"), before);
    auto missing = run_exe("vcard", {"cp", f.dir, "D:\\NONE.TXT", big});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;
    // Into a folder, under the host file's name; ls shows a folder or a file.
    std::string small = kit_test::temp_dir("small") + "/small.txt";
    kit_test::write_file(small, "small");
    f.put(small, "D:\\");
    auto ls = run_exe("vcard", {"ls", f.dir, "d:\\small.txt"});
    EXPECT_EQ(ls.code, 0);
    EXPECT_NE(ls.out.find("SMALL    TXT         5 "), std::string::npos) << ls.out;
    auto whole = run_exe("vcard", {"unit-out", f.dir, kit_test::temp_dir("w") + "/unit.img"});
    EXPECT_NE(whole.out.find("; the partition at byte 8192 (mdir -i "), std::string::npos) << whole.out;
    auto show = run_exe("vcard", {"show", f.dir});
    EXPECT_NE(show.out.find("    drive D:  label NO NAME, FAT12, 233472 bytes, 229376 free\n"), std::string::npos) << show.out;
    f.checked_partition();
}

}  // namespace
