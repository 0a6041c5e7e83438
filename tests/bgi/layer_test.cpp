// The BGI layer against expectations of its own: geometry, fills, clipping,
// write modes, images, patterns, text sizes, results and what the LCD shows.
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "bgi_support.h"
#include "firmware/fw.h"

using namespace bgi_test;

namespace {

// The size of the QB20 screen. at() relies on it to index the row-by-row vector from screen(), and
// does not test the coordinates.
constexpr int W = 320, H = 240;
int at(const std::vector<uint8_t>& s, int x, int y) { return s[size_t(y) * W + x]; }
// Pixels are 0 or 1 on this screen, so their sum is the number of set ones.
int count_set(const std::vector<uint8_t>& s) {
    int n = 0;
    for (uint8_t v : s) n += v;
    return n;
}

TEST(BgiLayer, WhatIsDrawnReachesTheLcd) {
    auto m = card();
    std::vector<uint8_t> seen;
    auto r = m.run([&] {
        auto g = start();
        if (!g) return;
        SetFillStyle(HatchFill, 1);
        Bar(3, 5, 200, 100);
        Circle(250, 170, 40);
        OutTextXY(10, 200, "LCD");
        // The last column and the last row, so an update that stops one pixel short is noticed.
        PutPixel(319, 239, 1);
        seen = screen();
        EXPECT_EQ(lcd_bits(m), seen);  // every change went out, and nothing else
    });
    EXPECT_EQ(r.exit_code, 0);
    // Two blank screens would also compare equal above; this requires that the figures were really
    // drawn.
    EXPECT_GT(count_set(seen), 1000);
}

TEST(BgiLayer, CircleIsSymmetricAndOnItsRadius) {
    auto m = card();
    m.run([&] {
        auto g = start();
        if (!g) return;
        // The largest radius, 100, still fits: around (160, 120) it reaches rows 20 to 220, so the
        // mirrored points looked up below stay on the screen.
        for (int r : {1, 4, 17, 50, 100}) {
            ClearDevice();
            Circle(160, 120, r);
            auto s = screen();
            int n = 0;
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x++) {
                    if (!at(s, x, y)) continue;
                    n++;
                    int dx = x - 160, dy = y - 120;
                    // Each set pixel must lie within half a pixel of the ideal circle. For r = 50
                    // a pixel at dx 30, dy 40 has distance exactly 50.
                    EXPECT_LE(std::abs(std::hypot(dx, dy) - r), 0.5) << "r " << r << " at " << dx << "," << dy;
                    // Mirror images in both axes and the diagonal are drawn too.
                    EXPECT_TRUE(at(s, 160 - dx, y) && at(s, x, 120 - dy) && at(s, 160 + dy, 120 + dx)) << r;
                }
            EXPECT_GE(n, 4 * r) << r;  // no gaps: at least a pixel per row and column of each quadrant
        }
    });
}

TEST(BgiLayer, FloodFillStopsAtTheBorderAndLeaksNowhere) {
    auto m = card();
    m.run([&] {
        auto g = start();
        if (!g) return;
        Rectangle(20, 20, 200, 150);
        Circle(110, 85, 30);
        for (int style : {SolidFill, WideDotFill, XHatchFill}) {
            // The previous style's pattern is wiped with a clear bar over the inside of the box.
            // That bar also removes the circle, which is therefore drawn again before the `before`
            // picture is taken.
            SetFillStyle(SolidFill, 0);
            Bar(21, 21, 199, 149);
            Circle(110, 85, 30);
            auto before = screen();
            SetFillStyle(style, 1);
            FloodFill(25, 25, 1);
            auto after = screen();
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x++) {
                    bool in_box = x > 20 && x < 200 && y > 20 && y < 150;
                    // The limit 29.5 is half a pixel inside the circle's radius of 30, so this
                    // covers the inside of the circle but not its outline.
                    bool in_circle = std::hypot(x - 110, y - 85) < 29.5;
                    if (!in_box || in_circle) {
                        ASSERT_EQ(at(after, x, y), at(before, x, y)) << style << " at " << x << "," << y;
                    }
                }
            int filled = count_set(after) - count_set(before);
            // The box has 179 x 129 = 23091 inner pixels and the circle takes about 2800 of them,
            // so a solid fill is far above 15000. WideDotFill sets only 4 of every 64 pixels,
            // roughly 1260 here, hence the lower limit for patterns.
            EXPECT_GT(filled, style == SolidFill ? 15000 : 500) << style;
        }
    });
}

