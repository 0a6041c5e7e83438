// Drawing and text placement: the blocks the firmware is given, the clipping
// of bitmaps, the placement arithmetic, the fonts, screen save, and the LCD.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "lcdgfx/ttywin.h"
#include "lcdgfx_support.h"
#include "platform/card/card_firmware.h"

using kit_test::TestMachine;
using lcdgfx_test::firmware;
using lcdgfx_test::lcd;
using lcdgfx_test::FwCall;
using lcdgfx_test::FwRecorder;
using lcdgfx_test::calls_of;
using lcdgfx_test::run;
using platform::FarPtr;

namespace {

// calls_of runs the drawing code and returns the firmware calls it made, in order. A line is one
// call and a box is four. In each block the coordinates are 16-bit words from offset 2, followed
// by single bytes for pattern, mode and plane.
TEST(Drawing, LineAndBoxBlocks) {
    TestMachine m;
    auto calls = calls_of(m, [] {
        DrawLine({-3, 4}, {300, -7}, 0xFF, MODE_TOGGLE | MODE_BLINK, PLANE_2);
        DrawBox({1, 2, 30, 40}, 0xFF, 0, 3);
    });
    ASSERT_EQ(calls.size(), 5u);
    auto& l = calls[0];
    EXPECT_EQ(l.code(), "81:0C");
    // word reads as signed, so points off the screen reach the firmware as given: neither -3 nor
    // 300 is clipped by DrawLine.
    EXPECT_EQ(std::vector<int>({l.word(2), l.word(4), l.word(6), l.word(8)}), std::vector<int>({-3, 4, 300, -7}));
    EXPECT_EQ(l.in[10], 0xFF); EXPECT_EQ(l.in[11], 0); EXPECT_EQ(l.in[12], 0);
    // The two mode flags are combined in one byte, 0x06 for toggle and 0x80 for blink.
    EXPECT_EQ(l.in[13], 0x86); EXPECT_EQ(l.in[14], 0x02);
    // the box: top, right, bottom, left, each from where the last ended
    std::vector<std::vector<int>> sides;
    for (size_t i = 1; i < 5; i++)
        sides.push_back({calls[i].word(2), calls[i].word(4), calls[i].word(6), calls[i].word(8)});
    // Corners are inclusive coordinates, not a width and height: {1, 2, 30, 40} runs from (1, 2)
    // to (30, 40), and the fourth side ends where the first began.
    EXPECT_EQ(sides, (std::vector<std::vector<int>>{{1, 2, 30, 2}, {30, 2, 30, 40}, {30, 40, 1, 40}, {1, 40, 1, 2}}));
}

// FillRect carries its pattern's address in its own block, at offset 10 between the corners and
// the mode. SetPattern sends an address alone, and FillCurrent then sends a rectangle without one.
TEST(Drawing, FillsCharactersAndPatterns) {
    TestMachine m;
    auto calls = calls_of(m, [] {
        FillRect({5, 6, 70, 50}, PatternPtr(6), 0x80, 1);
        DrawChar(-2, 9, 0x141, 0x06, 3);
        SetPattern(PatternPtr(3));
        FillCurrent({0, 0, 127, 63});
    });
    ASSERT_EQ(calls.size(), 4u);
    auto& f = calls[0];
    EXPECT_EQ(f.code(), "81:20");
    EXPECT_EQ(std::vector<int>({f.word(2), f.word(4), f.word(6), f.word(8)}), std::vector<int>({5, 6, 70, 50}));
    EXPECT_EQ(f.far(10), PatternPtr(6));
    EXPECT_EQ(f.in[14], 0x80); EXPECT_EQ(f.in[15], 1);
    std::vector<uint8_t> pat(8);
    platform::Machine& mm = *m;
    // The block holds an address and not the pattern, so the eight bytes must really be in the
    // machine's memory for the firmware to read.
    for (int i = 0; i < 8; i++) pat[i] = mm.memory().read((PatternPtr(6) + uint32_t(i)).linear());
    EXPECT_EQ(pat, (std::vector<uint8_t>{0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}));
    auto& c = calls[1];
    EXPECT_EQ(c.code(), "81:19");
    // The character is a 16-bit word: 0x141 arrives whole and is not cut down to 0x41.
    EXPECT_EQ(c.word(2), -2); EXPECT_EQ(c.word(4), 9); EXPECT_EQ(c.word(6), 0x141);
    EXPECT_EQ(c.in[8], 0x06); EXPECT_EQ(c.in[9], 3);
    EXPECT_EQ(calls[2].code(), "81:09"); EXPECT_EQ(calls[2].far(2), PatternPtr(3));
    EXPECT_EQ(calls[3].code(), "81:0A"); EXPECT_EQ(calls[3].word(6), 127);
}

// The third and fourth arguments are the step between characters: 6 and 0 run across, 0 and 8 run
// down, and 0 and 0 put each character on the same spot.
TEST(Drawing, StringsOneCallACharacter) {
    TestMachine m;
    auto calls = calls_of(m, [] {
        DrawString(10, 20, 6, 0, "", 0, 3);
        DrawString(10, 20, 0, 8, "ab", 1, 2);
        DrawString(32765, 0, 6, 0, "xy", 0, 3);  // x wraps
        DrawString(0, 0, 0, 0, std::string(300, 'q'), 0, 3);
    });
    ASSERT_EQ(calls.size(), 2u + 2u + 255u);  // nothing for the empty string; 255 characters at most
    EXPECT_EQ(calls[0].word(4), 20); EXPECT_EQ(calls[1].word(4), 28);
    EXPECT_EQ(calls[1].word(6), 'b'); EXPECT_EQ(calls[1].in[8], 1); EXPECT_EQ(calls[1].in[9], 2);
    // 32765 + 6 is 32771, which as a signed 16-bit word is 32771 - 65536 = -32765.
    EXPECT_EQ(calls[2].word(2), 32765); EXPECT_EQ(calls[3].word(2), -32765);
}

// PutBitmap at the left and top edges: (x, y) and the source and destination given, or no call.
struct ClipCase {
    int16_t x, y;
    bool drawn;
    // The first source column and row to draw, and where they land on the LCD. Unused when drawn
    // is false.
    int sx1, sy1, dx, dy;
};

// Found by googletest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << "at " << c.x << ", " << c.y; }

class PutBitmapClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(PutBitmapClip, ClipsAtTheLeftAndTop) {
    const auto& c = GetParam();
    TestMachine m;
    FarPtr bits{0x9000, 0};
    // Ten pixels take two bytes a row, so the second byte has two pixels in its top bits and six
    // unused ones.
    for (uint32_t i = 0; i < 2 * 5; i++) m->memory().write((bits + i).linear(), i % 2 ? 0xC0 : 0xAB);  // 10 x 5
    auto calls = calls_of(m, [&] { PutBitmap(bits, 10, 5, c.x, c.y, 0, 3); });
    ASSERT_EQ(calls.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) return;
    auto& b = calls[0];
    EXPECT_EQ(b.code(), "81:0D");
    // Clipping moves the source start and leaves the source end at the last column and row, 9 and
    // 4. The 2 is the bytes in a row, and the bitmap's address stays at its beginning however much
    // is cut off.
    EXPECT_EQ(std::vector<int>({b.word(2), b.word(4), b.word(6), b.word(8), b.word(10), b.word(16), b.word(18)}),
              std::vector<int>({c.sx1, c.sy1, 9, 4, 2, c.dx, c.dy}));
    EXPECT_EQ(b.far(12), bits);
    EXPECT_EQ(b.in[26], 0); EXPECT_EQ(b.in[27], 3);
}

// At x = -10 the 10 columns are all off the screen and no call is made; at -9 column 9 remains and
// is drawn at 0. Rows do the same at -5 and -4. -32768 has no positive counterpart in 16 bits, so
// it tests the negation. The right and bottom are not clipped here: (200, 100) goes out with the
// full source.
INSTANTIATE_TEST_SUITE_P(Edges, PutBitmapClip,
                         ::testing::Values(ClipCase{5, 6, true, 0, 0, 5, 6}, ClipCase{-10, 0, false, 0, 0, 0, 0},
                                           ClipCase{-9, 0, true, 9, 0, 0, 0}, ClipCase{0, -5, false, 0, 0, 0, 0},
                                           ClipCase{0, -4, true, 0, 4, 0, 0}, ClipCase{-32768, 0, false, 0, 0, 0, 0},
                                           ClipCase{200, 100, true, 0, 0, 200, 100}),
                         kit_test::named([](const ClipCase& c) {
                             return std::vector<std::string>{"x", std::to_string(c.x), "y", std::to_string(c.y)};
                         }));

TEST(Drawing, OnlyTheLastColumnAtMinusWidthPlusOne) {
    TestMachine m;
    FarPtr bits{0x9000, 0};
    // 10 x 2: the last column (bit 6 of the second byte) set in row 0 only
    std::vector<uint8_t> rows{0xFF, 0x40, 0x00, 0x00};
    for (uint32_t i = 0; i < 4; i++) m->memory().write((bits + i).linear(), rows[i]);
    calls_of(m, [&] { PutBitmap(bits, 10, 2, -9, 0, 0, 3); });
    // 3 means that both planes are set. The pixel below comes from the empty row 1, and the one to
    // the right lies past the bitmap's edge.
    EXPECT_EQ(lcd(m).at(0, 0), 3);
    EXPECT_EQ(lcd(m).at(0, 1), 0);
    EXPECT_EQ(lcd(m).at(1, 0), 0);
}

// The source window is as large as the target rectangle. If it would run past the bitmap it is
// moved back and not made smaller, so the rectangle is still filled.
TEST(Drawing, ViewBitmapKeepsItsWindowInsideTheBitmap) {
    TestMachine m;
    FarPtr bits{0x9000, 0};
    auto calls = calls_of(m, [&] {
        TRect r{4, 5, 23, 14};                                // 20 x 10
        ViewBitmap(bits, 100, 50, 80, 40, r, 1, 3);           // sx + w = bw, sy + h = bh: unchanged
        ViewBitmap(bits, 100, 50, 81, 41, r, 1, 3);           // one past: moved back by one
        // 65535 + 20 would wrap to 19 in 16 bits and seem to fit within 100. Added in a wider type
        // it is too large, and the window moves back to 100 - 20 = 80.
        ViewBitmap(bits, 100, 50, 65535, 0, r, 1, 3);         // the sum is not 16-bit
        // PutImage takes size and address from the record and clips as PutBitmap does: at x = -2
        // the source starts at column 2 and is drawn at 0.
        PutImage(PictureRec{12, 3, bits}, -2, 7, MODE_TOGGLE, 1);
    });
    ASSERT_EQ(calls.size(), 4u);
    // Picks out the source corners, the bytes in a row and the destination. For 100 pixels a row
    // is 13 bytes, 12.5 rounded up.
    auto src = [](const FwCall& c) {
        return std::vector<int>({c.word(2), c.word(4), c.word(6), c.word(8), c.word(10), c.word(16), c.word(18)});
    };
    EXPECT_EQ(src(calls[0]), std::vector<int>({80, 40, 99, 49, 13, 4, 5}));
    EXPECT_EQ(src(calls[1]), std::vector<int>({80, 40, 99, 49, 13, 4, 5}));
    EXPECT_EQ(src(calls[2]), std::vector<int>({80, 0, 99, 9, 13, 4, 5}));
    EXPECT_EQ(src(calls[3]), std::vector<int>({2, 0, 11, 2, 2, 0, 7}));
    EXPECT_EQ(calls[3].in[26], 0x06); EXPECT_EQ(calls[3].in[27], 1);
}

// The first character's cell and the step to the next, for "abc" in the 6 x 8 font.
struct PlaceCase {
    const char* name;
    std::function<void()> place;
    int x, y, dx, dy;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, StartAndStep) {
    const auto& c = GetParam();
    TestMachine m;
    auto calls = calls_of(m, c.place);
    // Four zeros stand for a case in which nothing may be drawn. A new case that really starts at
    // (0, 0) needs a step other than zero, or it would be taken for one of these.
    if (c.dx == 0 && c.dy == 0 && c.x == 0 && c.y == 0) {
        EXPECT_TRUE(calls.empty());
        return;
    }
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].word(2), c.x);
    EXPECT_EQ(calls[0].word(4), c.y);
    EXPECT_EQ(calls[1].word(2) - calls[0].word(2), c.dx);
    EXPECT_EQ(calls[1].word(4) - calls[0].word(4), c.dy);
    // The routines take no mode or plane in these cases, so this checks their defaults: mode 0 and
    // both planes.
    EXPECT_EQ(calls[0].in[8], 0); EXPECT_EQ(calls[0].in[9], 3);
}

