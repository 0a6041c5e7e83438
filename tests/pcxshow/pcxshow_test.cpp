/*
 * Runs pcxshow_main on simulated QB20 and 7R15 cards and compares its output, exit code, firmware
 * calls and LCD pixels with what the picture and the options ask for. Pictures come from pcx_make
 * or from real converters, are written to the machine's drive and then named in the arguments. The
 * firmware trace shows the order of calls, cursor off, one transfer per line, cursor on, while the
 * LCD shows the result. One test instead runs the separate executables on a card directory, and
 * the last ones feed damaged and unsupported files.
 */
#include <gtest/gtest.h>

#include "kit_test.h"
#include "pcx_make.h"
#include "platform/card/card_firmware.h"
#include "platform/card/lcd.h"
#include "platform/dos.h"
#include "platform/host/card_dir.h"

int pcxshow_main(const platform::Args&);

using kit_test::TestMachine;
using pcx_make::Layout;

namespace {

const std::string USAGE =
    "\nUSAGE -> $ FILE X Y [-BRSW12]\nFUNCT -> PCX > 7R15 or QB20 LCD display\n\nFILE = Monochrome PCX file\n"
    "X is the X OFFSET\nY is the Y OFFSET\nB enables blink, R inverts video,\nS Shows PCX header data\n"
    "W enables wait on return press to exit\n1 enables writing to plane 1 only\n2 enables writing to plane 2 only\n";

// LOGO.PCX: 16 x 2, decoded bytes FF 00 and 0F F0.
const std::vector<uint8_t> LOGO = {0xFF, 0x00, 0x0F, 0xF0};

// The default layout is 16 by 2 with 2 bytes per line. Encoded, the data is C1 FF 00 0F C1 F0,
// since FF and F0 have their top two bits set and need a code byte.
std::string logo_file() { return pcx_make::file(Layout{}, LOGO); }

std::vector<std::string> lines_starting(const platform::Machine& m, const std::string& head) {
    std::vector<std::string> out;
    // rfind with position 0 matches only at the start of the line, so text further along a trace
    // line does not count. The lines keep their trace order.
    for (auto& l : const_cast<platform::Machine&>(m).trace().lines())
        if (l.rfind(head, 0) == 0) out.push_back(l);
    return out;
}

// The firmware calls of the run, as "05 00" (cursor and its byte 2) or "0D" (transfer).
std::vector<std::string> fw_calls(platform::Machine& m) {
    std::vector<std::string> out;
    for (auto& l : m.trace().lines()) {
        // After the bracket the bytes are printed as two digits and a space, so offset 1 is byte
        // 0, offset 4 is byte 1 and offset 7 is byte 2.
        if (l.rfind("fw 81:05", 0) == 0) out.push_back("05 " + l.substr(l.find('[') + 7, 2));
        if (l.rfind("fw 81:0D", 0) == 0) out.push_back("0D");
    }
    return out;
}

uint8_t bit_of(const std::vector<uint8_t>& bytes, int bpl, int x, int y) {
    // Bit 7 is the leftmost pixel. For LOGO at x = 4, y = 1 this takes byte 2, 0x0F, shifts it
    // right by 3 and gives 1.
    return (bytes[size_t(y * bpl + x / 8)] >> (7 - x % 8)) & 1;
}

// One set of options with the settings they should lead to. The mode and planes are not read back
// from the firmware; they are used to work out the expected pixels.
struct ShowCase {
    const char* what;
    std::vector<std::string> args;  // after the file name
    int x, y;
    uint8_t mode, planes;
};
class PcxshowOptions : public ::testing::TestWithParam<ShowCase> {};

// Each setting shows in the picture drawn: where, how (mode) and on which planes.
TEST_P(PcxshowOptions, DrawsWithTheSettings) {
    auto c = GetParam();
    TestMachine m("QB20");
    kit_test::write_file(m.drive_path("LOGO.PCX"), logo_file());
    platform::Args args{"LOGO.PCX"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = m.run(pcxshow_main, args);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "");
    auto blts = lines_starting(*m, "fw 81:0D");
    // The logo has two rows and each is a transfer of its own.
    ASSERT_EQ(blts.size(), 2u);
    // the block as the firmware got it: function, x1 0, y1 0, x2 15, y2 0, stride 2
    EXPECT_NE(blts[0].find("[0D 00 00 00 00 00 0F 00 00 00 02 00 "), std::string::npos) << blts[0];
    const platform::Lcd& lcd = m->device<platform::CardFirmware>()->lcd();
    int wrong = 0;
    // The area is two pixels wider and two rows taller than the logo, so drawing past its right or
    // bottom edge counts as wrong.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 18; x++) {
            int px = c.x + x, py = c.y + y;
            uint8_t want = 0;
            if (x < 16 && y < 2) {
                bool s = bit_of(LOGO, 2, x, y);
                // With 1 in the low seven bits of the mode, clear file bits are lit; with 0, set
                // bits are. Bit 7 adds the blink flag to lit pixels only: mode 0x81 on planes 3
                // turns a clear file bit into 0x83 and a set one into 0.
                bool set = (c.mode & 0x7F) == 1 ? !s : s;
                want = uint8_t((set ? c.planes : 0) | ((c.mode & 0x80) && set ? 0x80 : 0));
            }
            if (lcd.at(px, py) != want) wrong++;
        }
    EXPECT_EQ(wrong, 0);
}

