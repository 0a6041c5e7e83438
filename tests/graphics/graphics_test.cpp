// The graphics group as programs call it: blocks in memory, int 10h AH = 81h.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "kit_test.h"
#include "platform/dos.h"
#include "platform/card/card_firmware.h"
#include "platform/card/lcd_draw.h"
#include "platform/common/font.h"
#include "platform/common/profile.h"

using kit_test::TestMachine;
using platform::FarPtr;
using platform::Lcd;

namespace {

constexpr FarPtr BLOCK{0x9000, 0x0000};
constexpr FarPtr DATA{0x9100, 0x0000};

// A block built byte by byte, sent, and read back.
struct Gfx {
    // The block is kept between calls: call() reads the firmware's answer back into it, so a test
    // can look at the answer or send it again by calling call() without fn().
    TestMachine& m;
    std::vector<uint8_t> blk = std::vector<uint8_t>(32, 0);

    // Zeroes all 32 bytes before it sets the function code, so a field that a test leaves out is 0
    // and nothing of the last answer stays. Where the answer has to go back in, the tests set
    // blk[0] themselves instead.
    Gfx& fn(uint8_t f) {
        std::fill(blk.begin(), blk.end(), 0);
        blk[0] = f;
        return *this;
    }
    Gfx& b(int i, uint8_t v) {
        blk[i] = v;
        return *this;
    }
    // Stores the low byte first and keeps 16 bits, so a negative coordinate goes out in two's
    // complement: -10 becomes F6 FF.
    Gfx& w(int i, int v) {
        blk[i] = uint8_t(v & 0xFF), blk[i + 1] = uint8_t((v >> 8) & 0xFF);
        return *this;
    }
    Gfx& p(int i, FarPtr f) { return w(i, f.off).w(i + 2, f.seg); }
    // Copies the block into the machine's memory, raises int 10h with AH = 81h and the block's
    // address in CX:BX, then copies all 32 bytes back. Byte 1 of the answer is the status that is
    // returned.
    uint8_t call() {
        for (size_t i = 0; i < blk.size(); i++) m->memory().write((BLOCK + uint32_t(i)).linear(), blk[i]);
        platform::Regs r;
        r.ax = 0x8100, r.bx = BLOCK.off, r.cx = BLOCK.seg;
        m->software_interrupt(0x10, r);
        for (size_t i = 0; i < blk.size(); i++) blk[i] = m->memory().read((BLOCK + uint32_t(i)).linear());
        return blk[1];
    }
    int word(int i) const { return blk[i] | blk[i + 1] << 8; }
};

void poke(TestMachine& m, FarPtr at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); i++) m->memory().write((at + uint32_t(i)).linear(), bytes[i]);
}

Lcd& lcd(TestMachine& m) { return *m->device<platform::Lcd>(); }

// A bitmap copy of (x1, y1)-(x2, y2) of the bitmap at DATA to (dx, dy).
uint8_t blit(Gfx& g, int x1, int y1, int x2, int y2, int stride, int dx, int dy, uint8_t mode, uint8_t planes,
             FarPtr bits = DATA) {
    // Both source corners are part of the rectangle, the stride is in bytes, and the pointer at 12
    // is offset, then segment. Bytes 20 to 25 stay 0 from fn().
    return g.fn(0x0D).w(2, x1).w(4, y1).w(6, x2).w(8, y2).w(10, stride).p(12, bits).w(16, dx).w(18, dy).b(26, mode)
        .b(27, planes).call();
}

// One pixel byte before, one source bit, the mode and plane mask, the pixel byte after.
struct PixelCase {
    // In a pixel byte bit 0 is plane 1, bit 1 is plane 2 and bit 7 is the blink, so 0x83 is a
    // blinking pixel set in both planes.
    uint8_t before;
    bool bit;
    uint8_t mode, planes;
    uint8_t after;
};

class BitmapModes : public ::testing::TestWithParam<PixelCase> {};

// One source bit goes to (4, 3), whose byte is known beforehand, so each table row is one step of
// a mode's arithmetic. Toggle with mask 3 over 0x01, for example, gives 0x01 ^ 0x03 = 0x02.
TEST_P(BitmapModes, PutsTheBitIntoTheMaskedPlanes) {
    const auto& c = GetParam();
    TestMachine m;
    Gfx g{m};
    lcd(m).put(4, 3, c.before);
    lcd(m).put(5, 3, 0x02);  // a neighbour outside the rectangle
    poke(m, DATA, {uint8_t(c.bit ? 0x80 : 0x00)});
    ASSERT_EQ(blit(g, 0, 0, 0, 0, 1, 4, 3, c.mode, c.planes), 0);
    EXPECT_EQ(lcd(m).at(4, 3), c.after);
    EXPECT_EQ(lcd(m).at(5, 3), 0x02);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BitmapModes,
    ::testing::Values(PixelCase{0x00, true, 0x00, 0, 0x03},    // mask 0: both planes
                      PixelCase{0x03, false, 0x00, 0, 0x00},   // replace writes the 0 bits too
                      PixelCase{0x00, true, 0x00, 3, 0x03}, PixelCase{0x00, true, 0x00, 1, 0x01},
                      PixelCase{0x00, true, 0x00, 2, 0x02},
                      PixelCase{0x01, false, 0x00, 2, 0x01},   // plane 1 is left alone
                      PixelCase{0x00, true, 0x80, 0, 0x83},    // bit 7: the pixel blinks
                      PixelCase{0x83, true, 0x00, 3, 0x03},    // a replace without bit 7 stops the blink
                      PixelCase{0x03, true, 0x01, 3, 0x00},    // inverse
                      PixelCase{0x00, false, 0x01, 3, 0x03},
                      PixelCase{0x01, true, 0x02, 2, 0x03},    // set
                      PixelCase{0x03, true, 0x03, 1, 0x02},    // erase
                      PixelCase{0x01, true, 0x06, 3, 0x02},    // toggle
                      PixelCase{0x83, true, 0x06, 3, 0x80},    // toggle without bit 7 keeps the blink bit
                      PixelCase{0x03, true, 0x86, 3, 0x80}),
                         kit_test::named([](const PixelCase& c) {
        return "mode" + kit_test::hex(c.mode) + "_planes" + std::to_string(c.planes) + "_bit" + std::to_string(c.bit) +
               "_over" + kit_test::hex(c.before);
    }));  // toggle with bit 7 toggles it too