TEST(BgiLayer, FloodFillFillsExactlyTheEnclosedArea) {
    auto m = card();
    m.run([&] {
        auto g = start();
        if (!g) return;
        Rectangle(10, 10, 60, 40);
        Rectangle(30, 20, 40, 30);  // an island inside
        FloodFill(15, 15, 1);
        auto s = screen();
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                // The strict comparisons leave the island's outline, at 30 and 40 across and 20
                // and 30 down, in the set area. Only its inside, 31 to 39 by 21 to 29, must stay
                // clear.
                bool ring = x >= 10 && x <= 60 && y >= 10 && y <= 40 && !(x > 30 && x < 40 && y > 20 && y < 30);
                ASSERT_EQ(at(s, x, y), ring ? 1 : 0) << x << "," << y;
            }
    });
}

TEST(BgiLayer, ClippedFiguresNeverWriteOutsideTheViewPort) {
    auto m = card();
    m.run([&] {
        auto g = start();
        if (!g) return;
        SetViewPort(50, 40, 150, 120, true);
        SetLineStyle(SolidLn, 0, ThickWidth);
        // Coordinates count from the view port's corner at (50, 40), so this line starts at screen
        // position (-50, -10), off the screen altogether.
        Line(-100, -50, 300, 400);
        Line(-10, 30, 500, 30);
        Circle(50, 40, 90);
        SetFillStyle(SolidFill, 1);
        Bar(-20, 60, 400, 70);
        FillEllipse(100, 0, 60, 30);
        SetTextStyle(TriplexFont, HorizDir, 4);
        OutTextXY(60, 50, "Clipped text");
        auto s = screen();
        int inside = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                bool in = x >= 50 && x <= 150 && y >= 40 && y <= 120;
                if (!in) {
                    ASSERT_EQ(at(s, x, y), 0) << x << "," << y;
                }
                inside += in && at(s, x, y);
            }
        // A layer that drew nothing would pass the check outside the view port, so a minimum
        // inside is required too.
        EXPECT_GT(inside, 500);
        // Without clipping the same line reaches beyond the view port.
        SetViewPort(50, 40, 150, 120, false);
        // Relative y 30 is screen row 70, and x runs from 40 past the right edge. The two points
        // tested next lie left and right of the view port's 50 to 150.
        Line(-10, 30, 500, 30);
        s = screen();
        EXPECT_EQ(at(s, 40, 70), 1);
        EXPECT_EQ(at(s, 300, 70), 1);
    });
}

TEST(BgiLayer, XorTwiceRestoresTheScreen) {
    auto m = card();
    std::vector<uint8_t> before, once, twice, shown;
    m.run([&] {
        auto g = start();
        if (!g) return;
        SetFillStyle(InterleaveFill, 1);
        Bar(0, 0, 160, 240);
        OutTextXY(170, 10, "under the lines");
        before = screen();
        SetWriteMode(XORPut);
        SetLineStyle(DashedLn, 0, ThickWidth);
        PointType poly[] = {{5, 5}, {300, 40}, {200, 230}, {10, 200}, {5, 5}};
        for (int pass = 0; pass < 2; pass++) {
            // Many crossing lines make pixels that are inverted several times in one pass.
            // Restoring them relies on the second pass touching exactly the same pixels the same
            // number of times.
            for (int i = 0; i < 40; i++) Line(i * 7, 0, 319 - i * 5, 239);
            Rectangle(30, 30, 290, 210);
            DrawPoly(5, poly);
            // Taken after the first pass only. Comparing it with `before` shows that the XOR
            // drawing had an effect which the second pass then undid.
            if (pass == 0) once = screen();
        }
        twice = screen();
        // Read while graphics is still active, so it shows that the restored picture also reached
        // the LCD and not just the layer's own pixels.
        shown = lcd_bits(m);
    });
    EXPECT_NE(once, before);
    EXPECT_EQ(twice, before);
    EXPECT_EQ(shown, before);
}