// The default mode is 1, and R turns it to 0. Option letters count only once an argument has begun
// with a dash, after which later arguments need none, up to the seventh argument including the
// file name. The X offset keeps its low eight bits, so 300 becomes 44 and -1 becomes 255. When
// both planes are asked for, plane 2 wins whatever the order of the digits.
INSTANTIATE_TEST_SUITE_P(
    Table, PcxshowOptions,
    ::testing::Values(ShowCase{"FileOnly", {}, 0, 0, 0x01, 3}, ShowCase{"Offsets", {"10", "20"}, 10, 20, 0x01, 3},
                      ShowCase{"BlinkInverse", {"10", "20", "-br"}, 10, 20, 0x80, 3},
                      ShowCase{"Split", {"10", "20", "-B", "R"}, 10, 20, 0x80, 3},
                      ShowCase{"NoDash", {"10", "20", "B"}, 10, 20, 0x01, 3},
                      ShowCase{"SeventhArgument", {"1", "2", "-", "x", "y", "r"}, 1, 2, 0x00, 3},
                      ShowCase{"EighthIgnored", {"1", "2", "-", "x", "y", "z", "r"}, 1, 2, 0x01, 3},
                      ShowCase{"X300", {"300", "0"}, 44, 0, 0x01, 3},
                      ShowCase{"Negative", {"-1", "+7"}, 255, 7, 0x01, 3},
                      ShowCase{"Plane1", {"0", "0", "-1"}, 0, 0, 0x01, 1},
                      ShowCase{"Plane2", {"0", "0", "-2"}, 0, 0, 0x01, 2},
                      ShowCase{"Plane2Wins", {"0", "0", "-21"}, 0, 0, 0x01, 2},
                      ShowCase{"Blink", {"5", "6", "-b"}, 5, 6, 0x81, 3}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Pcxshow, UsageWithoutArguments) {
    TestMachine m("QB20");
    auto r = m.run(pcxshow_main, {});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, USAGE);
}

// 80 characters is a name that is looked for; 81 is refused before the firmware is called.
TEST(Pcxshow, NameLongerThan80IsRefused) {
    TestMachine m("QB20");
    auto r = m.run(pcxshow_main, {std::string(80, 'A')});
    EXPECT_EQ(r.out, "File " + std::string(80, 'A') + " not found\n");
    // Drops the first run's lines, so the check below is about the refused name alone.
    m->trace().clear();
    std::string name(81, 'A');
    r = m.run(pcxshow_main, {name});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "File name longer than 80 characters: " + name + "\n");
    EXPECT_TRUE(lines_starting(*m, "fw 81:").empty());
}