TEST(BitmapCopy, TakesTheSourceRectangleAtItsStride) {
    TestMachine m;
    Gfx g{m};
    // a 16 x 2 bitmap, 2 bytes a row
    poke(m, DATA, {0xF0, 0x0F, 0xAA, 0x55});
    // Columns 2 to 9 of row 0, 11110000 00001111, are 11000000, which land on x 10 to 17. The
    // strings run from x 9 to 18 so that a pixel drawn one column too far on either side shows.
    ASSERT_EQ(blit(g, 2, 0, 9, 1, 2, 10, 20, 0, 3), 0);
    std::string row0, row1;
    for (int x = 9; x <= 18; x++) row0 += lcd(m).at(x, 20) ? '#' : '.', row1 += lcd(m).at(x, 21) ? '#' : '.';
    EXPECT_EQ(row0, ".##.......");
    EXPECT_EQ(row1, ".#.#.#..#.");
}

TEST(BitmapCopy, ClipsAtTheScreenEdges) {
    TestMachine m;
    Gfx g{m};
    poke(m, DATA, {0xF0, 0x0F, 0xAA, 0x55});
    // one column off the left edge and one row past the bottom
    ASSERT_EQ(blit(g, 2, 0, 9, 1, 2, -1, 63, 0, 3), 0);
    std::string row;
    for (int x = 0; x < 8; x++) row += lcd(m).at(x, 63) ? '#' : '.';
    EXPECT_EQ(row, "#.......");
    ASSERT_EQ(blit(g, 0, 0, 15, 1, 2, 124, -1, 0, 3), 0);  // row 1 lands on row 0 from x 124 on
    row.clear();
    for (int x = 124; x < 128; x++) row += lcd(m).at(x, 0) ? '#' : '.';
    EXPECT_EQ(row, "#.#.");
}

TEST(BitmapCopy, ReadsTheBiosRom) {
    TestMachine m;
    Gfx g{m};
    ASSERT_EQ(blit(g, 0, 32, 127, 63, 16, 0, 32, 0, 1, FarPtr{0xF000, 0xC000}), 0);
    for (int y = 32; y < 64; y++)
        for (int x = 0; x < 128; x++) {
            bool bit = m->memory().read(0xFC000 + uint32_t(y) * 16 + uint32_t(x / 8)) & (0x80 >> (x % 8));
            ASSERT_EQ(lcd(m).at(x, y), bit ? 0x01 : 0x00) << x << "," << y;
        }
}

TEST(BitmapCopy, AHugeRectangleReadsOnlyWhatLandsOnTheScreen) {
    TestMachine m;
    Gfx g{m};
    // a 32 x 32768 bitmap in memory that counts its reads
    long reads = 0;
    // The range is 0x20000 bytes, just the 4 x 32768 of the bitmap. Each read gives FF, so
    // whatever lands on the screen is set.
    m->memory().map({0xA0000, 0x20000, [&](uint32_t) { return ++reads, uint8_t(0xFF); }, {}});
    // With the target at (-16, -32000), source columns 16 to 31 and rows 32000 to 32063 fall on x
    // 0 to 15 and y 0 to 63. Row 32000 starts at byte 128000, past what a 16-bit offset reaches.
    ASSERT_EQ(blit(g, 0, 0, 31, 32767, 4, -16, -32000, 0, 3, FarPtr{0xA000, 0}), 0);
    EXPECT_GT(reads, 0);
    EXPECT_LE(reads, 16 * 64);  // the 16 x 64 pixels that land on the screen, at most a read each
    EXPECT_EQ(lcd(m).at(15, 63), 3);
    EXPECT_EQ(lcd(m).at(16, 0), 0);
    reads = 0;
    EXPECT_EQ(blit(g, 0, 0, 31, 32767, 4, 5000, 5000, 0, 3, FarPtr{0xA000, 0}), 0);  // wholly off the screen
    EXPECT_EQ(reads, 0);
}