TEST(BgiLayer, ImagesRoundTripAndCombine) {
    auto m = card();
    m.run([&] {
        auto g = start();
        if (!g) return;
        SetFillStyle(XHatchFill, 1);
        FillEllipse(40, 30, 30, 20);
        OutTextXY(5, 52, "image");
        std::vector<uint8_t> img;
        // Both corners belong to the image, so 0..79 by 0..59 is 80 x 60 pixels, the size the
        // loops below use.
        GetImage(0, 0, 79, 59, img);
        ASSERT_EQ(img.size(), ImageSize(0, 0, 79, 59));
        auto src = screen();
        PutImage(200, 150, img, CopyPut);
        auto s = screen();
        for (int y = 0; y < 60; y++)
            for (int x = 0; x < 80; x++) ASSERT_EQ(at(s, 200 + x, 150 + y), at(src, x, y)) << x << "," << y;
        // The copy placed at (200, 150) is still there, and a pixel XORed with itself is 0.
        PutImage(200, 150, img, XORPut);  // onto itself: nothing left
        PutImage(0, 0, img, NotPut);      // the negative
        s = screen();
        for (int y = 0; y < 60; y++)
            for (int x = 0; x < 80; x++) {
                ASSERT_EQ(at(s, 200 + x, 150 + y), 0);
                ASSERT_EQ(at(s, x, y), 1 - at(src, x, y));
            }
        // Each step works on what the previous one left. The screen holds the negative, so a pixel
        // is either set there or set in the image, and OR makes it 1. AND with the image then
        // gives the image again.
        PutImage(0, 0, img, OrPut);  // negative or positive: all set
        PutImage(0, 0, img, AndPut); // and the positive: the positive
        s = screen();
        for (int y = 0; y < 60; y++)
            for (int x = 0; x < 80; x++) ASSERT_EQ(at(s, x, y), at(src, x, y));
        // An image put partly off the screen is clipped, not wrapped.
        PutImage(290, 220, img, CopyPut);
        // The put reached to x 369 and y 279, beyond 319 and 239. What is tested here is that this
        // is no error.
        EXPECT_EQ(GraphResult(), grOk);
    });
}