TEST(Pcxshow, CursorHiddenThenOneTransferPerLineThenShown) {
    TestMachine m("7R15");
    Layout s;
    s.height = 5;
    // 0x55 is 01010101 and the default mode lights clear bits, so the even columns are lit in each
    // of the five rows.
    kit_test::write_file(m.drive_path("LOGO.PCX"), pcx_make::file(s, std::vector<uint8_t>(10, 0x55)));
    // Starts hidden, so that a shown cursor after the run can only come from the program's last
    // call and not from the state it found.
    m->device<platform::CardFirmware>()->console().cursor_shown = false;
    auto r = m.run(pcxshow_main, {"LOGO.PCX", "0", "100"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(fw_calls(*m), (std::vector<std::string>{"05 00", "0D", "0D", "0D", "0D", "0D", "05 FF"}));
    EXPECT_TRUE(m->device<platform::CardFirmware>()->console().cursor_shown);
    // the destination row is the Y offset and the line's row
    for (int row = 0; row < 5; row++)
        for (int x = 0; x < 16; x++)
            EXPECT_EQ(m->device<platform::CardFirmware>()->lcd().at(x, 100 + row) != 0, x % 2 == 0) << x << "," << row;
}

// An empty file string means that BAD.PCX is not created; a case whose arguments name another file
// uses this.
struct FailCase {
    const char* what;
    std::vector<std::string> args;
    std::string file;  // BAD.PCX, if any
    std::string out;
};
class PcxshowFailures : public ::testing::TestWithParam<FailCase> {};

Layout layout_of(uint16_t w, uint16_t h, uint16_t bpl, uint8_t planes, uint8_t bpp) {
    Layout s;
    s.width = w, s.height = h, s.bpl = bpl, s.planes = planes, s.bpp = bpp;
    return s;
}

// The report for a layout of 8 by 2 with 8 bits per pixel. The 75 by 75 resolution and version 5
// are the defaults of Layout, so changing those breaks this text.
const std::string HEADER_8BIT =
    "PCX Version = 5\nimage size = 8 by 2\nimage resolution = 75 by 75\nimage has 1 planes\n with 8 bits per plane\n"
    " press return to return to DOS\n";

// Every failure: its message, exit 2, no firmware call, the cursor as it was.
TEST_P(PcxshowFailures, LeavesTheCursorAlone) {
    auto c = GetParam();
    // Both starting states are needed: with one alone, a program that forced the cursor to that
    // state would pass.
    for (bool shown : {false, true}) {
        TestMachine m("QB20");
        if (!c.file.empty()) kit_test::write_file(m.drive_path("BAD.PCX"), c.file);
        m->device<platform::CardFirmware>()->console().cursor_shown = shown;
        auto r = m.run(pcxshow_main, c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(lines_starting(*m, "fw 81:").empty());
        EXPECT_EQ(m->device<platform::CardFirmware>()->console().cursor_shown, shown);
    }
}

// The offset cases use a valid picture, so the bad argument is the sole reason to stop. A sign
// without digits and an empty string are both refused as numbers. The data sizes follow the
// layout: three planes of 1 byte for 2 rows make 6 bytes, and 1040 pixels need 130 bytes per line.
// That last file is monochrome, so it passes the program's own check and is refused by the
// reader's limit of 128.
INSTANTIATE_TEST_SUITE_P(
    Table, PcxshowFailures,
    ::testing::Values(
        FailCase{"NotFound", {"NOPE.PCX"}, "", "File NOPE.PCX not found\n"},
        FailCase{"BadX", {"BAD.PCX", "1x", "2"}, logo_file(), "Bad X offset\n"},
        FailCase{"EmptyX", {"BAD.PCX", ""}, logo_file(), "Bad X offset\n"},
        FailCase{"BadY", {"BAD.PCX", "1", "y"}, logo_file(), "Bad Y offset\n"},
        FailCase{"SignOnly", {"BAD.PCX", "1", "-"}, logo_file(), "Bad Y offset\n"},
        FailCase{"Short", {"BAD.PCX"}, std::string(100, 'x'), "BAD.PCX is not a PCX file\n"},
        FailCase{"EightBits", {"BAD.PCX"}, pcx_make::file(layout_of(8, 2, 8, 1, 8), std::vector<uint8_t>(16, 1)),
                 "This program only works on monochrome or 16 color PCX files\n"},
        FailCase{"ThreePlanes", {"BAD.PCX"}, pcx_make::file(layout_of(8, 2, 1, 3, 1), std::vector<uint8_t>(6, 1)),
                 "This program only works on monochrome or 16 color PCX files\n"},
        FailCase{"HeaderShownThenRefused",
                 {"BAD.PCX", "0", "0", "-S"},
                 pcx_make::file(layout_of(8, 2, 8, 1, 8), std::vector<uint8_t>(16, 1)),
                 HEADER_8BIT + "This program only works on monochrome or 16 color PCX files\n"},
        FailCase{"TooManyBytesPerLine", {"BAD.PCX"}, pcx_make::file(layout_of(1040, 1, 130, 1, 1), std::vector<uint8_t>(130, 1)),
                 "BAD.PCX declares 130 bytes per line, more than the 128 a line can hold\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Pcxshow, HeaderReportWithoutWaitEndsAtOnce) {
    TestMachine m("QB20");
    Layout s;
    s.version = 3;
    // A negative value checks that the resolution is printed as a signed 16-bit number; read as
    // unsigned it would be 65534.
    s.hres = -2;
    s.vres = 300;
    kit_test::write_file(m.drive_path("LOGO.PCX"), pcx_make::file(s, LOGO));
    auto r = m.run(pcxshow_main, {"LOGO.PCX", "0", "0", "-s"});  // no keys: a wait would stop the run
    EXPECT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(r.out,
              "PCX Version = 3\nimage size = 16 by 2\nimage resolution = -2 by 300\nimage has 1 planes\n"
              " with 1 bits per plane\n press return to return to DOS\n");
}

TEST(Pcxshow, WaitReadsALineBeforeShowingTheCursor) {
    TestMachine m("QB20");
    kit_test::write_file(m.drive_path("LOGO.PCX"), logo_file());
    auto r = m.run(pcxshow_main, {"LOGO.PCX", "0", "0", "-w"});
    EXPECT_EQ(r.exit_code, platform::stop_code::NO_MORE_KEYS);  // it waited
    // The cursor is shown only after the wait, so a run stopped there leaves it hidden.
    EXPECT_FALSE(m->device<platform::CardFirmware>()->console().cursor_shown);

    // A second machine gives a trace that holds only this run's calls, which the exact comparison
    // below depends on.
    TestMachine m2("QB20");
    kit_test::write_file(m2.drive_path("LOGO.PCX"), logo_file());
    r = m2.run(pcxshow_main, {"LOGO.PCX", "0", "0", "-w"}, "ok{enter}");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(m2->device<platform::CardFirmware>()->console().cursor_shown);
    EXPECT_EQ(fw_calls(*m2), (std::vector<std::string>{"05 00", "0D", "0D", "05 FF"}));
}

// A 16-colour file passes: each run of bytes-per-line bytes is the next LCD row.
TEST(Pcxshow, SixteenColourFileDrawsEachPlaneLineAsARow) {
    TestMachine m("QB20");
    // One byte per line and four planes: the reader counts lines against the height of 2 and not
    // against height times planes.
    Layout s = layout_of(8, 2, 1, 4, 1);
    // Only 0x0F and 0xF0 are drawn. The third byte, 0x00, would light row 2 in the default mode,
    // so a dark pixel there proves that decoding stopped after two lines.
    kit_test::write_file(m.drive_path("C16.PCX"), pcx_make::file(s, {0x0F, 0xF0, 0x00, 0xFF}));
    auto r = m.run(pcxshow_main, {"C16.PCX"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(lines_starting(*m, "fw 81:0D").size(), 2u);  // the header's two rows
    EXPECT_EQ(m->device<platform::CardFirmware>()->lcd().at(0, 0), 3);  // bit 0 with mode 1: set
    EXPECT_EQ(m->device<platform::CardFirmware>()->lcd().at(4, 0), 0);
    EXPECT_EQ(m->device<platform::CardFirmware>()->lcd().at(0, 1), 0);
    EXPECT_EQ(m->device<platform::CardFirmware>()->lcd().at(4, 1), 3);
    EXPECT_EQ(m->device<platform::CardFirmware>()->lcd().at(0, 2), 0);
}

// A picture written by ppmtopcx shows on both cards' LCDs as it was drawn.
class PcxshowRealFile : public ::testing::TestWithParam<std::string> {};

TEST_P(PcxshowRealFile, LcdShowsThePicture) {
    TestMachine m(GetParam());
    // 77 pixels take ten bytes, which leaves three padding bits in the tenth. The reader sets
    // them, and the default mode leaves set bits dark.
    auto rows = pcx_make::pattern(77, 30, 5);
    kit_test::write_file(m.drive_path("p.pbm"), pcx_make::pbm(rows));
    pcx_make::run("ppmtopcx " + m.drive_path("p.pbm") + " > " + m.drive_path("REAL.PCX") + " 2>/dev/null");
    auto r = m.run(pcxshow_main, {"REAL.PCX", "40", "33"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const platform::Lcd& lcd = m->device<platform::CardFirmware>()->lcd();
    int wrong = 0, set = 0;
    // Goes past the 77 by 30 picture to 90 by 40, so that lit padding or an extra row is noticed.
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 90; x++) {
            bool black = x < 77 && y < 30 && rows[size_t(y)][size_t(x)] == '1';
            uint8_t px = lcd.at(40 + x, 33 + y);
            if (px != (black ? 3 : 0)) wrong++;
            set += black;
        }
    EXPECT_EQ(wrong, 0);
    // Guards the comparison itself: if the pattern were blank, an LCD with nothing drawn would
    // match it.
    EXPECT_GT(set, 100);
}

INSTANTIATE_TEST_SUITE_P(Cards, PcxshowRealFile, ::testing::Values("QB20", "7R15"),
                         kit_test::named([](const std::string& model) { return model; }));

// The program on a virtual card, as a user runs it: the picture is in the card's PNG.
TEST(PcxshowExe, PictureInTheCardsPng) {
    std::string dir = kit_test::temp_dir("card");
    std::string card = dir + "/card", drive = dir + "/c";
    // The directory that stands for drive C must exist before the picture is written into it.
    mkdir(drive.c_str(), 0755);
    auto r = kit_test::run_exe("vcard", {"make", card, "--model", "QB20"});
    ASSERT_EQ(r.code, 0) << r.err;
    Layout s;
    s.width = 64;
    s.bpl = 8;
    s.height = 40;
    // All bits are zero, so the default mode lights the whole 64 by 40 block.
    kit_test::write_file(drive + "/BLOCK.PCX", pcx_make::file(s, std::vector<uint8_t>(8 * 40, 0x00)));
    // The environment names the card directory and the directory used as drive C, so the program
    // works on the card made above.
    r = kit_test::run_exe("pcxshow", {"BLOCK.PCX", "100", "50"}, {{"VORN_CARD", card}, {"VORN_DRIVE_C", drive}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    {
        platform::CardDir cd(card);
        auto m = cd.load();
        // The block covers x 100 to 163 and y 50 to 89. Two opposite corners must be lit, and the
        // pixels just outside the left and right edges dark.
        EXPECT_EQ(m->device<platform::Lcd>()->at(100, 50), 3);
        EXPECT_EQ(m->device<platform::Lcd>()->at(163, 89), 3);
        EXPECT_EQ(m->device<platform::Lcd>()->at(164, 89), 0);
        EXPECT_EQ(m->device<platform::Lcd>()->at(99, 50), 0);
    }
    // ImageMagick reads the PNG: the block is darker than the panel beside it.
    std::string png = card + "/lcd.png";
    // Crops a single host pixel and has it written as one raw grey byte, 0 for black up to 255 for
    // white; -1 stands for no output.
    auto level = [&](int x, int y) {
        std::string g = pcx_make::run(dos::format("convert %s -crop 1x1+%d+%d -depth 8 gray:-", png.c_str(), x, y));
        return g.empty() ? -1 : int(uint8_t(g[0]));
    };
    std::string size = pcx_make::run("identify -format '%w %h' " + png);
    ASSERT_EQ(size, "960 720");  // three host pixels for each LCD pixel
    // The + 1 picks the middle of the three host pixels of an LCD pixel. LCD column 120 lies
    // inside the block and column 200 to the right of it, both on row 60.
    EXPECT_LT(level(3 * 120 + 1, 3 * 60 + 1), level(3 * 200 + 1, 3 * 60 + 1));
}

}  // namespace

namespace {

// Damaged files end with 0 or 2, never a crash or a stopped run.
TEST(PcxshowRobust, MutatedFilesEndCleanly) {
    // The fixed seed makes a failing index give the same file and offsets again.
    pcx_make::Rng next{99};
    // One machine serves all 300 runs, so whatever a damaged file leaves on the card is there when
    // the next run starts.
    TestMachine m("QB20");
    for (int i = 0; i < 300; i++) {
        std::string f = pcx_make::damaged(next, 300, 50, i % 3 == 0);
        kit_test::write_file(m.drive_path("F.PCX"), f);
        m->trace().clear();
        // Offsets reach 299 and so also cover values above 255. With -s the header report has to
        // print damaged fields too.
        auto r = m.run(pcxshow_main, {"F.PCX", std::to_string(next() % 300), std::to_string(next() % 300), "-s"});
        // 0 means the damaged file could still be drawn, 2 that it was refused; both are proper
        // endings.
        ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 2) << i << ": " << r.exit_code << " " << r.stopped << r.out;
        ASSERT_TRUE(r.stopped.empty()) << r.stopped;
    }
}

}  // namespace

namespace {

// 24-bit PCX files written by ImageMagick (three planes of 8 bits) are refused
// cleanly, narrow or wider than the line buffer; the header report comes first.
class PcxshowImageMagick : public ::testing::TestWithParam<int> {};

TEST_P(PcxshowImageMagick, TwentyFourBitFileRefused) {
    int w = GetParam();
    TestMachine m("7R15");
    std::string ppm = "P3\n" + std::to_string(w) + " 3\n255\n";
    for (int i = 0; i < w * 3; i++) ppm += dos::format("%d %d %d\n", i % 256, (i * 7) % 256, 200);
    kit_test::write_file(m.drive_path("c.ppm"), ppm);
    pcx_make::run("convert " + m.drive_path("c.ppm") + " " + m.drive_path("PHOTO.PCX"));
    std::string f = kit_test::read_file(m.drive_path("PHOTO.PCX"));
    // Makes sure the converter really wrote three planes of 8 bits; otherwise the refusal below
    // would be about some other kind of file.
    ASSERT_EQ(f[65], 3);
    ASSERT_EQ(f[3], 8);
    auto r = m.run(pcxshow_main, {"PHOTO.PCX", "0", "0", "-s"});
    EXPECT_EQ(r.exit_code, 2);
    // Joins two bytes, low one first, into a signed 16-bit number: 2C 01 gives 300 and FE FF gives
    // -2. The uint8_t casts stop a negative char from filling the upper bits.
    auto word = [&](int at) { return int(int16_t(uint8_t(f[at]) | uint8_t(f[at + 1]) << 8)); };
    // Version and resolution are taken from the file, because the converter chooses them and the
    // test does not.
    EXPECT_EQ(r.out, dos::format("PCX Version = %d\nimage size = %d by 3\nimage resolution = %d by %d\nimage has 3 planes\n"
                                 " with 8 bits per plane\n press return to return to DOS\n",
                                 f[1], w, word(12), word(14)) +
                         "This program only works on monochrome or 16 color PCX files\n");
    EXPECT_TRUE(lines_starting(*m, "fw 81:").empty());
}

// At 8 bits per pixel a plane's line needs at least 5 or 200 bytes, below and above the reader's
// limit of 128. Both give the same message, so the program's format check comes before the
// reader's size check.
INSTANTIATE_TEST_SUITE_P(Widths, PcxshowImageMagick, ::testing::Values(5, 200),
                         kit_test::named([](int width) { return "width" + std::to_string(width); }));

}  // namespace