// Three characters of 6 take 18 of the 60 columns; half of the 42 left is 21, and the expected
// start is 10 + 21 + 1 = 32. Running down, 20 - 24 is 65532 unsigned, half is 32766, and 20 +
// 32766 + 1 = 32787 becomes -32749 as a signed word.
const TRect R{10, 20, 69, 39};  // 60 x 20
// Centring at a point takes off half the text: 50 - 9 + 1 = 42 across, and 30 - 12 + 1 = 19 for
// the column running down.
const TPoint P{50, 30};
// 40 x 20, with titles placed outside it. "ab" is 12 wide, so a centred title starts at 20 + (40 -
// 12) / 2 = 34, and one down the side at 20 + (20 - 16) / 2 = 22.
const TRect T{20, 20, 59, 39};

// The first number given to TitleAt is the side: 0 above, 1 below, 2 right, 3 left. The second is
// the alignment: 0 from the left, 1 centred, 3 from the top. Alignments that do not suit the side,
// and side 4, draw nothing. On each side a centred title sits one pixel further up or left than an
// aligned one, such as 10 against 11 above.
INSTANTIATE_TEST_SUITE_P(
    Routines, Placement,
    ::testing::Values(PlaceCase{"TextCentered", [] { TextCentered(R, "abc"); }, 32, 26, 6, 0},
                      // 20 - 24 taken unsigned and halved: the column wraps far below
                      PlaceCase{"TextCenteredDown", [] { TextCenteredDown(R, "abc"); }, 37, -32749, 0, 8},
                      PlaceCase{"TextLeft", [] { TextLeft(R, "abc", 2); }, 12, 27, 6, 0},
                      PlaceCase{"TextTop", [] { TextTop(R, "abc", 2); }, 37, 22, 0, 8},
                      PlaceCase{"TextCenteredAt", [] { TextCenteredAt(P, "abc"); }, 42, 26, 6, 0},
                      PlaceCase{"TextCenteredDownAt", [] { TextCenteredDownAt(P, "abc"); }, 47, 19, 0, 8},
                      PlaceCase{"TextFrom", [] { TextFrom(P, "abc", 2); }, 52, 27, 6, 0},
                      PlaceCase{"TextFromDown", [] { TextFromDown(P, "abc", 2); }, 48, 32, 0, 8},
                      PlaceCase{"TitleAboveFromLeft", [] { TitleAt(T, 0, 0, "ab"); }, 22, 11, 6, 0},
                      PlaceCase{"TitleAboveCentred", [] { TitleAt(T, 0, 1, "ab"); }, 34, 10, 6, 0},
                      PlaceCase{"TitleBelowFromLeft", [] { TitleAt(T, 1, 0, "ab"); }, 22, 42, 6, 0},
                      PlaceCase{"TitleBelowCentred", [] { TitleAt(T, 1, 1, "ab"); }, 34, 41, 6, 0},
                      PlaceCase{"TitleLeftFromTop", [] { TitleAt(T, 3, 3, "ab"); }, 13, 24, 0, 8},
                      PlaceCase{"TitleLeftCentred", [] { TitleAt(T, 3, 1, "ab"); }, 12, 22, 0, 8},
                      PlaceCase{"TitleRightFromTop", [] { TitleAt(T, 2, 3, "ab"); }, 62, 24, 0, 8},
                      PlaceCase{"TitleRightCentred", [] { TitleAt(T, 2, 1, "ab"); }, 61, 22, 0, 8},
                      PlaceCase{"TitleAboveAlignedDown", [] { TitleAt(T, 0, 3, "ab"); }, 0, 0, 0, 0},
                      PlaceCase{"TitleLeftAlignedAcross", [] { TitleAt(T, 3, 0, "ab"); }, 0, 0, 0, 0},
                      PlaceCase{"TitleNoSuchSide", [] { TitleAt(T, 4, 1, "ab"); }, 0, 0, 0, 0}),
    kit_test::named([](const PlaceCase& c) { return c.name; }));