// Each fill style's 8 x 8 picture, '#' set, aligned to the screen.
struct PatternCase {
    // The style number given to SetFillStyle; the rows are looked up by screen y mod 8 and the
    // characters by screen x mod 8.
    int style;
    const char* name;
    const char* rows[8];
};
const PatternCase PATTERN_CASES[] = {
    {EmptyFill, "EmptyFill", {"........", "........", "........", "........", "........", "........", "........", "........"}},
    {SolidFill, "SolidFill", {"########", "########", "########", "########", "########", "########", "########", "########"}},
    {LineFill, "LineFill", {"########", "########", "........", "........", "########", "########", "........", "........"}},
    {LtSlashFill, "LtSlashFill", {".......#", "......#.", ".....#..", "....#...", "...#....", "..#.....", ".#......", "#......."}},
    {SlashFill, "SlashFill", {"......##", ".....##.", "....##..", "...##...", "..##....", ".##.....", "##......", "#......#"}},
    {BkSlashFill, "BkSlashFill", {"##......", ".##.....", "..##....", "...##...", "....##..", ".....##.", "......##", "#......#"}},
    {LtBkSlashFill, "LtBkSlashFill", {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#..", "......#.", ".......#"}},
    {HatchFill, "HatchFill", {"########", "#...#...", "#...#...", "#...#...", "########", "#...#...", "#...#...", "#...#..."}},
    {XHatchFill, "XHatchFill", {"#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.", "#......#"}},
    {InterleaveFill, "InterleaveFill", {"##..##..", "..##..##", "##..##..", "..##..##", "##..##..", "..##..##", "##..##..", "..##..##"}},
    {WideDotFill, "WideDotFill", {"#.......", "........", "....#...", "........", "#.......", "........", "....#...", "........"}},
    {CloseDotFill, "CloseDotFill", {"#...#...", "........", "..#...#.", "........", "#...#...", "........", "..#...#.", "........"}},
};

class BgiFillStyle : public ::testing::TestWithParam<PatternCase> {};

TEST_P(BgiFillStyle, BarShowsTheStylesPattern) {
    const PatternCase& c = GetParam();
    auto m = card();
    m.run([&] {
        auto g = start();
        if (!g) return;
        // Neither 13 nor 21 is a multiple of 8: both leave 5, so the bar's first pixel must show
        // row 5, column 5 of the pattern. A pattern aligned to the view port would start at row 0,
        // column 0.
        SetViewPort(13, 21, 200, 200, true);  // the pattern keeps to the screen, not to the view port
        SetFillStyle(c.style, 1);
        // The bar includes both ends, so with the view port's offset it covers 13 to 63 across and
        // 21 to 61 down, the ranges of the loops.
        Bar(0, 0, 50, 40);
        auto s = screen();
        for (int y = 21; y <= 61; y++)
            for (int x = 13; x <= 63; x++)
                ASSERT_EQ(at(s, x, y), c.rows[y % 8][x % 8] == '#' ? 1 : 0) << c.name << " at " << x << "," << y;
    });
}

INSTANTIATE_TEST_SUITE_P(Table, BgiFillStyle, ::testing::ValuesIn(PATTERN_CASES),
                         kit_test::named([](const PatternCase& c) { return c.name; }));

TEST(BgiLayer, ClearViewPortClearsOnlyTheViewPort) {
    auto m = card();
    m.run([&] {
        auto g = start();
        if (!g) return;
        SetFillStyle(SolidFill, 1);
        Bar(0, 0, 319, 239);
        SetViewPort(100, 50, 199, 149, false);  // clipping off: the clear still keeps to the view port
        // Moves away from the origin first, so that the zeros read below show that ClearViewPort
        // sets the position back.
        MoveTo(20, 30);
        ClearViewPort();
        EXPECT_EQ(GetX(), 0);
        EXPECT_EQ(GetY(), 0);
        auto s = screen();
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                bool in = x >= 100 && x <= 199 && y >= 50 && y <= 149;
                ASSERT_EQ(at(s, x, y), in ? 0 : 1) << x << "," << y;
            }
        SetBkColor(1);
        ClearDevice();
        // ClearDevice fills with the background colour, which is now 1, so all 320 x 240 = 76800
        // pixels count as set.
        EXPECT_EQ(count_set(screen()), W * H);
    });
}

TEST(BgiLayer, UserFillPatternAndBackgroundColour) {
    auto m = card();
    m.run([&] {
        auto g = start();
        if (!g) return;
        // One byte per row, the highest bit leftmost: 0xF0 sets the left four pixels, and 0x01
        // sets only the last pixel of row 7.
        const uint8_t pat[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0x00, 0x00, 0x00, 0x01};
        SetFillPattern(pat, 1);
        FillSettingsType fs;
        GetFillSettings(fs);
        EXPECT_EQ(fs.Pattern, UserFill);
        uint8_t back[8];
        GetFillPattern(back);
        EXPECT_TRUE(std::equal(pat, pat + 8, back));
        Bar(0, 0, 15, 15);
        auto s = screen();
        EXPECT_EQ(at(s, 0, 0), 1);
        EXPECT_EQ(at(s, 4, 0), 0);
        // 15 mod 8 is 7 in both directions, so this is the single bit of the last pattern byte.
        // The point at (0, 5) falls in an empty row and must be clear.
        EXPECT_EQ(at(s, 15, 15), 1);
        EXPECT_EQ(at(s, 0, 5), 0);
        // Clear pattern bits take the background colour: 1 here, so the bar comes out solid.
        SetBkColor(1);
        Bar(0, 0, 15, 15);
        s = screen();
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) ASSERT_EQ(at(s, x, y), 1);
    });
}