// Wide copies, at any bit offset in the source, over pixel bytes of every kind
// (other bits set too), up to the screen's bottom-right corner: each pixel as
// the mode makes it of the pixel before and its source bit.
TEST(BitmapCopy, EveryPixelOfAWideRowAsItsModeMakesIt) {
    TestMachine m;
    Gfx g{m};
    Lcd& l = lcd(m);
    std::mt19937 rnd(7);
    std::vector<uint8_t> bits(8 * 6);
    for (auto& v : bits) v = uint8_t(rnd());
    poke(m, DATA, bits);
    int w = l.width(), h = l.height();
    // A row of 37 pixels is no whole number of bytes, and the starts 0, 3, 8 and 13 cover sources
    // that begin on a byte and inside one. 13 + 36 = 49 stays below the 64 columns of an 8-byte
    // row.
    for (uint8_t mode : {0x00, 0x01, 0x02, 0x03, 0x06, 0x80, 0x83, 0x86})
        for (uint8_t planes : {0, 1, 2, 3})
            for (int sx : {0, 3, 8, 13})
                for (auto [dx, dy] : {std::pair{5, 2}, std::pair{w - 37, h - 6}}) {
                    for (auto& px : l.pixels()) px = uint8_t(rnd());
                    auto before = l.pixels();
                    ASSERT_EQ(blit(g, sx, 0, sx + 36, 5, 8, dx, dy, mode, planes), 0);
                    // The expected byte comes from DrawOp applied to one pixel at a time, so this
                    // checks where each bit lands and what stays untouched; the BitmapModes table
                    // holds the values that the modes themselves must give.
                    platform::DrawOp op{mode, planes};
                    for (int y = 0; y < h; y++)
                        for (int x = 0; x < w; x++) {
                            uint8_t was = before[size_t(y) * w + x];
                            uint8_t want = was;
                            // Goes back from the screen to the bitmap: with dx 5 and sx 13, x 6
                            // takes column 14, which is bit 0x02 of byte 1.
                            int bx = x - dx + sx, by = y - dy;
                            if (x >= dx && x <= dx + 36 && by >= 0 && by <= 5)
                                want = op.apply(was, bits[size_t(by) * 8 + bx / 8] & (0x80 >> (bx % 8)));
                            ASSERT_EQ(l.at(x, y), want) << "mode " << int(mode) << " planes " << int(planes)
                                                        << " from " << sx << " at " << x << "," << y;
                        }
                }
}

struct BadBlit {
    int x1, y1, x2, y2, stride;
    uint8_t mode;
};
class BitmapCopyRefuses : public ::testing::TestWithParam<BadBlit> {};