// Selecting a tty font changes TtyState in memory and makes no firmware call, so the screen and
// the state differ until the state is next sent.
TEST(Fonts, TtyFontWaitsForTheNextStateSet) {
    TestMachine m;
    TTtyState before, after;
    auto calls = calls_of(m, [&] {
        before = TtyState;
        SelectTtyFont(1);
        after = TtyState;
        SelectTtyFont(2);  // no such font: nothing changes
    });
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(after.Font(), Font1);
    // The cell size follows the font, 8 x 16, and the two bytes after it are cleared.
    EXPECT_EQ(after.b[18], 8); EXPECT_EQ(after.b[19], 16); EXPECT_EQ(after.b[20], 0); EXPECT_EQ(after.b[21], 0);
    // after was taken before the call with font 2, so equality here shows that an unknown number
    // leaves the state alone.
    EXPECT_EQ(TtyState, after);
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 22, 23, 24, 25, 26}) EXPECT_EQ(after.b[i], before.b[i]) << i;
    EXPECT_EQ(firmware(m).console().font.cell_h, 8);  // the firmware still has font 0
}

TEST(Fonts, GraphicsAndTtyFontsAreSent) {
    TestMachine m;
    // 28 rows of 2 bytes are 56 bytes a character, for 256 characters, with the glyphs at segment
    // 0x3000, offset 0x0010.
    TFontDesc big{16, 28, 2, 56, 256, {0x3000, 0x0010}};
    int w = 0, h = 0;
    auto calls = calls_of(m, [&] {
        SelectGfxFont(1);
        // Read straight after the selection and before the tty font is set, so these are the sizes
        // of the graphics font.
        w = CharW(), h = CharH();
        SetTtyFont(big);
    });
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code(), "81:18");
    EXPECT_EQ(std::vector<uint8_t>(calls[0].in.begin() + 2, calls[0].in.begin() + 12),
              (std::vector<uint8_t>{8, 16, 1, 16, 0, 1, 0x00, 0xC8, 0x00, 0xF0}));
    EXPECT_EQ(w, 8); EXPECT_EQ(h, 16);
    EXPECT_EQ(calls[1].code(), "81:13");
    // 256 is sent low byte first as 0, 1. The address goes offset first and then segment: 10 00,
    // 00 30.
    EXPECT_EQ(std::vector<uint8_t>(calls[1].in.begin() + 2, calls[1].in.begin() + 12),
              (std::vector<uint8_t>{16, 28, 2, 56, 0, 1, 0x10, 0x00, 0x00, 0x30}));
    // Unlike SelectTtyFont, SetTtyFont both sends the font and records it in TtyState.
    EXPECT_EQ(TtyState.Font(), big);
}

