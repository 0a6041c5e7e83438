// Rectangle geometry: the library's arithmetic, edge cases included.
#include <gtest/gtest.h>

#include "lcdgfx_support.h"

namespace {

struct SideCase {
    int side;
    int16_t amount;
    TRect out;
};

// GoogleTest finds PrintTo through the argument's namespace, so it has to stay beside SideCase for
// failures to print readable text.
void PrintTo(const SideCase& c, std::ostream* os) { *os << "side " << c.side << " by " << c.amount; }

class ExtendSideTable : public ::testing::TestWithParam<SideCase> {};

TEST_P(ExtendSideTable, MovesOneSide) {
    // The output starts with values unlike r, so the rows that expect a plain copy fail if nothing
    // is written.
    TRect r{10, 20, 30, 40}, o{1, 2, 3, 4};
    ExtendSide(r, o, GetParam().side, GetParam().amount);
    EXPECT_EQ(o, GetParam().out);
}

// Sides 0 to 3 are top, bottom, right and left, and a positive amount moves a side outwards: side
// 0 by 5 takes y1 from 20 to 15, side 1 by 5 takes y2 from 40 to 45.
INSTANTIATE_TEST_SUITE_P(Sides, ExtendSideTable,
                         ::testing::Values(SideCase{0, 5, {10, 15, 30, 40}}, SideCase{1, 5, {10, 20, 30, 45}},
                                           SideCase{2, 5, {10, 20, 35, 40}}, SideCase{3, 5, {5, 20, 30, 40}},
                                           SideCase{0, -3, {10, 23, 30, 40}},  // a negative amount moves it in
                                           SideCase{4, 5, {10, 20, 30, 40}},   // no such side: a plain copy
                                           SideCase{-1, 5, {10, 20, 30, 40}}),
                         kit_test::named([](const SideCase& c) {
                             return std::vector<std::string>{"side", std::to_string(c.side), "by", std::to_string(c.amount)};
                         }));

TEST(Geometry, InflateGrowsAndShrinksEverySide) {
    TRect o;
    InflateRect({10, 20, 30, 40}, o, 2, 3);
    EXPECT_EQ(o, (TRect{8, 17, 32, 43}));
    TRect r{10, 20, 30, 40};
    InflateRect(r, r, -4, -4);  // in place
    EXPECT_EQ(r, (TRect{14, 24, 26, 36}));
}

TEST(Geometry, WidthsCentresAndSixteenBitWrap) {
    TRect r{0, 0, 127, 63};
    // Both corners belong to the rectangle, so the width is 127 - 0 + 1 = 128.
    EXPECT_EQ(RectWidth(r), 128); EXPECT_EQ(RectHeight(r), 64);
    EXPECT_EQ(CenterX(r), 63); EXPECT_EQ(CenterY(r), 31);
    EXPECT_EQ(CenterX({-5, 0, 0, 0}), -2);  // truncates toward zero
    EXPECT_EQ(RectWidth({-32768, 0, 32767, 0}), 0);  // 65536 wraps to 0
    TRect o;
    SetRect(1, 2, 3, 4, o);
    EXPECT_EQ(o, (TRect{1, 2, 3, 4}));
}

TEST(Geometry, SplitsShareTheirCommonLine) {
    TRect r{10, 20, 50, 60}, a, b;
    // The cut lies 15 columns right of x1, at 10 + 15 = 25, and column 25 is in both halves.
    SplitAcross(r, a, b, 15);
    EXPECT_EQ(a, (TRect{10, 20, 25, 60})); EXPECT_EQ(b, (TRect{25, 20, 50, 60}));
    SplitAcross(r, a, b, 0);  // a one column wide, b all of r
    EXPECT_EQ(a, (TRect{10, 20, 10, 60})); EXPECT_EQ(b, r);
    SplitDown(r, a, b, 8);
    EXPECT_EQ(a, (TRect{10, 20, 50, 28})); EXPECT_EQ(b, (TRect{10, 28, 50, 60}));
    // Here r is both source and first output. Its bottom becomes 28, yet b must still end at the
    // old bottom, 60.
    SplitDown(r, r, b, 8);  // the first half over the rectangle itself
    EXPECT_EQ(r, (TRect{10, 20, 50, 28})); EXPECT_EQ(b, (TRect{10, 28, 50, 60}));
}

// Cells count from 1, and i to j includes both; lo and hi are the expected first and last pixel
// along the divided axis.
struct CellCase {
    TRect r;
    uint16_t n, i, j;
    int16_t lo, hi;
};

void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.r << " cells " << c.i << " to " << c.j << " of " << c.n;
}

class CellTable : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellTable, ColumnsAndRowsAlike) {
    const auto& c = GetParam();
    TRect o;
    ColumnCell(c.r, o, c.n, c.i, c.j);
    EXPECT_EQ(o, (TRect{c.lo, c.r.y1, c.hi, c.r.y2}));
    // With x and y swapped, the same lo and hi serve for rows: {0, 5, 99, 9} becomes {5, 0, 9,
    // 99}.
    TRect t{c.r.y1, c.r.x1, c.r.y2, c.r.x2};  // the same along y
    RowCell(t, o, c.n, c.i, c.j);
    EXPECT_EQ(o, (TRect{t.x1, c.lo, t.x2, c.hi}));
}

// Cells 3 to 4 of ten on x 10..109 start at 10 + 2 * 10 = 30 and end at 10 + 4 * 10 = 50. A span
// up to the last cell ends on the rectangle's own edge, 99 and not 100.
INSTANTIATE_TEST_SUITE_P(Cells, CellTable,
                         ::testing::Values(CellCase{{0, 5, 99, 9}, 3, 2, 2, 33, 66},  // 100 pixels in three
                                           CellCase{{0, 5, 99, 9}, 3, 1, 3, 0, 99},
                                           CellCase{{10, 0, 109, 4}, 4, 1, 1, 10, 35},
                                           CellCase{{10, 0, 109, 4}, 10, 3, 4, 30, 50},
                                           CellCase{{0, 0, 9, 0}, 0, 1, 1, 0, 0}),  // no cells: no width
                         kit_test::named([](const CellCase& c) {
                             return std::to_string(c.i) + "to" + std::to_string(c.j) + "of" + std::to_string(c.n) +
                                    "_width" + std::to_string(c.r.x2 - c.r.x1 + 1);
                         }));

}  // namespace
