// RAMdisk units on a card folder, as a user works with them: the ROMs set
// when the card is made, chipdisk and vcard run as processes, the unit
// written out as a disk image, opened with mtools and read back in.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <map>

#include "ramdisk_fixture.h"

using kit_test::run_exe;
using namespace ramdisk_test;

namespace {

// The chip files of a card folder, each with its inode and change time.
std::map<std::string, std::pair<ino_t, long>> chip_files(const std::string& dir) {
    std::map<std::string, std::pair<ino_t, long>> out;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
        std::string n = e->d_name;
        if (n.rfind("ramdisk.", 0) != 0) continue;
        struct stat st;
        stat((dir + "/" + n).c_str(), &st);
        out[n] = {st.st_ino, long(st.st_mtim.tv_nsec) + long(st.st_mtim.tv_sec) * 1000000000L};
    }
    if (d) closedir(d);
    return out;
}

uint64_t disk_bytes(const std::string& dir) {
    uint64_t n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
        struct stat st;
        if (stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) n += uint64_t(st.st_blocks) * 512;
    }
    if (d) closedir(d);
    return n;
}

struct Folder {
    Folder() : dir(kit_test::temp_dir("card") + "/card") {}
    kit_test::ExeResult chipdisk(const std::vector<std::string>& args) {
        return run_exe("chipdisk", args, {{"VORN_CARD", dir}});
    }
    std::string dir;
};