TEST_P(BitmapCopyRefuses, WithBadValueAndNothingDrawn) {
    const auto& c = GetParam();
    TestMachine m;
    Gfx g{m};
    poke(m, DATA, std::vector<uint8_t>(64, 0xFF));
    EXPECT_EQ(blit(g, c.x1, c.y1, c.x2, c.y2, c.stride, 0, 0, c.mode, 3), platform::fw_status::BAD_VALUE);
    for (uint8_t px : lcd(m).pixels()) ASSERT_EQ(px, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, BitmapCopyRefuses,
                         ::testing::Values(BadBlit{5, 0, 4, 0, 2, 0},    // x2 before x1
                                           BadBlit{0, 3, 7, 2, 2, 0},    // y2 before y1
                                           BadBlit{-1, 0, 7, 0, 2, 0},   // outside the bitmap
                                           BadBlit{0, 0, 16, 0, 2, 0},   // wider than the stride
                                           BadBlit{0, 0, 7, 0, 1, 7},    // no such mode
                                           BadBlit{0, 0, 7, 0, 1, 0x45}),
                         kit_test::named([](const BadBlit& b) {
                             return dos::format("from %d %d to %d %d stride %d mode %02X", b.x1, b.y1, b.x2, b.y2, b.stride, b.mode);
                         }));

TEST(BitmapCopy, ToggleTwiceRestoresEvenTheBlink) {
    TestMachine m;
    Gfx g{m};
    std::mt19937 rnd(7);
    // The screen starts with plane and blink bits only, the three that mode 0x86 with mask 3
    // flips. Where the source bit is 1, 0x81 becomes 0x02, and the second copy brings it back.
    for (auto& px : lcd(m).pixels()) px = uint8_t(rnd() & 0x83);
    auto before = lcd(m).pixels();
    std::vector<uint8_t> bits(16 * 64);
    for (auto& b : bits) b = uint8_t(rnd());
    poke(m, DATA, bits);
    ASSERT_EQ(blit(g, 0, 0, 127, 63, 16, 3, -2, 0x86, 3), 0);
    EXPECT_NE(lcd(m).pixels(), before);
    ASSERT_EQ(blit(g, 0, 0, 127, 63, 16, 3, -2, 0x86, 3), 0);
    EXPECT_EQ(lcd(m).pixels(), before);
}

TEST(TextWindow, GetAndSetCarryOnlyTheirWords) {
    TestMachine m;
    Gfx g{m};
    ASSERT_EQ(g.fn(0x02).b(10, 0x5A).b(19, 0xA5).call(), 0);
    EXPECT_EQ(g.word(2), 0); EXPECT_EQ(g.word(4), 0); EXPECT_EQ(g.word(6), 128); EXPECT_EQ(g.word(8), 64);
    EXPECT_EQ(g.blk[10], 0x5A); EXPECT_EQ(g.blk[19], 0xA5);
    ASSERT_EQ(g.fn(0x03).w(2, 5).w(4, 6).w(6, 115).w(8, 50).call(), 0);
    auto& c = m->device<platform::CardFirmware>()->console();
    EXPECT_EQ(c.x, 5); EXPECT_EQ(c.y, 6); EXPECT_EQ(c.w, 115); EXPECT_EQ(c.h, 50);
    // Function 0x15 takes the last column and row instead of a width and height: 10 to 69 is 60
    // wide and 8 to 39 is 32 high.
    ASSERT_EQ(g.fn(0x15).w(2, 10).w(4, 8).w(6, 69).w(8, 39).call(), 0);
    EXPECT_EQ(c.x, 10); EXPECT_EQ(c.y, 8); EXPECT_EQ(c.w, 60); EXPECT_EQ(c.h, 32);
}

struct Window {
    int a, b, c, d;
};
class TextWindowRefuses : public ::testing::TestWithParam<Window> {};

TEST_P(TextWindowRefuses, AWindowOffTheScreen) {
    auto [x, y, w, h] = GetParam();
    TestMachine m;
    Gfx g{m};
    EXPECT_EQ(g.fn(0x03).w(2, x).w(4, y).w(6, w).w(8, h).call(), platform::fw_status::BAD_VALUE);
    EXPECT_EQ(m->device<platform::CardFirmware>()->console().w, 128);
}

// The far edge is what counts: x 1 with width 128 ends at 129, and y 60 with height 5 at 65, each
// one past the 128 x 64 screen.
INSTANTIATE_TEST_SUITE_P(Table, TextWindowRefuses,
                         ::testing::Values(Window{0, 0, 0, 10}, Window{0, 0, 10, 0}, Window{-1, 0, 10, 10},
                                           Window{0, -1, 10, 10}, Window{1, 0, 128, 10}, Window{0, 60, 10, 5},
                                           Window{0, 0, -5, 10}),
                         kit_test::named([](const Window& w) { return dos::format("x %d y %d w %d h %d", w.a, w.b, w.c, w.d); }));

TEST(Cursor, TheSameBlockAgainPutsTheOldStateBack) {
    TestMachine m;
    Gfx g{m};
    auto& c = m->device<platform::CardFirmware>()->console();
    ASSERT_TRUE(c.cursor_shown);
    // The call swaps byte 2 with the cursor's state: 0x00 hides it, and FF comes back for the
    // cursor that was on. Sending that block again therefore undoes the change.
    ASSERT_EQ(g.fn(0x05).b(2, 0x00).call(), 0);
    EXPECT_FALSE(c.cursor_shown);
    EXPECT_EQ(g.blk[2], 0xFF);
    ASSERT_EQ(g.call(), 0);  // the block as it came back
    EXPECT_TRUE(c.cursor_shown);
    EXPECT_EQ(g.blk[2], 0x00);
}

TEST(Lines, LineByteAndModeOnNormalAndInvertedScreens) {
    TestMachine m;
    Gfx g{m};
    ASSERT_EQ(g.fn(0x0C).w(2, 0).w(4, 0).w(6, 5).w(8, 5).b(10, 0xFF).b(13, 0).b(14, 3).call(), 0);
    for (int i = 0; i <= 5; i++) EXPECT_EQ(lcd(m).at(i, i), 3);
    EXPECT_EQ(lcd(m).at(6, 6), 0);
    // the inverted display's foreground: line byte 0, mode 1, on a solid background
    for (auto& px : lcd(m).pixels()) px = 3;
    ASSERT_EQ(g.fn(0x0C).w(2, 10).w(4, 3).w(6, 2).w(8, 3).b(10, 0x00).b(13, 1).b(14, 3).call(), 0);
    for (int x = 2; x <= 10; x++) EXPECT_EQ(lcd(m).at(x, 3), 0) << x;
    EXPECT_EQ(lcd(m).at(1, 3), 3);
    EXPECT_EQ(lcd(m).at(11, 3), 3);
}

TEST(Lines, ToggledLinesDrawnTwiceRestoreThePicture) {
    TestMachine m;
    Gfx g{m};
    std::mt19937 rnd(3);
    for (auto& px : lcd(m).pixels()) px = uint8_t(rnd() & 3);
    auto before = lcd(m).pixels();
    std::vector<std::array<int, 4>> lines;
    // End points run from -30 to 169 across and -20 to 79 down, so lines can leave the screen. The
    // casts come before the subtraction because rnd() is unsigned, and the braces fix the order of
    // the four calls.
    for (int i = 0; i < 20; i++) lines.push_back({int(rnd() % 200) - 30, int(rnd() % 100) - 20, int(rnd() % 200) - 30,
                                                  int(rnd() % 100) - 20});
    // A toggle undoes itself only if the second pass touches the same pixels as the first, so
    // clipping must not depend on the picture. Pixels where lines cross come back too, as toggles
    // can be done in any order.
    for (int pass = 0; pass < 2; pass++)
        for (auto& l : lines)
            ASSERT_EQ(g.fn(0x0C).w(2, l[0]).w(4, l[1]).w(6, l[2]).w(8, l[3]).b(10, 1).b(13, 0x86).b(14, 0).call(), 0);
    EXPECT_EQ(lcd(m).pixels(), before);
}

TEST(Fills, CurrentAndGivenPatternsAreAlignedToTheScreen) {
    TestMachine m;
    Gfx g{m};
    poke(m, DATA, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01});
    ASSERT_EQ(g.fn(0x09).p(2, DATA).call(), 0);
    poke(m, DATA, std::vector<uint8_t>(8, 0));  // the firmware took its own copy
    // Aligned to the screen, the rectangle's first row, y 2, has its pixel at x 10, where x & 7 is
    // 2; a pattern that started at the rectangle's corner would put it at x 3.
    ASSERT_EQ(g.fn(0x0A).w(2, 3).w(4, 2).w(6, 12).w(8, 9).call(), 0);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 16; x++) {
            bool in = x >= 3 && x <= 12 && y >= 2 && y <= 9;
            ASSERT_EQ(lcd(m).at(x, y), in && (x & 7) == (y & 7) ? 3 : 0) << x << "," << y;
        }
    poke(m, DATA, std::vector<uint8_t>(8, 0xFF));
    // Function 0x20 brings its own pattern, mode and mask: mode 0x80 with mask 2 gives 0x82. The
    // rectangle reaches to (200, 200) and is cut at the screen's corner rather than refused,
    // unlike the one below, whose x2 is before x1.
    ASSERT_EQ(g.fn(0x20).w(2, 120).w(4, 60).w(6, 200).w(8, 200).p(10, DATA).b(14, 0x80).b(15, 2).call(), 0);
    EXPECT_EQ(lcd(m).at(127, 63), 0x82);
    EXPECT_EQ(lcd(m).at(119, 63), 0);
    EXPECT_EQ(g.fn(0x20).w(2, 5).w(4, 0).w(6, 4).w(8, 0).p(10, DATA).call(), platform::fw_status::BAD_VALUE);
}