TEST(ScreenSave, TheWholeLargestScreenInASixteenBitBlock) {
    TestMachine m("QB20");
    uint32_t size = 0;
    std::vector<uint8_t> drawn;
    auto r = run(m, [&] {
        GfxInit();
        FillRect(ScreenRect, PatternPtr(2), 0x80, 1);
        // A second pattern over part of the screen makes the regions differ, so an image restored
        // at the wrong place would not match.
        FillRect({0, 0, 319, 119}, PatternPtr(7), 0, 2);
        drawn = lcdgfx_test::pixels(m);
        size = ImageSize(ScreenRect);
        // The size of 28812 is below 65536, so narrowing it to 16 bits for GetMem loses nothing.
        FarPtr buf = GetMem(uint16_t(size));
        SaveImage(ScreenRect, buf);
        // Overwrites the screen between saving and restoring; otherwise a restore that did nothing
        // would pass.
        FillRect(ScreenRect, PatternPtr(1), 0, 3);
        // Given the buffer alone, so the saved block must itself hold the rectangle it belongs to.
        RestoreImage(buf);
        FreeMem(buf);
    });
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(size, 28812u);
    // Compared inside EXPECT_TRUE so that a failure does not print two whole screens of pixels.
    EXPECT_TRUE(lcdgfx_test::pixels(m) == drawn);
}