// The README's steps.
TEST(CardFolder, MakeAUnitWriteItOutAndOpenItWithMtools) {
    Folder f;
    ASSERT_EQ(run_exe("vcard", {"make", f.dir}).code, 0);
    auto l = f.chipdisk({"/l"});
    EXPECT_EQ(l.code, 0) << l.err;
    EXPECT_NE(l.out.find("ROM number 0:\nVorn RAMdisk driver 2.1\nAvailable chip locations: 4"), std::string::npos);
    auto made = f.chipdisk({"/c0", "/n2", "/d0", "/f"});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_NE(made.out.find("Formatting...\n\nFunction complete.\n"), std::string::npos);
    auto show = run_exe("vcard", {"show", f.dir});
    EXPECT_NE(show.out.find("RAMdisk units on the ROM at D000:\n  unit 0             type 0 (128K SRAM), chips 0,1, 512 sectors\n"),
              std::string::npos)
        << show.out;

    std::string img = f.dir + "/../unit.img";
    auto out = run_exe("vcard", {"unit-out", f.dir, img});
    ASSERT_EQ(out.code, 0) << out.err;
    EXPECT_NE(out.out.find("512 sectors of 512 bytes (8 cylinders, 4 heads, 16 sectors a track)"), std::string::npos)
        << out.out;
    kit_test::write_file(f.dir + "/../notes.txt", "kept on the RAMdisk\n");
    ASSERT_EQ(shell("mcopy -i " + img + "@@8192 " + f.dir + "/../notes.txt ::NOTES.TXT").first, 0);
    ASSERT_EQ(run_exe("vcard", {"unit-in", f.dir, img}).code, 0);

    // What the card holds now is the image with the file on it.
    std::string again = f.dir + "/../again.img";
    ASSERT_EQ(run_exe("vcard", {"unit-out", f.dir, again}).code, 0);
    EXPECT_EQ(kit_test::read_file(again), kit_test::read_file(img));
    auto dir = shell("mdir -i " + again + "@@8192 ::");
    EXPECT_NE(dir.second.find("NOTES    TXT        20"), std::string::npos) << dir.second;
    auto back = shell("mtype -i " + again + "@@8192 ::NOTES.TXT");
    EXPECT_EQ(back.second, "kept on the RAMdisk\n");

    // A wrong size is refused and changes nothing.
    kit_test::write_file(f.dir + "/../short.img", "too short");
    auto bad = run_exe("vcard", {"unit-in", f.dir, f.dir + "/../short.img"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("the image has 9 bytes; the unit has 262144"), std::string::npos) << bad.err;
}

// 16 MB of chips as one FAT16 unit: a few kilobytes in the card folder, and a
// run that changes nothing writes no chip file.
TEST(CardFolder, ChipsAreSparseAndKeptUntilTheyChange) {
    Folder f;
    ASSERT_EQ(run_exe("vcard", {"make", f.dir}).code, 0);
    auto made = f.chipdisk({"/c0", "/n4", "/d2", "/f"});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_LT(disk_bytes(f.dir), 256u * 1024);
    auto files = chip_files(f.dir);
    EXPECT_EQ(files.size(), 1u);  // only chip 0 holds sectors that are not zero
    ASSERT_EQ(f.chipdisk({"/l"}).code, 0);
    EXPECT_EQ(chip_files(f.dir), files);

    std::string img = f.dir + "/../big.img";
    ASSERT_EQ(run_exe("vcard", {"unit-out", f.dir, img}).code, 0);
    auto fsck = shell("dd if=" + img + " bs=512 skip=16 status=none | cat > " + img + ".part && fsck.fat -n -v " + img + ".part");
    EXPECT_EQ(fsck.first, 0) << fsck.second;
    EXPECT_NE(fsck.second.find("16 bit entries"), std::string::npos);

    // A chip file a killed run left behind goes with the next save; other files stay.
    kit_test::write_file(f.dir + "/ramdisk.rom0.chip3.0BADF00D", "left over");
    kit_test::write_file(f.dir + "/notes.txt", "mine");
    ASSERT_EQ(f.chipdisk({"/l"}).code, 0);
    EXPECT_EQ(chip_files(f.dir), files);
    EXPECT_EQ(kit_test::read_file(f.dir + "/notes.txt"), "mine");

    // A new unit on the same chips: the old chip file goes.
    ASSERT_EQ(f.chipdisk({"/c0", "/n1", "/d0", "/y"}).code, 0);
    EXPECT_TRUE(chip_files(f.dir).empty());
}

TEST(CardFolder, RomSettingsWhenTheCardIsMade) {
    Folder f;
    auto made = run_exe("vcard", {"make", f.dir, "--set", "ramdisk.roms=C800,D000", "--set", "ramdisk.rom0.check=off",
                                  "--set", "ramdisk.rom1.description=Second driver", "--set", "ramdisk.rom1.chips=2",
                                  "--set", "ramdisk.rom1.missing=1", "--set", "ramdisk.rom1.fault.write=17:6"});
    ASSERT_EQ(made.code, 0) << made.err;
    auto show = run_exe("vcard", {"show", f.dir});
    EXPECT_NE(show.out.find("ramdisk.rom1.fault.write 17:6"), std::string::npos) << show.out;
    auto l = f.chipdisk({"/l"});
    EXPECT_EQ(l.out.substr(l.out.find("\nROM")), "\nROM number 0:\nSecond driver\nAvailable chip locations: 2"
                                                 "\nAvailable device types for chip 0:\n  0 - 128K SRAM.\n  1 - 512K SRAM."
                                                 "\n  2 - 4M flash.\nAvailable device types for chip 1:\n  (None.)"
                                                 "\n\nFunction complete.\n");
    auto fmt = f.chipdisk({"/c0", "/n1", "/d0", "/f"});
    EXPECT_EQ(fmt.code, 8);
    EXPECT_EQ(fmt.err, "\n\aWrite failure during FAT sector write.\n");

    for (const char* bad : {"ramdisk.roms=C800,C810", "ramdisk.roms=F000", "ramdisk.rom0.types=x", "ramdisk.rom0.bogus=1"}) {
        Folder g;
        auto r = run_exe("vcard", {"make", g.dir, "--set", bad});
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_NE(r.err.find("vcard: "), std::string::npos) << bad;
    }
}

TEST(CardFolder, DamagedChipFile) {
    Folder f;
    ASSERT_EQ(run_exe("vcard", {"make", f.dir}).code, 0);
    ASSERT_EQ(f.chipdisk({"/c0", "/n1", "/d0", "/f"}).code, 0);
    auto files = chip_files(f.dir);
    ASSERT_EQ(files.size(), 1u);
    std::string path = f.dir + "/" + files.begin()->first;
    std::string b = kit_test::read_file(path);
    b[b.size() / 2] ^= 1;
    kit_test::write_file(path, b);
    auto r = f.chipdisk({"/l"});
    EXPECT_EQ(r.code, 122);
    EXPECT_NE(r.err.find("is damaged"), std::string::npos) << r.err;
    unlink(path.c_str());
    r = f.chipdisk({"/l"});
    EXPECT_EQ(r.code, 122);
    EXPECT_NE(r.err.find("is damaged"), std::string::npos) << r.err;
}

// The largest unit by chip count, 30000 chips, as the card saves it and loads
// it again in every later program; written out, it is a sparse file of the
// unit's size that mtools reads.
TEST(CardFolder, TheLargestUnitLoadsAgainAndGoesOutSparse) {
    Folder f;
    ASSERT_EQ(run_exe("vcard", {"make", f.dir, "--set", "ramdisk.rom0.chips=30000", "--set",
                                "ramdisk.rom0.types=T:16x4x2"}).code, 0);
    auto made = f.chipdisk({"/c0", "/n30000", "/d0", "/fo"});
    ASSERT_EQ(made.code, 0) << made.err;
    auto show = run_exe("vcard", {"show", f.dir});
    EXPECT_EQ(show.code, 0) << show.err;
    EXPECT_NE(show.out.find("chips 0,1,2,"), std::string::npos);
    EXPECT_NE(show.out.find(",29999, 3840000 sectors"), std::string::npos);
    auto l = f.chipdisk({"/l", "/c29999"});
    EXPECT_EQ(l.code, 0) << l.err;

    // Streamed: the 2 GB unit goes out of a process held to 512 MB.
    std::string img = f.dir + "/../big.img";
    auto out = shell("ulimit -v 524288 && " + kit_test::program_path("vcard") + " unit-out " + f.dir + " " + img);
    ASSERT_EQ(out.first, 0) << out.second;
    struct stat st;
    ASSERT_EQ(stat(img.c_str(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), 3840000ull * 512);
    EXPECT_LT(uint64_t(st.st_blocks) * 512, 1024u * 1024);  // holes where nothing was written
    auto dir = shell("mdir -i " + img + "@@8192 ::");
    EXPECT_EQ(dir.first, 0) << dir.second;
    EXPECT_NE(dir.second.find("No files"), std::string::npos) << dir.second;
    EXPECT_EQ(run_exe("vcard", {"reset", f.dir}).code, 0);
}

// The image goes out through a new file of its own: a link planted under the
// name of unit-out's temporary file is replaced, and what it points at keeps its bytes.
TEST(CardFolder, UnitOutWritesNothingThroughAPlantedLink) {
    Folder f;
    ASSERT_EQ(run_exe("vcard", {"make", f.dir}).code, 0);
    ASSERT_EQ(f.chipdisk({"/c0", "/n1", "/d0", "/f"}).code, 0);
    std::string img = f.dir + "/../u.img", outside = f.dir + "/../outside";
    kit_test::write_file(outside, "not an image");
    std::string vcard = kit_test::program_path("vcard");
    pid_t child = fork();
    if (child == 0) {
        if (symlink(outside.c_str(), (img + ".new." + std::to_string(getpid())).c_str()) != 0) _exit(99);
        kit_test::exec_program(vcard, {"unit-out", f.dir, img}, {});
    }
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(kit_test::read_file(outside), "not an image");
    struct stat sb;
    ASSERT_EQ(lstat(img.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISREG(sb.st_mode));
    EXPECT_EQ(sb.st_size, 131072);
}

// An image into a unit: its size is known before it is read, and no more than
// the unit and one byte is ever read from a pipe or a device.
TEST(CardFolder, UnitInReadsNoMoreThanTheUnit) {
    Folder f;
    ASSERT_EQ(run_exe("vcard", {"make", f.dir}).code, 0);
    ASSERT_EQ(f.chipdisk({"/c0", "/n1", "/d0", "/f"}).code, 0);
    std::string vcard = kit_test::program_path("vcard");
    struct Case {
        std::string from, err;
    };
    std::string fifo = f.dir + "/../pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const Case& k : {Case{"/dev/zero", "the image has more than 131072 bytes; the unit has 131072"},
                          Case{fifo, "the image has 0 bytes; the unit has 131072"},
                          Case{"<(head -c 1000 /dev/zero)", "the image has 1000 bytes; the unit has 131072"}}) {
        auto r = shell("timeout -s KILL 10 bash -c '" + vcard + " unit-in " + f.dir + " " + k.from + "'");
        EXPECT_EQ(r.first, 1) << k.from << r.second;
        EXPECT_NE(r.second.find(k.err), std::string::npos) << r.second;
    }
    auto ok = shell("head -c 131072 /dev/zero | timeout -s KILL 10 " + vcard + " unit-in " + f.dir + " /dev/stdin");
    EXPECT_EQ(ok.first, 0) << ok.second;
    EXPECT_TRUE(chip_files(f.dir).empty());  // all zero now
}

// A file of the card folder replaced by a pipe (or a device) is refused as the
// card's damage, naming the file, by every program and vcard command that
// opens the card, and none of them waits in the open.
TEST(CardFolder, APipeInTheCardFolderIsDamageNotAHang) {
    for (std::string which : {"chip", "card.state", "card.lock"}) {
        Folder f;
        ASSERT_EQ(run_exe("vcard", {"make", f.dir}).code, 0);
        ASSERT_EQ(f.chipdisk({"/c0", "/n1", "/d0", "/f"}).code, 0);
        if (which == "chip") {  // the live picture, read while a program runs, is only ever a plain file too
            std::string live = f.dir + "/live.lcd";
            ASSERT_EQ(mkfifo(live.c_str(), 0644), 0);
            auto png = shell("timeout -s KILL 10 " + kit_test::program_path("vcard") + " png " + f.dir + " " + f.dir + "/../l.png");
            EXPECT_EQ(png.first, 0) << png.second;  // the saved picture, not a hang
            unlink(live.c_str());
        }
        std::string name = which == "chip" ? chip_files(f.dir).begin()->first : which;
        std::string path = f.dir + "/" + name;
        ASSERT_EQ(unlink(path.c_str()), 0);
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        std::string env = "VORN_CARD=" + f.dir + " timeout -s KILL 10 ";
        std::vector<std::string> runs = {env + kit_test::program_path("chipdisk") + " /l",
                                         env + kit_test::program_path("romlevel"),
                                         "timeout -s KILL 10 " + kit_test::program_path("vcard") + " reset " + f.dir};
        if (which != "card.lock") {  // these only look at the card
            runs.push_back("timeout -s KILL 10 " + kit_test::program_path("vcard") + " show " + f.dir);
            runs.push_back("timeout -s KILL 10 " + kit_test::program_path("vcard") + " unit-out " + f.dir + " " + f.dir + "/../u.img");
        }
        for (auto& cmd : runs) {
            auto r = shell(cmd);
            EXPECT_EQ(r.first, 122) << cmd << "\n" << r.second;
            EXPECT_NE(r.second.find("the card at " + f.dir + " is damaged: " + path + " is not a plain file"), std::string::npos)
                << cmd << "\n" << r.second;
        }
    }
}

// The card's clock runs on between programs: units made one straight after
// another (well within a second, often within a tick) get serials of their own.
TEST(CardFolder, UnitsMadeAMomentApartDoNotCollide) {
    Folder f;
    ASSERT_EQ(run_exe("vcard", {"make", f.dir}).code, 0);
    for (const char* chip : {"/c0", "/c1", "/c2", "/c3"}) {
        auto r = f.chipdisk({"/y", chip, "/n1", "/d0"});
        EXPECT_EQ(r.code, 0) << chip << r.err;
        EXPECT_EQ(r.err, "") << chip;
    }
    auto show = run_exe("vcard", {"show", f.dir});
    for (const char* chips : {"chips 0,", "chips 1,", "chips 2,", "chips 3,"}) EXPECT_NE(show.out.find(chips), std::string::npos) << show.out;
}

}  // namespace