TEST(Fonts, BuiltInDescriptorsPointIntoTheRom) {
    TestMachine m;
    Gfx g{m};
    // The ten bytes are width, height, bytes a row, bytes a glyph, the number of glyphs and the
    // bitmap's offset and segment, low bytes first. Font 0 takes 256 x 8 = 0x800 bytes from C000,
    // which puts font 1 at C800.
    ASSERT_EQ(g.fn(0x12).b(2, 0).call(), 0);
    EXPECT_EQ(std::vector<uint8_t>(g.blk.begin() + 3, g.blk.begin() + 13),
              (std::vector<uint8_t>{6, 8, 1, 8, 0x00, 0x01, 0x00, 0xC0, 0x00, 0xF0}));
    ASSERT_EQ(g.fn(0x12).b(2, 1).call(), 0);
    EXPECT_EQ(std::vector<uint8_t>(g.blk.begin() + 3, g.blk.begin() + 13),
              (std::vector<uint8_t>{8, 16, 1, 16, 0x00, 0x01, 0x00, 0xC8, 0x00, 0xF0}));
    EXPECT_EQ(g.fn(0x12).b(2, 2).call(), platform::fw_status::BAD_VALUE);
}

TEST(Fonts, GraphicsFontDrawsCharactersAndLasts) {
    TestMachine m;
    Gfx g{m};
    ASSERT_EQ(g.fn(0x12).b(2, 1).call(), 0);
    // Kept aside because fn() clears the block, and because the descriptor is answered from byte 3
    // but taken from byte 2 by function 0x18.
    std::vector<uint8_t> desc(g.blk.begin() + 3, g.blk.begin() + 13);
    g.fn(0x18);
    for (int i = 0; i < 10; i++) g.b(2 + i, desc[i]);
    ASSERT_EQ(g.call(), 0);
    ASSERT_EQ(g.fn(0x17).call(), 0);
    EXPECT_EQ(std::vector<uint8_t>(g.blk.begin() + 2, g.blk.begin() + 12), desc);
    ASSERT_EQ(g.fn(0x19).w(2, 100).w(4, 40).w(6, 'A').b(8, 0).b(9, 2).call(), 0);
    for (int r = 0; r < 16; r++)
        for (int k = 0; k < 8; k++) {
            bool bit = m->memory().read(0xFC800 + 'A' * 16 + r) & (0x80 >> k);
            ASSERT_EQ(lcd(m).at(100 + k, 40 + r), bit ? 2 : 0);
        }
    EXPECT_EQ(g.fn(0x19).w(6, 256).call(), platform::fw_status::BAD_VALUE);
    // the font lasts into the next run
    platform::State s;
    m->save(s);
    // A second machine, which would start with the font 6 pixels wide; the 8 x 16 one can have
    // come only through the saved state.
    TestMachine n;
    n->load(s);
    Gfx h{n};
    ASSERT_EQ(h.fn(0x17).call(), 0);
    EXPECT_EQ(h.blk[0 + 2], 8);
    EXPECT_EQ(h.blk[1 + 2], 16);
}

