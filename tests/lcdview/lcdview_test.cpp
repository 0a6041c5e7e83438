/*
 * Checks lcdview_main from its file checks to its last cursor call, on a simulated machine. A test
 * usually writes PIC.BIN to the machine's drive, may set a firmware fault or put its own handler
 * in front of int 10h, and then runs the program with scripted keys. Afterwards it reads the exit
 * code, the error text, the LCD pixels and the graphics functions noted in the trace. Faults and
 * handlers must be in place before the run. The last test starts the built program as a separate
 * process instead.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/host/card_dir.h"
#include "platform/host/lcd_png.h"

int lcdview_main(const platform::Args&);

using kit_test::TestMachine;
using platform::FarPtr;

namespace {

// A test picture: a frame round a checkerboard of 8 x 8 squares.
bool picture_bit(int x, int y) {
    if (x == 0 || y == 0 || x == 127 || y == 63) return true;
    return ((x / 8) + (y / 8)) % 2 == 0;
}

// Packs 64 rows of 16 bytes with the leftmost pixel in the top bit: pixel (9, 1) is byte 17, mask
// 0x40. Pixels past a shorter size are dropped, so the same function also makes the files that are
// too short.
std::string picture(size_t size = 1024) {
    std::string s(size, '\0');
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++)
            if (picture_bit(x, y) && size_t(y * 16 + x / 8) < size) s[y * 16 + x / 8] |= char(0x80 >> (x % 8));
    for (size_t i = 1024; i < size; i++) s[i] = char(0xFF);  // bytes past 1024 are not used
    return s;
}

bool rom_bit(TestMachine& m, int x, int y) {
    // The bytes are laid out in rows like the picture, and y counts from the top of the screen, so
    // the lower half starts at 0xFC000 + 32 x 16 = 0xFC200.
    return m->memory().read(0xFC000 + uint32_t(y) * 16 + uint32_t(x / 8)) & (0x80 >> (x % 8));
}

// The graphics functions the run called, in order.
std::vector<int> graphics_calls(TestMachine& m) {
    std::vector<int> fns;
    // A line counts only if it starts with the 81 group; the two hex digits after the colon are
    // the function, so "fw 81:1A" gives 0x1A. This needs the trace switched on.
    for (auto& l : m->trace().lines())
        if (l.rfind("fw 81:", 0) == 0) fns.push_back(std::stoi(l.substr(6, 2), nullptr, 16));
    return fns;
}

// Code in front of the firmware's int 10h: `before` may answer a call itself (returns true).
void interpose(TestMachine& m, std::function<bool(platform::Regs&)> before) {
    // The old vector has to be read before the new one is set; otherwise the handler would pass
    // calls on to itself.
    FarPtr orig = m->vector(0x10);
    FarPtr at{0x0800, 0x0000};
    platform::Machine* mp = m.m.get();
    m->define_code(at, [mp, orig, before](platform::Regs& r) {
        if (!before(r)) mp->call_code(orig, r);
    });
    m->set_vector(0x10, at);
}

uint8_t block_function(TestMachine& m, const platform::Regs& r) {
    return m->memory().read(FarPtr{r.cx, r.bx}.linear());
}

const std::string USAGE = "\nPlease specify a file name.\nType <CR> when done viewing.\n";

TEST(Lcdview, WithoutAFileNameShowsUsage) {
    TestMachine m;
    auto r = m.run(lcdview_main, {});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, USAGE);
}

struct FileCase {
    size_t size;  // 0: no file
    std::string err;
};
class LcdviewFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(LcdviewFiles, FileChecksComeBeforeTheLcd) {
    TestMachine m;
    // Size 0 writes nothing. The file is stored in capitals and asked for in small letters, so the
    // drive must ignore case, or the short files would be reported as not found.
    if (GetParam().size) kit_test::write_file(m.drive_path("PIC.BIN"), picture(GetParam().size));
    auto r = m.run(lcdview_main, {"pic.bin"}, "x");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, 0);
    EXPECT_TRUE(graphics_calls(m).empty());
    for (uint8_t px : m->device<platform::Lcd>()->pixels()) ASSERT_EQ(px, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LcdviewFiles,
                         ::testing::Values(FileCase{0, "\n\aFile not found.\n"},
                                           FileCase{1023, "\n\aFile < 1024 bytes.\n"},
                                           FileCase{1, "\n\aFile < 1024 bytes.\n"}),
                         kit_test::named([](const FileCase& c) { return c.size ? "size" + std::to_string(c.size) : std::string("no_file"); }));

// DOS's devices by name: NUL opens and reads as empty (too short a picture); a
// device the card does not wire is one that cannot be opened.
TEST(Lcdview, DeviceNames) {
    for (auto [name, err] : {std::pair<const char*, const char*>{"NUL", "\n\aFile < 1024 bytes.\n"},
                             {"c:\\pics\\nul.bin", "\n\aFile < 1024 bytes.\n"},
                             {"AUX", "\n\aFile not found.\n"}, {"lpt1.pic", "\n\aFile not found.\n"}}) {
        TestMachine m;
        auto r = m.run(lcdview_main, {name}, "x");
        EXPECT_EQ(r.exit_code, 1) << name;
        EXPECT_EQ(r.err, err) << name;
        EXPECT_TRUE(graphics_calls(m).empty()) << name;
    }
}

// Bit 0 of a pixel is plane 1, bit 1 is plane 2 and 0x80 makes it blink, so the upper half holds
// 0x83 or 0. Pass false for lower_too when the program has restored the lower half, as only the
// upper half then still shows the picture.
void check_mixed_picture(TestMachine& m, bool lower_too) {
    auto& lcd = *m->device<platform::Lcd>();
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 128; x++)
            ASSERT_EQ(lcd.at(x, y), picture_bit(x, y) ? 0x83 : 0x00) << x << "," << y;
    if (!lower_too) return;
    for (int y = 32; y < 64; y++)
        for (int x = 0; x < 128; x++)
            ASSERT_EQ(lcd.at(x, y), (picture_bit(x, y) ? 2 : 0) | (rom_bit(m, x, y) ? 1 : 0)) << x << "," << y;
}

// While it waits for the key, the upper half blinks and the lower half holds the
// picture in plane 2 and the ROM bytes in plane 1.
TEST(Lcdview, WhileWaitingTheLowerHalfMixesPictureAndRom) {
    TestMachine m;
    kit_test::write_file(m.drive_path("PIC.BIN"), picture(1500));
    auto r = m.run(lcdview_main, {"pic.bin"});  // no key: the run stops in the wait
    // With no key to read, the machine stops inside the wait, which leaves the LCD as it looks
    // before the restore.
    EXPECT_EQ(r.exit_code, platform::stop_code::NO_MORE_KEYS);
    check_mixed_picture(m, true);
    EXPECT_FALSE(m->device<platform::CardFirmware>()->console().cursor_shown);
}

TEST(Lcdview, AtLevelOneTheLowerHalfIsSavedAndRestored) {
    TestMachine m;
    kit_test::write_file(m.drive_path("PIC.BIN"), picture());
    // Marks a diagonal in the lower half, so that a true restore differs from merely clearing it.
    for (int y = 32; y < 64; y++) m->device<platform::Lcd>()->put(y, y, 0x01);  // what was there before
    auto before = m->device<platform::Lcd>()->pixels();
    auto r = m.run(lcdview_main, {"pic.bin"}, "q");
    EXPECT_EQ(r.exit_code, 0) << r.err << r.stopped;
    // The size is asked (1A) and the half saved (1B) before the two lower pictures are drawn (0D,
    // 0D); saved any later, the buffer would hold the picture itself. The two cursor calls (05)
    // enclose all of this.
    EXPECT_EQ(graphics_calls(m), (std::vector<int>{0x00, 0x05, 0x0D, 0x1A, 0x1B, 0x0D, 0x0D, 0x1C, 0x05}));
    check_mixed_picture(m, false);
    for (size_t i = 128 * 32; i < before.size(); i++) ASSERT_EQ(m->device<platform::Lcd>()->pixels()[i], before[i]);
    EXPECT_TRUE(m->device<platform::CardFirmware>()->console().cursor_shown);
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, 2);  // output stays on the LCD
    EXPECT_EQ(m->heap().largest_free(), TestMachine()->heap().largest_free());  // the save buffer is freed
}

TEST(Lcdview, AtLevelZeroNothingIsSavedButItDrawsAndWaits) {
    TestMachine m("QB10", {{"gfx.revision", "0"}});
    kit_test::write_file(m.drive_path("PIC.BIN"), picture());
    auto r = m.run(lcdview_main, {"pic.bin"}, "{enter}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(graphics_calls(m), (std::vector<int>{0x00, 0x05, 0x0D, 0x0D, 0x0D, 0x05}));
    EXPECT_FALSE(m->keyboard().available());  // the key was taken
    check_mixed_picture(m, true);
}

// The picture a run leaves on a level-0 card, compared with one checked by eye.
TEST(Lcdview, GoldenPicture) {
    TestMachine m("QB10", {{"gfx.revision", "0"}});
    kit_test::write_file(m.drive_path("PIC.BIN"), picture());
    ASSERT_EQ(m.run(lcdview_main, {"pic.bin"}, "q").exit_code, 0);
    std::string path = std::string(GOLDEN_DIR) + "/lcdview_level0.png";
    std::ifstream f(path, std::ios::binary);
    ASSERT_TRUE(f.good()) << "missing golden picture " << path;
    std::string golden((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto png = platform::lcd_png(*m->device<platform::Lcd>(), &m->device<platform::CardFirmware>()->console());
    EXPECT_TRUE(golden == std::string(png.begin(), png.end())) << "the LCD differs from " << path;
}

struct SkipCase {
    std::string name;
    std::function<void(TestMachine&)> arrange;
};
class LcdviewSkipsSave : public ::testing::TestWithParam<SkipCase> {};

TEST_P(LcdviewSkipsSave, ButStillDrawsAndWaits) {
    TestMachine m;
    kit_test::write_file(m.drive_path("PIC.BIN"), picture());
    GetParam().arrange(m);
    auto r = m.run(lcdview_main, {"pic.bin"}, "q");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto fns = graphics_calls(m);
    EXPECT_EQ(std::count(fns.begin(), fns.end(), 0x1B), 0);
    EXPECT_EQ(std::count(fns.begin(), fns.end(), 0x1C), 0);
    EXPECT_EQ(std::count(fns.begin(), fns.end(), 0x0D), 3);
    // With no saved copy there is nothing to put back, so the mixed lower half must still be there
    // after the run.
    check_mixed_picture(m, true);
}

void size_answer(TestMachine& m, uint32_t size) {
    interpose(m, [&m, size](platform::Regs& r) {
        // Answers only 81:1A, with status 0 at offset 1 and the 32-bit size at offset 10; every
        // other call goes on to the firmware. The handler keeps a reference to m, so m must
        // outlive the run.
        if (r.ah() != 0x81 || block_function(m, r) != 0x1A) return false;
        FarPtr b{r.cx, r.bx};
        m->memory().write(b.linear() + 1, 0);
        m->memory().write32(b.linear() + 10, size);
        return true;
    });
}

// 0xFFF0 here and 0xFFEF in the next test are the two sides of the size limit; 0x70000 does not
// even fit in 16 bits. The last case takes up all 640 KB, so that no buffer can be allocated.
INSTANTIATE_TEST_SUITE_P(
    Cases, LcdviewSkipsSave,
    ::testing::Values(
        SkipCase{"SizeFFF0", [](TestMachine& m) { size_answer(m, 0xFFF0); }},
        SkipCase{"Size70000", [](TestMachine& m) { size_answer(m, 0x70000); }},
        SkipCase{"SizeZero", [](TestMachine& m) { size_answer(m, 0); }},
        SkipCase{"SizeCallFails", [](TestMachine& m) { m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse("fail=81:1A"); }},
        SkipCase{"NoMemory",
                 [](TestMachine& m) { m->set_resident_bytes(640 * 1024); }}),
    [](const auto& info) { return info.param.name; });

TEST(Lcdview, ASizeOfFFEFIsSaved) {
    TestMachine m;
    kit_test::write_file(m.drive_path("PIC.BIN"), picture());
    size_answer(m, 0xFFEF);
    auto r = m.run(lcdview_main, {"pic.bin"}, "q");
    EXPECT_EQ(r.exit_code, 0);
    auto fns = graphics_calls(m);
    EXPECT_EQ(std::count(fns.begin(), fns.end(), 0x1B), 1);
}

TEST(Lcdview, AFailedSaveIsNotRestored) {
    TestMachine m;
    kit_test::write_file(m.drive_path("PIC.BIN"), picture());
    // Only the save itself fails. The buffer exists by then and must still be freed, but restoring
    // from it would put bytes on the LCD that never came from there.
    m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse("fail=81:1B");
    auto r = m.run(lcdview_main, {"pic.bin"}, "q");
    EXPECT_EQ(r.exit_code, 0);
    auto fns = graphics_calls(m);
    EXPECT_EQ(std::count(fns.begin(), fns.end(), 0x1C), 0);
    EXPECT_EQ(m->heap().largest_free(), TestMachine()->heap().largest_free());
}

TEST(Lcdview, CursorThatCannotBeHidden) {
    TestMachine m;
    kit_test::write_file(m.drive_path("PIC.BIN"), picture());
    m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse("fail=81:05");
    auto r = m.run(lcdview_main, {"pic.bin"}, "q");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "\n\aCan't hide cursor.\n");
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, 0);
    EXPECT_TRUE(m->keyboard().available());  // it did not wait
}

TEST(Lcdview, CursorThatCannotBeRestored) {
    TestMachine m;
    kit_test::write_file(m.drive_path("PIC.BIN"), picture());
    int cursor_calls = 0;
    interpose(m, [&](platform::Regs& r) {
        // The count is the last part of the condition, so it counts cursor calls alone. The first
        // goes on to the firmware and hides the cursor; the second is answered here with FAILED. A
        // fault set for 81:05 would already stop the program at the first.
        if (r.ah() != 0x81 || block_function(m, r) != 0x05 || ++cursor_calls < 2) return false;
        m->memory().write(FarPtr{r.cx, r.bx}.linear() + 1, platform::fw_status::FAILED);
        return true;
    });
    auto r = m.run(lcdview_main, {"pic.bin"}, "q");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "\n\aCan't restore cursor.\n");
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, 0);
}

// The second cursor call is the first block as it came back.
TEST(Lcdview, CursorBlockIsIssuedAgainUnchanged) {
    TestMachine m;
    kit_test::write_file(m.drive_path("PIC.BIN"), picture());
    // With the cursor hidden beforehand, a program that simply switched it on at the end would
    // fail; issuing the returned block again puts back the state that was found.
    m->device<platform::CardFirmware>()->console().cursor_shown = false;
    ASSERT_EQ(m.run(lcdview_main, {"pic.bin"}, "q").exit_code, 0);
    EXPECT_FALSE(m->device<platform::CardFirmware>()->console().cursor_shown);
}

TEST(Lcdview, LcdConsoleFailuresEndWithTheirMessages) {
    TestMachine m("QB10", {{"display.available", "off"}});
    kit_test::write_file(m.drive_path("PIC.BIN"), picture());
    auto r = m.run(lcdview_main, {"pic.bin"}, "q");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "\n\aDisplay isn't available.\n");
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, 0);
}

}  // namespace

namespace {

// lcdview run as a user runs it, on a picture made by netpbm: a raw PBM's pixel
// data is exactly the 64 rows of 16 bytes that lcdview reads.
TEST(LcdviewExe, ShowsAPictureMadeByNetpbm) {
    std::string dir = kit_test::temp_dir("exe");
    std::string card = dir + "/card";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", card, "--model", "QB10", "--set", "gfx.revision=0"}).code, 0);
    // pnmpad widens a small text image to at least 128 x 64 and pamcut trims a larger one, so the
    // size is exact whatever the font gives.
    std::string cmd = "pbmtext -builtin bdf 'Vorn QB10' | pnmpad -white -width 128 -height 64 | "
                      "pamcut -width 128 -height 64 > '" + dir + "/v.pbm'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "netpbm (scripts/packages.txt) is needed";
    std::string pbm = kit_test::read_file(dir + "/v.pbm");
    ASSERT_EQ(pbm.substr(0, 10), "P4\n128 64\n");
    std::string bits = pbm.substr(10);
    ASSERT_EQ(bits.size(), 1024u);
    // Keeping the last 1024 bytes cuts off the 10-byte header checked above, as lcdview takes the
    // picture from the first byte of the file.
    ASSERT_EQ(std::system(("tail -c 1024 '" + dir + "/v.pbm' > '" + dir + "/V.BIN'").c_str()), 0);
    auto r = kit_test::run_exe("lcdview", {"v.bin"},
                               {{"VORN_CARD", card}, {"VORN_DRIVE_C", dir}, {"VORN_KEYS", "q"}});
    EXPECT_EQ(r.code, 0) << r.err;
    // The process has ended, so its LCD is read back from the state it left in the card directory.
    platform::CardDir cd(card);
    auto m = cd.load();
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 128; x++) {
            bool bit = uint8_t(bits[y * 16 + x / 8]) & (0x80 >> (x % 8));
            ASSERT_EQ(m->device<platform::Lcd>()->at(x, y), bit ? 0x83 : 0) << x << "," << y;
        }
    EXPECT_EQ(kit_test::read_file(card + "/lcd.png").substr(1, 3), "PNG");
}

}  // namespace
