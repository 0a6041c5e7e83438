// DOS services of the model: files on the drives, text mode, names, console.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/dos.h"
#include "platform/machine/dos_services.h"

using namespace platform;
using kit_test::TestMachine;

namespace {

std::string slurp(const std::string& name, bool text) {
    int h = dos::open(name, dos::OpenMode::Read, text);
    if (h < 0) return "<error " + std::to_string(dos::last_error()) + ">";
    std::string s;
    char buf[3];  // small reads: a CR LF pair may straddle two of them
    long n;
    while ((n = dos::read(h, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    dos::close(h);
    return s;
}

TEST(DosFiles, TextModeTurnsCrLfIntoLfAndBack) {
    TestMachine m;
    kit_test::write_file(m.drive_path("IN.TXT"), "a\r\nb\rc\r\n\r\nd\x1Atail");
    static std::string text, binary;
    auto r = m.run([](const Args&) {
        text = slurp("in.txt", true);
        binary = slurp("IN.TXT", false);
        int h = dos::create("OUT.TXT", true);
        dos::write(h, "x\ny\n", 4);
        dos::close(h);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(text, "a\nb\rc\n\nd");  // a lone CR stays, Ctrl-Z ends the file
    EXPECT_EQ(binary, std::string("a\r\nb\rc\r\n\r\nd\x1Atail"));
    EXPECT_EQ(kit_test::read_file(m.drive_path("OUT.TXT")), "x\r\ny\r\n");
}

// CON is the console device whatever the case, drive or folder; CONFIG and XCON are files.
TEST(DosFiles, ConIsTheConsoleDevice) {
    TestMachine m;
    auto r = m.run([](const Args&) {
        for (const char* name : {"CON", "con:", "C:CON", "C:\\SUB\\Con"}) {
            int h = dos::create(name);
            if (h < 0 || dos::write(h, "[", 1) != 1 || dos::close(h) != 0) return 1;
        }
        for (const char* name : {"CONFIG", "XCON"}) {
            int h = dos::create(name);
            dos::write(h, "f", 1);
            dos::close(h);
        }
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "[[[[");
    EXPECT_EQ(kit_test::read_file(m.drive_path("CONFIG")), "f");
    EXPECT_EQ(kit_test::read_file(m.drive_path("XCON")), "f");
}

// The other device names, in any folder, case and extension: NUL takes what is
// written and reads as empty; AUX, PRN, COMn, LPTn and CLOCK$, wired to nothing
// on the card, are refused (access denied), never made into files. NULL and
// COM10 are files.
TEST(DosFiles, DeviceNamesAreDevicesNeverFiles) {
    TestMachine m;
    mkdir(m.drive_path("SUB").c_str(), 0755);
    kit_test::write_file(m.drive_path("IN.TXT"), "kept");
    static std::string got;
    auto r = m.run([](const Args&) {
        got.clear();
        for (const char* name : {"NUL", "nul.txt", "C:\\SUB\\Nul", "nul:", "SUB\\NUL.DAT"}) {
            std::string temp = "?";
            int a = dos::create(name), b = dos::open(name, dos::OpenMode::Read), c = dos::create_temp(name, temp);
            char buf[4];
            got += std::string(name) + "=" + std::to_string(dos::write(a, "x", 1)) + std::to_string(dos::read(b, buf, 4)) +
                   std::to_string(dos::filelength(b)) + (temp.empty() ? "" : "temp") + std::to_string(dos::write(c, "y", 1));
            for (int h : {a, b, c}) dos::close(h);
            got += dos::remove(name) == 0 || dos::replace("IN.TXT", name) == 0 ? "!" : ";";
        }
        for (const char* name : {"AUX", "prn:", "COM1", "com9.txt", "LPT1.TXT", "C:\\SUB\\LPT3", "CLOCK$"}) {
            std::string temp;
            int a = dos::create(name);
            int ea = dos::last_error();
            int b = dos::open(name, dos::OpenMode::Write);
            int c = dos::create_temp(name, temp);
            got += std::string(name) + "=" + std::to_string(a) + "/" + std::to_string(ea) + std::to_string(b) +
                   std::to_string(c) + ";";
        }
        for (const char* name : {"NULL", "COM10", "AUXI.TXT"}) {
            int h = dos::create(name);
            dos::write(h, "f", 1);
            dos::close(h);
        }
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(got, "NUL=1001;nul.txt=1001;C:\\SUB\\Nul=1001;nul:=1001;SUB\\NUL.DAT=1001;"
                   "AUX=-1/5-1-1;prn:=-1/5-1-1;COM1=-1/5-1-1;com9.txt=-1/5-1-1;LPT1.TXT=-1/5-1-1;"
                   "C:\\SUB\\LPT3=-1/5-1-1;CLOCK$=-1/5-1-1;");
    std::vector<std::string> files;
    for (const char* f : {"NUL", "nul.txt", "AUX", "COM1", "LPT1.TXT", "prn", "PRN", "CLOCK$"}) {
        struct stat st;
        if (stat(m.drive_path(f).c_str(), &st) == 0) files.push_back(f);
    }
    EXPECT_EQ(files, std::vector<std::string>{});
    EXPECT_EQ(kit_test::read_file(m.drive_path("IN.TXT")), "kept");
    for (const char* f : {"NULL", "COM10", "AUXI.TXT"}) EXPECT_EQ(kit_test::read_file(m.drive_path(f)), "f") << f;
}

TEST(DosFiles, NamesAreFoundWithoutRegardToCaseAndNeverLeaveTheDrive) {
    TestMachine m;
    mkdir(m.drive_path("Sub").c_str(), 0755);
    kit_test::write_file(m.drive_path("Sub/Data.Bin"), "inside");
    std::string outside = m.drive + "/../outside.txt";
    kit_test::write_file(outside, "secret");
    static std::vector<std::string> got;
    got.clear();
    auto r = m.run([](const Args&) {
        for (const char* n : {"SUB\\DATA.BIN", "c:\\sub\\data.bin", "/sub/./data.bin", "sub\\..\\sub\\data.bin",
                              "..\\outside.txt", "\\..\\outside.txt", "sub\\..\\..\\outside.txt", "D:\\x", "nope.txt"})
            got.push_back(slurp(n, false));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(got, (std::vector<std::string>{"inside", "inside", "inside", "inside", "<error 3>", "<error 3>",
                                             "<error 3>", "<error 3>", "<error 2>"}));
}

TEST(DosFiles, FarBuffersReadAndSeek) {
    TestMachine m;
    std::string big(70000, 'x');
    big[69999] = 'E';
    kit_test::write_file(m.drive_path("BIG.BIN"), big);
    auto r = m.run([](const Args&) {
        int h = dos::open("BIG.BIN", dos::OpenMode::Read);
        long len = dos::filelength(h);
        FarPtr p = farmalloc(uint32_t(len));
        if (p.null()) return 1;
        long got = dos::read(h, p, uint32_t(len));
        if (got != len) return 2;
        // the last byte is past 64 KB from the start: address it by its paragraph
        FarPtr last = FarPtr::from_linear(p.linear() + 69999);
        if (peekb(last) != 'E') return 3;
        if (dos::seek(h, -1, dos::SEEK_FROM_END) != 69999) return 4;
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Console, StreamsAreKeptApartAndFollowTheRoute) {
    TestMachine m;
    auto r = m.run([](const Args&) {
        Machine& mm = current_machine();
        dos::printf("to video %u\n", 1u);
        mm.device<platform::CardFirmware>()->route = 2;
        dos::eprintf("\n\ato lcd\n");
        return 0;
    });
    EXPECT_EQ(r.out, "to video 1\n");
    EXPECT_EQ(r.err, "\n\ato lcd\n");
    EXPECT_EQ(m->video().line(0), "to video 1");
    EXPECT_EQ(m->device<platform::CardFirmware>()->console().transcript(), "\r\n\ato lcd\r\n");
    EXPECT_EQ(m->device<platform::CardFirmware>()->console().bells(), 1);
}

TEST(Console, RouteThreeHoldsOutputBack) {
    TestMachine m;
    m->device<platform::CardFirmware>()->route = 3;
    auto r = m.run([](const Args&) {
        dos::out("nowhere");
        return 0;
    });
    EXPECT_EQ(r.out, "nowhere");
    EXPECT_EQ(m->video().screen_text(), "");
    EXPECT_EQ(m->device<platform::CardFirmware>()->console().transcript(), "");
}

TEST(Console, LcdTextConsoleScrollsInItsWindow) {
    TestMachine m;  // 128 x 64 with the 6 x 8 font: 21 columns, 8 rows
    m->device<platform::CardFirmware>()->route = 2;
    auto r = m.run([](const Args&) {
        for (int i = 0; i < 9; i++) dos::printf("line %d\n", i);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
    auto& c = m->device<platform::CardFirmware>()->console();
    EXPECT_EQ(c.cols(), 21);
    EXPECT_EQ(c.rows(), 8);
    EXPECT_EQ(c.row, 7);
    // "line 8" was drawn on the row before the last after two scrolls; the top row shows "line 2"
    // whose "2" glyph starts at column 5 * 6.
    bool any = false;
    for (int y = 0; y < 8; y++)
        for (int x = 30; x < 36; x++) any |= m->device<platform::Lcd>()->at(x, y) != 0;
    EXPECT_TRUE(any);
    // the last row is blank after the final line feed
    for (int y = 56; y < 64; y++)
        for (int x = 0; x < 128; x++) ASSERT_EQ(m->device<platform::Lcd>()->at(x, y), 0) << x << "," << y;
}

TEST(DosTime, FollowsTheTickCount) {
    TestMachine m;
    m->set_tick_count(uint32_t(12ull * 3600 * 1193182 / 65536));  // noon
    static dos::Time t;
    m.run([](const Args&) {
        t = dos::gettime();
        return 0;
    });
    EXPECT_EQ(t.hour, 11);  // 12:00 less the rounding of whole ticks
    EXPECT_EQ(t.minute, 59);
}

// Standard input read as a file: lines with the console's editing, then the
// end of the file once the keys are used up.
TEST(Console, StandardInputEndsWhenTheKeysAreUsedUp) {
    TestMachine m;
    static std::vector<std::string> lines;
    lines.clear();
    auto r = m.run(
        [](const Args&) {
            char buf[64];
            long got;
            while ((got = dos::read(dos::STDIN, buf, sizeof buf)) > 0) lines.emplace_back(buf, size_t(got));
            return int(got);
        },
        {}, "ab{bs}c{enter}{f1}x{enter}tail");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.stopped, "");
    EXPECT_EQ(lines, (std::vector<std::string>{"ac\r\n", "x\r\n", "tail"}));
}

}  // namespace