// A small scene of every primitive, compared with its golden picture.
TEST(Picture, Primitives) {
    TestMachine m;
    auto r = run(m, [] {
        GfxInit();
        for (int i = 2; i < 8; i++) {
            TRect cell;
            // Six cells side by side, numbered from 1: patterns 2 to 7 go in cells 1 to 6.
            ColumnCell({0, 0, 95, 15}, cell, 6, uint16_t(i - 1), uint16_t(i - 1));
            FillRect(cell, PatternPtr(i), 0, 3);
        }
        DrawBox({0, 18, 127, 63});
        // The two diagonals cross, one in plane 1 and the other in plane 2, so the picture also
        // shows how the planes combine where they meet.
        DrawLine({2, 60}, {40, 22}, FgLine, FgMode, 1);
        DrawLine({2, 22}, {40, 60}, FgLine, FgMode, 2);
        PutImage(PopIcon(), 44, 24, 0, 3);
        TextCentered({80, 20, 125, 40}, "Hi!");
        // The larger font stays selected, so it applies to both the character and the title after
        // it but not to "Hi!" before it.
        SelectGfxFont(1);
        DrawChar(100, 44, 'B', MODE_BLINK, 3);
        TitleAt({96, 0, 127, 15}, 3, 1, "x");
    });
    ASSERT_EQ(r.exit_code, 0) << r.out;
    lcdgfx_test::expect_golden(lcd(m), "primitives");
}