TEST(BgiLayer, ArcsSlicesAndPolygons) {
    auto m = card();
    m.run([&] {
        auto g = start();
        if (!g) return;
        // Angles are in degrees, from 0 at the right and counter-clockwise, while y grows
        // downwards. The arc therefore starts at (150, 100) and ends above the centre at (100,
        // 50).
        Arc(100, 100, 0, 90, 50);
        ArcCoordsType ac;
        GetArcCoords(ac);
        EXPECT_EQ(ac.X, 100);
        EXPECT_EQ(ac.Y, 100);
        EXPECT_EQ(ac.XStart, 150);
        EXPECT_EQ(ac.YStart, 100);
        EXPECT_EQ(ac.XEnd, 100);
        EXPECT_EQ(ac.YEnd, 50);
        auto s = screen();
        EXPECT_EQ(at(s, 150, 100), 1);
        EXPECT_EQ(at(s, 100, 50), 1);
        EXPECT_EQ(at(s, 50, 100), 0);  // the arc runs counter-clockwise, the left side is not on it
        EXPECT_EQ(at(s, 100, 150), 0);
        ClearDevice();
        PieSlice(100, 100, 0, 90, 40);
        s = screen();
        // The offset of 20 in each direction is about 28 from the centre, well within the radius
        // of 40. The two points after it have the same distance but lie in other quarters.
        EXPECT_EQ(at(s, 120, 80), 1);  // inside the upper right quarter
        EXPECT_EQ(at(s, 80, 120), 0);
        EXPECT_EQ(at(s, 80, 80), 0);
        ClearDevice();
        PointType tri[] = {{10, 10}, {110, 10}, {10, 110}};
        FillPoly(3, tri);
        s = screen();
        int n = count_set(s);
        // Rows of 101, 100 and so on down to 1 pixel add up to 5151. The margin of 120 allows for
        // rounding along the slanted edge.
        EXPECT_NEAR(n, 101 * 102 / 2, 120);  // the triangle's pixels, edges included
        // The slanted edge runs where x + y = 120: 30 + 30 is inside, 80 + 80 is beyond it.
        EXPECT_EQ(at(s, 30, 30), 1);
        EXPECT_EQ(at(s, 80, 80), 0);
        // Two points do not make a polygon, and the call must report that through GraphResult.
        FillPoly(2, tri);
        EXPECT_EQ(GraphResult(), grError);
    });
}

TEST(BgiLayer, TextSizesAndJustification) {
    auto m = card();
    m.run([&] {
        auto g = start();
        if (!g) return;
        // The default font uses 8 x 8 pixels a character, so five characters take 40. At size 3
        // two characters take 2 x 24 = 48.
        EXPECT_EQ(TextWidth("Hello"), 40);
        EXPECT_EQ(TextHeight("Hello"), 8);
        SetTextStyle(DefaultFont, HorizDir, 3);
        EXPECT_EQ(TextWidth("Hi"), 48);
        EXPECT_EQ(TextHeight("Hi"), 24);
        SetTextJustify(RightText, BottomText);
        // Right and bottom justification put the text left of and above the point. With 48 by 24
        // pixels it takes columns 152 to 199 and rows 76 to 99, so 200 and 100 themselves stay
        // clear.
        OutTextXY(200, 100, "Hi");
        auto s = screen();
        int x1 = W, x2 = -1, y1 = H, y2 = -1;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (at(s, x, y)) x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
        EXPECT_GE(x1, 152);
        EXPECT_LT(x2, 200);
        EXPECT_GE(y1, 76);
        EXPECT_LT(y2, 100);
        // Each stroke font draws, and its width grows with the size.
        for (int f : {TriplexFont, SmallFont, SansSerifFont, GothicFont}) {
            ClearDevice();
            SetTextStyle(f, HorizDir, 2);
            int w2 = TextWidth("Ag");
            SetTextStyle(f, HorizDir, 4);
            // Doubling the size should double the width; two pixels are allowed for rounding.
            EXPECT_NEAR(TextWidth("Ag"), 2 * w2, 2) << f;
            // The right and bottom justification set earlier is still in force on the first round
            // and would push text at (10, 10) mostly off the screen.
            SetTextJustify(LeftText, TopText);
            OutTextXY(10, 10, "Ag");
            EXPECT_GT(count_set(screen()), 40) << f;
        }
        SetTextStyle(TriplexFont, HorizDir, 1);
        // The factors are pairs of multiplier and divisor: the width is scaled by 2/1 and the
        // height by 1/1, which makes the W wider than it is high.
        SetUserCharSize(2, 1, 1, 1);
        TextSettingsType ts;
        GetTextSettings(ts);
        EXPECT_EQ(ts.CharSize, UserCharSize);
        EXPECT_GT(TextWidth("W"), TextHeight("W"));
        SetTextStyle(7, HorizDir, 1);
        EXPECT_EQ(GraphResult(), grInvalidFont);
        // OutText moves the position by the text's width.
        SetTextStyle(DefaultFont, HorizDir, 1);
        MoveTo(5, 5);
        OutText("abc");
        // Three characters of 8 pixels from x = 5 give 5 + 24 = 29.
        EXPECT_EQ(GetX(), 29);
        EXPECT_EQ(TextLog().back(), "abc");
    });
}