TEST(Fonts, ABadDescriptorIsRefused) {
    TestMachine m;
    Gfx g{m};
    // A width of 0 is refused, and so is 12 pixels on a row of one byte, which has room for 8. The
    // graphics font stays the one the machine started with, 6 wide.
    EXPECT_EQ(g.fn(0x18).b(2, 0).b(3, 8).b(4, 1).b(5, 8).w(6, 1).call(), platform::fw_status::BAD_VALUE);
    EXPECT_EQ(g.fn(0x13).b(2, 12).b(3, 8).b(4, 1).b(5, 8).w(6, 1).call(), platform::fw_status::BAD_VALUE);
    EXPECT_EQ(m->device<platform::CardFirmware>()->gfx_font.cell_w, 6);
}

TEST(Level1, FunctionsNeedLevelOne) {
    TestMachine m("QB10", {{"gfx.revision", "0"}});
    Gfx g{m};
    for (uint8_t f : {0x19, 0x1A, 0x1B, 0x1C})
        EXPECT_EQ(g.fn(f).w(6, 10).w(8, 10).call(), platform::fw_status::NOT_AT_LEVEL) << int(f);
}

TEST(Images, SaveAndRestorePutThePixelsBack) {
    TestMachine m;
    Gfx g{m};
    std::mt19937 rnd(11);
    for (auto& px : lcd(m).pixels()) px = uint8_t(rnd() & 0x83);
    auto before = lcd(m).pixels();
    ASSERT_EQ(g.fn(0x1A).w(2, 0).w(4, 32).w(6, 127).w(8, 63).call(), 0);
    // The size is 32 bits, low word first. For 128 x 32 pixels it is 12 bytes of header and 3 x 16
    // x 32 = 1536 of bits, 1548 in all.
    uint32_t n = uint32_t(g.word(10)) | uint32_t(g.word(12)) << 16;
    EXPECT_EQ(n, 12u + 3 * 16 * 32);  // three packed bits a pixel
    ASSERT_EQ(g.fn(0x1B).w(2, 0).w(4, 32).w(6, 127).w(8, 63).p(10, DATA).call(), 0);
    lcd(m).clear();
    ASSERT_EQ(g.fn(0x1C).p(2, DATA).call(), 0);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++) ASSERT_EQ(lcd(m).at(x, y), y >= 32 ? before[y * 128 + x] : 0);
    // a rectangle partly off the screen saves its visible part
    ASSERT_EQ(g.fn(0x1A).w(2, -10).w(4, -10).w(6, 9).w(8, 9).call(), 0);
    // From -10 to 9, only 0 to 9 is on the screen: 10 pixels take 2 bytes a row, which for 10 rows
    // and 3 bits makes 72 bytes with the header.
    EXPECT_EQ(g.word(10), 12 + 3 * 2 * 10);
    // With no visible part there is nothing to save and the call is refused, whereas a bitmap copy
    // wholly off the screen ends with status 0.
    EXPECT_EQ(g.fn(0x1A).w(2, 200).w(4, 0).w(6, 300).w(8, 9).call(), platform::fw_status::BAD_VALUE);
}

// Every model's whole screen, planes and blink at random, fits a 16-bit allocation and comes back.
class WholeScreenImage : public ::testing::TestWithParam<std::string> {};

TEST_P(WholeScreenImage, FitsSixtyFourKilobytesAndComesBack) {
    TestMachine m(GetParam());
    Gfx g{m};
    int w = lcd(m).width(), h = lcd(m).height();
    std::mt19937 rnd(5);
    for (auto& px : lcd(m).pixels()) px = uint8_t(rnd() & 0x83);
    auto before = lcd(m).pixels();
    ASSERT_EQ(g.fn(0x1A).w(2, 0).w(4, 0).w(6, w - 1).w(8, h - 1).call(), 0);
    uint32_t n = uint32_t(g.word(10)) | uint32_t(g.word(12)) << 16;
    EXPECT_EQ(n, 12u + 3u * uint32_t((w + 7) / 8) * uint32_t(h));
    EXPECT_LE(n, 0xFFFFu);
    // the bytes past the image stay as they were
    poke(m, DATA + n, {0x5A});
    // The save is given no buffer size, so it must write just the n bytes that the query told; the
    // mark at DATA + n would show one byte more.
    ASSERT_EQ(g.fn(0x1B).w(2, 0).w(4, 0).w(6, w - 1).w(8, h - 1).p(10, DATA).call(), 0);
    EXPECT_EQ(m->memory().read((DATA + n).linear()), 0x5A);
    lcd(m).clear();
    ASSERT_EQ(g.fn(0x1C).p(2, DATA).call(), 0);
    EXPECT_TRUE(lcd(m).pixels() == before);
}

INSTANTIATE_TEST_SUITE_P(Models, WholeScreenImage, ::testing::ValuesIn(platform::Profile::card_models()),
                         kit_test::named([](const std::string& model) { return model; }));