// A picture that differs from its golden fails the test and is left in the
// build folder, whatever folder the test runs in; the source tree holds no
// such picture (a build folder inside it aside).
TEST(Drawing, DifferentPictureIsLeftInTheBuildFolder) {
    namespace fs = std::filesystem;
    std::string here = kit_test::temp_dir("golden_cwd"), name = "lcdhello";
    fs::path before = fs::current_path();
    // An empty folder becomes the current one, so a picture written to a relative path would show
    // up there.
    fs::current_path(here);
    // Clears what an earlier run may have left, so that the file found below was written by this
    // one.
    fs::remove(kit_test::new_picture_path(name));
    // Passes when the comparison reports exactly one non-fatal failure containing this text; that
    // failure is caught and not counted against the test. Three bytes cannot be a PNG, so the
    // comparison is bound to differ.
    EXPECT_NONFATAL_FAILURE(kit_test::expect_golden_png({1, 2, 3}, GOLDEN_DIR, name), "the LCD differs");
    // The current folder belongs to the whole process, so it is put back before the checks and
    // before any later test uses a relative path.
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(here));
    EXPECT_TRUE(fs::exists(kit_test::new_picture_path(name)));
    fs::remove(kit_test::new_picture_path(name));

    std::vector<std::string> stray;
    for (auto it = fs::recursive_directory_iterator(SOURCE_DIR); it != fs::recursive_directory_iterator(); ++it) {
        // A folder with a CMakeCache.txt is a build folder, where such pictures may rightly lie.
        // It is passed over along with .git.
        if (it->is_directory() && (it->path().filename() == ".git" || fs::exists(it->path() / "CMakeCache.txt"))) {
            // Stops the iterator from entering this folder; continue alone would still go into it
            // on the next step.
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().string().ends_with(".new.png")) stray.push_back(it->path().string());
    }
    // Comparing lists makes a failure print the paths of the stray pictures.
    EXPECT_EQ(stray, std::vector<std::string>{});
}

}  // namespace