TEST(BgiLayer, ResultsAndTheirMessages) {
    auto m = card();
    m.run([&] {
        // Nothing works before InitGraph.
        Line(0, 0, 10, 10);
        EXPECT_EQ(GraphResult(), grNoInitGraph);
        EXPECT_EQ(GraphResult(), grOk);  // GraphResult sets it back
        int d = InstallUserDriver("VORNLCD", nullptr);
        EXPECT_EQ(d, FirstUserDriver);
        EXPECT_EQ(InstallUserDriver("vornlcd", nullptr), d);  // the same driver again
        // Eleven characters, more than the eight a DOS file name can have.
        EXPECT_EQ(InstallUserDriver("TOOLONGNAME", nullptr), grError);
        int mode = 1;
        // The failing starts below each break one thing: the mode here, then the driver number,
        // then the path. Each result is read before the next call, and reading it clears it.
        InitGraph(d, mode, "");
        EXPECT_EQ(GraphResult(), grInvalidMode);
        int other = 99;
        mode = 0;
        InitGraph(other, mode, "");
        EXPECT_EQ(GraphResult(), grInvalidDriver);
        InitGraph(d, mode, "C:\\NOWHERE");
        EXPECT_EQ(GraphResult(), grFileNotFound);
        std::set<std::string> msgs;
        for (int c : {grOk, grNoInitGraph, grNoFirmware, grFileNotFound, grInvalidDriver, grNoLoadMem, grNoFloodMem,
                      grInvalidMode, grError, grInvalidFont, grFirmwareFailed})
            msgs.insert(GraphErrorMsg(c));
        // The set drops duplicates, so eleven entries mean that each of the eleven codes has a
        // message of its own.
        EXPECT_EQ(msgs.size(), 11u);
        EXPECT_EQ(GraphErrorMsg(-99), "Graphics error #-99");
        SetViewPort(0, 0, 10, 10, true);
        // None of the failed starts may leave graphics active, so a call that needs it is still
        // refused.
        EXPECT_EQ(GraphResult(), grNoInitGraph);
    });
}

TEST(BgiLayer, AFileThatIsNotTheDriverIsRefused) {
    kit_test::TestMachine m("QB20");
    // The name and place are right and only the content is wrong, so the expected result is
    // grInvalidDriver and not grFileNotFound.
    std::ofstream(m.drive_path("VORNLCD.BGI"), std::ios::binary) << "MZ not a driver";
    m.run([&] {
        int d = InstallUserDriver("VORNLCD", nullptr), mode = 0;
        InitGraph(d, mode, "");
        EXPECT_EQ(GraphResult(), grInvalidDriver);
        EXPECT_FALSE(GraphActive());
    });
}

TEST(BgiLayer, TheShippedDriverFileIsTheOneTheLayerTakes) {
    // Opened in binary, so that no line-end translation changes the bytes before they are compared
    // with the image.
    std::ifstream f(DRIVER_FILE, std::ios::binary);
    std::string shipped((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(shipped, DriverFileImage());
}

TEST(BgiLayer, GraphicsKeepsTheConsoleOffTheLcdAndGivesItBack) {
    auto m = card();
    // If graphics does not start, the run's code returns early and these values are what the
    // checks after the run compare.
    uint8_t during = 0xEE, in_text_mode = 0xEE;
    m.run([&] {
        // The route is set to the LCD before graphics starts, so there is a setting other than the
        // video route to be restored later.
        fw_system_set(fw::system::SET_ROUTE, fw::system::ROUTE_LCD);
        auto g = start();
        if (!g) return;
        during = fw_system_get(fw::system::GET_ROUTE);
        RestoreCrtMode();
        in_text_mode = fw_system_get(fw::system::GET_ROUTE);
        Line(0, 0, 5, 5);
        EXPECT_EQ(GraphResult(), grNoInitGraph);  // no drawing in text mode
        // Drawing works again without a new InitGraph: RestoreCrtMode only suspended graphics.
        SetGraphMode(VornLcdMode);
        Line(0, 0, 5, 5);
        EXPECT_EQ(GraphResult(), grOk);
        CloseGraph();
    });
    EXPECT_EQ(during, fw::system::ROUTE_VIDEO);
    EXPECT_EQ(in_text_mode, fw::system::ROUTE_LCD);
    uint8_t after = 0;
    // The route is read in a second run on the same machine, after CloseGraph and the end of the
    // first, so it shows what was left on the card.
    m.run([&] { after = fw_system_get(fw::system::GET_ROUTE); });
    EXPECT_EQ(after, fw::system::ROUTE_LCD);
}

}  // namespace