TEST(Images, AnOddRectangleKeepsItsBlinkBits) {
    TestMachine m;
    Gfx g{m};
    lcd(m).put(10, 5, 0x81), lcd(m).put(18, 6, 0x82), lcd(m).put(11, 5, 0x80);
    auto before = lcd(m).pixels();
    ASSERT_EQ(g.fn(0x1B).w(2, 10).w(4, 5).w(6, 18).w(8, 6).p(10, DATA).call(), 0);  // 9 x 2: two bytes a row
    // row 5: plane 1 has x 10, plane 2 none, blink x 10 and 11
    std::vector<uint8_t> img(12 + 12);
    for (size_t i = 0; i < img.size(); i++) img[i] = m->memory().read((DATA + uint32_t(i)).linear());
    // Bytes 10 and 11 are the row size, 2. Each row then has its plane 1, plane 2 and blink bytes
    // in turn, two of each; C0 is the blink of x 10 and 11.
    EXPECT_EQ(std::vector<uint8_t>(img.begin() + 10, img.begin() + 18),
              (std::vector<uint8_t>{2, 0, 0x80, 0, 0, 0, 0xC0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(img.begin() + 18, img.end()), (std::vector<uint8_t>{0, 0, 0, 0x80, 0, 0x80}));
    for (int x = 10; x <= 18; x++) lcd(m).put(x, 5, 3), lcd(m).put(x, 6, 3);
    ASSERT_EQ(g.fn(0x1C).p(2, DATA).call(), 0);
    EXPECT_TRUE(lcd(m).pixels() == before);
}

TEST(Images, ABufferThatHoldsNoImageIsRefused) {
    TestMachine m;
    Gfx g{m};
    // A real image comes first, so that the next change, the second letter of its mark, is the one
    // thing wrong with it.
    ASSERT_EQ(g.fn(0x1B).w(2, 0).w(4, 0).w(6, 127).w(8, 63).p(10, DATA).call(), 0);
    lcd(m).put(0, 0, 3);
    poke(m, DATA, {'L', 'X'});
    EXPECT_EQ(g.fn(0x1C).p(2, DATA).call(), platform::fw_status::BAD_VALUE);
    // x2 is 255, and 32 bytes is the right row size for 256 pixels, so the header agrees with
    // itself and only the screen's width rules it out.
    poke(m, DATA, {'L', 'I', 0, 0, 0, 0, 0xFF, 0, 63, 0, 32, 0});  // a rectangle past the screen
    EXPECT_EQ(g.fn(0x1C).p(2, DATA).call(), platform::fw_status::BAD_VALUE);
    poke(m, DATA, {'L', 'I', 0, 0, 0, 0, 127, 0, 63, 0, 15, 0});  // a row size that is not this width's
    EXPECT_EQ(g.fn(0x1C).p(2, DATA).call(), platform::fw_status::BAD_VALUE);
    EXPECT_EQ(lcd(m).at(0, 0), 3);
}

TEST(TextState, ReadSetAndCursorHome) {
    TestMachine m;
    Gfx g{m};
    auto& c = m->device<platform::CardFirmware>()->console();
    for (char ch : std::string("abc\r\nde")) c.put(uint8_t(ch));
    ASSERT_EQ(g.fn(0x21).call(), 0);
    EXPECT_EQ(g.word(2 + 4), 128); EXPECT_EQ(g.word(2 + 6), 64);
    EXPECT_EQ(g.blk[2 + 8], 6); EXPECT_EQ(g.blk[2 + 9], 8);
    EXPECT_EQ(g.blk[2 + 20], 2); EXPECT_EQ(g.blk[2 + 21], 1);
    EXPECT_EQ(g.blk[2 + 22], 0xFF);
    // Characters that fit in the window: 128 / 6 = 21 columns, with the rest dropped, and 64 / 8 =
    // 8 rows.
    EXPECT_EQ(g.blk[2 + 24], 21); EXPECT_EQ(g.blk[2 + 25], 8);
    // a program takes the screen with font 1 and the cursor home
    g.blk[0] = 0x22;
    // Only the function code was changed, since fn() would zero the fields of the state that this
    // test does not set and that have to go back as they were read.
    g.w(2 + 0, 8).w(2 + 2, 16).w(2 + 4, 64).w(2 + 6, 32);
    g.b(2 + 8, 8).b(2 + 9, 16).b(2 + 10, 1).b(2 + 11, 16).w(2 + 12, 256).w(2 + 14, 0xC800).w(2 + 16, 0xF000);
    g.b(2 + 20, 0).b(2 + 21, 0).b(2 + 26, 0x00);
    ASSERT_EQ(g.call(), 0);
    EXPECT_EQ(c.x, 8); EXPECT_EQ(c.w, 64); EXPECT_EQ(c.font.cell_h, 16); EXPECT_EQ(c.font_number, 1);
    EXPECT_EQ(c.col, 0); EXPECT_EQ(c.row, 0);
    EXPECT_EQ(m->device<platform::CardFirmware>()->tty_owner, 0);
    ASSERT_EQ(g.fn(0x21).call(), 0);
    EXPECT_EQ(g.blk[2 + 23], 1); EXPECT_EQ(g.blk[2 + 24], 8); EXPECT_EQ(g.blk[2 + 25], 2);
    // a state with a window off the screen changes nothing
    g.blk[0] = 0x22;
    g.w(2 + 4, 200);
    EXPECT_EQ(g.call(), platform::fw_status::BAD_VALUE);
    EXPECT_EQ(c.w, 64);
}

TEST(Group, UnknownFunctionsAndInvertedFlag) {
    TestMachine m;
    Gfx g{m};
    for (uint8_t f : {0x06, 0x07, 0x08, 0x0B, 0x0E, 0x10, 0x11, 0x14, 0x1D, 0x23, 0xFF})
        EXPECT_EQ(g.fn(f).call(), platform::fw_status::BAD_FUNCTION) << int(f);
    ASSERT_EQ(g.fn(0x04).b(2, 0x77).call(), 0);
    EXPECT_EQ(g.blk[2], 0);
    lcd(m).inverted = true;
    ASSERT_EQ(g.fn(0x04).call(), 0);
    EXPECT_NE(g.blk[2], 0);
}

TEST(Group, HandOverClearsTheTextWindow) {
    TestMachine m;
    Gfx g{m};
    auto& c = m->device<platform::CardFirmware>()->console();
    for (char ch : std::string("hello")) c.put(uint8_t(ch));
    ASSERT_EQ(g.fn(0x0F).call(), 0);
    EXPECT_EQ(c.col, 0);
    for (uint8_t px : lcd(m).pixels()) ASSERT_EQ(px, 0);
}

// Many generated blocks through every function: each comes back with a known
// status and the machine goes on working.
TEST(Group, GeneratedBlocksNeverBreakTheFirmware) {
    TestMachine m;
    Gfx g{m};
    std::mt19937 rnd(2024);
    poke(m, DATA, std::vector<uint8_t>(256, 0x5A));
    for (int i = 0; i < 4000; i++) {
        g.fn(uint8_t(rnd() % 0x24));
        for (int k = 2; k < 32; k++) g.blk[k] = uint8_t(rnd());
        // Pointers at random could go anywhere, so about half the blocks get DATA in places where
        // functions look for one. The pointer at 10 is written after the one at 12 and wins the
        // two bytes they share.
        if (rnd() % 2) g.p(12, DATA).p(10, DATA).p(2, DATA);
        // Small values in the places of the mode bytes let more blocks get past the mode check and
        // draw.
        if (rnd() % 2) g.b(26, uint8_t(rnd() % 8)).b(13, uint8_t(rnd() % 8)).b(8, uint8_t(rnd() % 8));
        // Has to come after the line above, which may have overwritten byte 13, the top byte of
        // this pointer's segment.
        if (g.blk[0] == 0x1B) g.p(10, DATA);  // a save writes where it is told: not over the vectors
        uint8_t st = g.call();
        ASSERT_LE(st, platform::fw_status::NOT_AT_LEVEL) << i;
    }
    ASSERT_EQ(g.fn(0x01).call(), 0);
    EXPECT_EQ(g.word(2), 128);
}

}  // namespace

#include "graphics_block.h"

namespace {

// Generated inputs through the fuzz target's entry: function codes near the
// group's, sizes that cut blocks short, bitmaps of noise after them.
TEST(GraphicsFuzzEntry, ManyGeneratedInputsEndWithAKnownStatus) {
    std::mt19937 rnd(99);
    std::vector<uint8_t> in;
    for (int i = 0; i < 20000; i++) {
        in.resize(1 + rnd() % 300);
        for (auto& b : in) b = uint8_t(rnd());
        in[0] = uint8_t(rnd() % 4 ? rnd() % 0x24 : rnd());
        if (in.size() > 26 && rnd() % 2) in[25] = uint8_t(rnd() % 8);  // a mode the bitmap copy knows
        int st = graphics_block_fuzz(in.data(), in.size());
        // -1 is the answer for an input of no bytes, as the last check shows, so from one byte on
        // it must not appear.
        ASSERT_GE(st, 0) << i;
        ASSERT_LE(st, platform::fw_status::NOT_AT_LEVEL) << i;
    }
    uint8_t size_query[] = {0x01};
    EXPECT_EQ(graphics_block_fuzz(size_query, 1), platform::fw_status::OK);
    EXPECT_EQ(graphics_block_fuzz(nullptr, 0), -1);
}

}  // namespace

#include "platform/host/lcd_png.h"

namespace {

// The picture tells the planes and the blink apart.
TEST(Picture, PlanesBlinkAndInversionEachHaveTheirColour) {
    platform::Lcd lcd;
    lcd.configure(8, 1);
    // The order matters to the loops below: the first five are clear, plane 1, plane 2, both
    // planes and blinking, whose colours must all differ; the last two are each compared with one
    // of those.
    const uint8_t kinds[] = {0x00, 0x01, 0x02, 0x03, 0x81, 0x83, 0x80};
    for (int i = 0; i < 7; i++) lcd.put(i, 0, kinds[i]);
    auto c = [&](int x) { return platform::lcd_colour(lcd, x, 0); };
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 5; j++) EXPECT_FALSE(c(i) == c(j)) << i << " " << j;
    EXPECT_TRUE(c(4) == c(5));  // set pixels that blink look alike, whatever their planes
    EXPECT_TRUE(c(6) == c(0));  // a blink bit on a clear pixel shows nothing
    platform::Rgb off = c(0), both = c(3), one = c(1);
    lcd.inverted = true;
    EXPECT_TRUE(c(0) == both);
    EXPECT_TRUE(c(3) == off);
    EXPECT_TRUE(c(1) == one);
}

}  // namespace
