// Bar graphs, edge meters and titled boxes: the scale, the strips a bar
// repaints, ticks, the pointer's moves, captions, markers, and the tick loop
// of a range that reaches the top of the 16-bit numbers.
#include <gtest/gtest.h>

#include "lcdgfx/meters.h"
#include "lcdgfx_support.h"
#include "platform/dos.h"

using kit_test::TestMachine;
using lcdgfx_test::FwCall;
using lcdgfx_test::FwRecorder;
using lcdgfx_test::calls_of;
using lcdgfx_test::run;
using platform::FarPtr;

namespace {

std::vector<int> rect_of(const TRect& r) { return {r.x1, r.y1, r.x2, r.y2}; }

std::vector<FwCall> only(const std::vector<FwCall>& calls, const std::string& code) {
    std::vector<FwCall> v;
    for (auto& c : calls)
        if (c.code() == code) v.push_back(c);
    return v;
}

std::string chars_of(const std::vector<FwCall>& calls) {
    std::string s;
    for (auto& c : only(calls, "81:19")) s += char(c.in[6]);
    return s;
}

struct BarCase {
    int16_t value;
    uint16_t len;
};

// Range 0..128 over a 64-pixel bar: half a pixel a unit, rounded.
TEST(BarGraphs, HalfAPixelAUnitOnSixtyFourPixels) {
    for (auto c : {BarCase{3, 2}, BarCase{1, 1}, BarCase{0, 0}}) {
        int16_t value = c.value;  // plain locals: clang 14 captures no structured binding
        uint16_t len = c.len;
        TestMachine m;
        std::vector<int> bar;
        uint16_t got = 0;
        auto calls = calls_of(m, [&] {
            PBargrph b = NewBarAcross({10, 20, 73, 30}, 0, 128, 0, false);
            SetBarAcross(b, value);
            got = platform::peekw(b + bargrph::LEN);
            bar = rect_of(PeekRect(b + bargrph::BAR));
        });
        EXPECT_EQ(got, len) << value;
        auto fills = only(calls, "81:20");
        // the background of the new bar, then the bar's columns when it grew
        ASSERT_EQ(fills.size(), len ? 2u : 1u) << value;
        if (len) {
            EXPECT_EQ(fills[1].rect(2), std::vector<int>({10, 20, 10 + len - 1, 30})) << value;
        }
        EXPECT_EQ(bar, std::vector<int>({10, 20, 10 + (len ? len - 1 : 0), 30})) << value;
    }
}

TEST(BarGraphs, TheSameValueDrawsNothingAndLoweringRepaintsTheFreedStrip) {
    TestMachine m;
    FarPtr bg, fg;
    auto calls = calls_of(m, [&] {
        PBargrph b = NewBarUp({10, 5, 20, 54}, 0, 50, 0, false);  // a pixel a unit
        SetBarUp(b, 30);
        SetBarUp(b, 30);
        SetBarUp(b, 12);
        SetBarUp(b, 20);
        bg = BgPattern, fg = FgPattern;
    });
    auto fills = only(calls, "81:20");
    ASSERT_EQ(fills.size(), 4u);  // background, up to 30, down to 12, up to 20
    EXPECT_EQ(fills[1].rect(2), std::vector<int>({10, 25, 20, 54}));
    EXPECT_EQ(fills[1].far(10), fg);
    EXPECT_EQ(fills[2].rect(2), std::vector<int>({10, 25, 20, 42}));  // only rows 30..13 freed
    EXPECT_EQ(fills[2].far(10), bg);
    EXPECT_EQ(fills[3].rect(2), std::vector<int>({10, 35, 20, 42}));
    EXPECT_EQ(fills[3].far(10), fg);
}

TEST(BarGraphs, ABoxedAcrossBarWithTicksKeepsThreeRowsAtTopAndBottom) {
    TestMachine m;
    std::vector<int> bar;
    auto calls = calls_of(m, [&] {
        PBargrph b = NewBarAcross({0, 10, 100, 30}, 0, 10, 5, true);
        bar = rect_of(PeekRect(b + bargrph::BAR));
    });
    EXPECT_EQ(bar, std::vector<int>({1, 13, 1, 27}));
    auto lines = only(calls, "81:0C");
    ASSERT_EQ(lines.size(), 4u + 3 * 4);  // the box, then ticks at 0, 5 and 10, two pixels wide
    // scale 99 / 10: the tick of 5 at 0 + trunc(49.5 + 0.5) = 50, above and below the bar
    EXPECT_EQ(lines[8].rect(2), std::vector<int>({50, 10, 50, 12}));
    EXPECT_EQ(lines[9].rect(2), std::vector<int>({50, 30, 50, 28}));
    EXPECT_EQ(lines[10].rect(2), std::vector<int>({51, 10, 51, 12}));
}

TEST(BarGraphs, SetBarGraphChecksAndPicksTheDirection) {
    TestMachine m;
    std::string popup;
    FwRecorder rec(m);
    auto r = run(
        m,
        [&] {
            GfxInit();
            PBargrph up = NewBarUp({10, 5, 20, 54}, 0, 50, 0, false);
            PBargrph across = NewBarAcross({30, 5, 79, 20}, 0, 50, 0, false);
            SetBarGraph(up, 10);
            SetBarGraph(across, 10);
            EXPECT_EQ(PeekRect(up + bargrph::BAR).y1, 45);
            EXPECT_EQ(PeekRect(across + bargrph::BAR).x2, 39);
            FarPtr never = GetMem(bargrph::BYTES);
            platform::pokew(never, 0);
            rec.clear();
            SetBarGraph(never, 10);
            BarLabel(never, 1, "x");
            popup = chars_of(rec.calls);
        },
        "{wait:50}a{wait:50}b");
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(popup, "Bargrph:No-initBargrph:No-init");
}

// An edge meter moves its pointer by drawing it twice in the self-inverting mode.
struct EdgeKind {
    const char* name;
    bool across;
};

class EdgeMeters : public ::testing::TestWithParam<EdgeKind> {};

TEST_P(EdgeMeters, BackToMinLeavesTheScreenAsItWas) {
    bool across = GetParam().across;
    TestMachine m("QB20");
    std::vector<uint8_t> at_min;
    auto calls = calls_of(m, [&] {
        FillRect(ScreenRect, PatternPtr(5), 0, 3);  // the screen the pointer window reaches into
        PEdgemet e = across ? NewEdgeAcross({40, 40, 240, 80}, 0, 1000, 100) : NewEdgeUp({40, 40, 80, 200}, 0, 1000, 100);
        at_min = lcdgfx_test::pixels(m);
        auto set = [&](int16_t v) { across ? SetEdgeAcross(e, v) : SetEdgeUp(e, v); };
        set(1000);
        set(1000);  // nothing
        set(0);
        set(0);  // nothing
        EXPECT_EQ(lcdgfx_test::pixels(m), at_min);
    });
    // after the meter: two bitmap copies a move, two moves
    size_t first = 0;
    while (first < calls.size() && calls[first].code() != "81:0D") first++;
    auto blits = only(std::vector<FwCall>(calls.begin() + long(first), calls.end()), "81:0D");
    ASSERT_EQ(blits.size(), 5u);  // the first pointer, then two moves
    for (auto& b : blits) EXPECT_EQ(b.in[26], MODE_TOGGLE);
    EXPECT_EQ(blits[0].rect(16).at(0), blits[4].rect(16).at(0));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EdgeMeters, ::testing::Values(EdgeKind{"up", false}, EdgeKind{"across", true}),
                         kit_test::named([](const EdgeKind& k) { return k.name; }));

TEST(EdgeMeters, ThePointerSitsOnTheTickOfItsValue) {
    TestMachine m("QB20");
    std::vector<int> window_min, window_500;
    TRect box;
    calls_of(m, [&] {
        PEdgemet e = NewEdgeUp({40, 40, 80, 200}, 0, 1000, 100);
        window_min = rect_of(PeekRect(e + edgemet::WINDOW));
        box = PeekRect(e + (edgemet::SCALE + tscale::BOX));
        SetEdgeUp(e, 500);
        window_500 = rect_of(PeekRect(e + edgemet::WINDOW));
    });
    // width 41: a split at 20; the box (61, 60, 80, 200), 140 pixels over 1000
    EXPECT_EQ(rect_of(box), std::vector<int>({61, 60, 80, 200}));
    // the pointer area 21 wide: the window 43 rows, from 21 - 1 above the box's bottom (the apex row)
    EXPECT_EQ(window_min, std::vector<int>({40, 180, 60, 222}));
    // pos(500) = 70: y = 200 - 70 + 1, the window y - 21 .. y + 21, the apex on row y - 1 = 130
    EXPECT_EQ(window_500, std::vector<int>({40, 110, 60, 152}));
}

TEST(Labels, EdgeLabelOfMinAndBarLabelOfTheFifthTick) {
    TestMachine m("QB20");
    std::vector<FwCall> edge, bar;
    FwRecorder rec(m);
    auto r = run(m, [&] {
        GfxInit();
        PEdgemet e = NewEdgeUp({40, 40, 80, 200}, 0, 1000, 100);
        PBargrph b = NewBarUp({150, 20, 170, 219}, 4000, 6000, 200, true);
        rec.clear();
        EdgeLabel(e, 0, "0V");
        edge = rec.calls;
        rec.clear();
        BarLabel(b, 5, "5.0V");
        bar = rec.calls;
    });
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    ASSERT_EQ(edge.size(), 2u);
    // the box's bottom line is row 200, its right edge column 80; font 0 is 6 x 8
    EXPECT_EQ(edge[0].word(2), 82);
    EXPECT_EQ(edge[0].word(4), 200 - 4 + 1);
    EXPECT_EQ(edge[1].word(2), 88);
    // 200 rows of bar less 2 for the box over 2000: tick 5 (5000) at trunc(1000 x 0.099 + 0.5) = 99
    ASSERT_EQ(bar.size(), 4u);
    EXPECT_EQ(bar[0].word(2), 172);
    EXPECT_EQ(bar[0].word(4), 219 - 99 - 4 + 1);
    EXPECT_EQ(chars_of(bar), "5.0V");
}

TEST(EdgeMeters, SettingADisposedOrNeverMadeMeterShowsTheVertmetPopUp) {
    TestMachine m;
    FwRecorder rec(m);
    std::vector<uint8_t> before, after;
    auto r = run(
        m,
        [&] {
            GfxInit();
            PTitldBx t = NewTitledBox(ScreenRect, "Box", 0, 1);
            TRect body;
            GetBody(t, body);
            PEdgemet e = NewEdgeUp(body, 0, 10, 1);
            MarkDead(e);  // as the box's owner leaves it when it goes
            FarPtr never = GetMem(edgemet::BYTES);
            platform::pokew(never, 0x1234);
            before = lcdgfx_test::pixels(m);
            rec.clear();
            SetEdgeUp(e, 5);
            SetEdgeAcross(never, 5);
            EdgeLabel(never, 0, "x");
            after = lcdgfx_test::pixels(m);
        },
        "{wait:50}a{wait:50}b{wait:50}c");
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(chars_of(rec.calls), "Vertmet:No-initVertmet:No-initEdgemet:No-init");
    EXPECT_EQ(after, before);
}

TEST(EdgeMeters, InitAloneLeavesNoMarkers) {
    TestMachine m;
    bool alive_init = true, alive_new = false;
    calls_of(m, [&] {
        FarPtr rec = GetMem(edgemet::BYTES);
        platform::pokew(rec, 0);
        InitEdgeAcross(rec, {0, 0, 100, 20}, 0, 10, 0);
        alive_init = Initialised(rec);
        alive_new = Initialised(NewEdgeAcross({0, 30, 100, 50}, 0, 10, 0));
    });
    EXPECT_FALSE(alive_init);
    EXPECT_TRUE(alive_new);
}

// A 16-bit counter would run 32000, 32500, then wrap below min and never pass
// max; the ticks end after the last one within the range.
struct TickCase {
    const char* name;
    int16_t min, max, step;
    size_t ticks;
};

class TickLoop : public ::testing::TestWithParam<TickCase> {};

TEST_P(TickLoop, EndsForEveryRange) {
    const auto& c = GetParam();
    TestMachine m;
    auto calls = calls_of(m, [&] { NewEdgeUp({10, 0, 30, 63}, c.min, c.max, c.step); });
    EXPECT_EQ(only(calls, "81:0C").size(), 4 + c.ticks);
}

INSTANTIATE_TEST_SUITE_P(Ranges, TickLoop,
                         ::testing::Values(TickCase{"top_of_16_bits", 32000, 32767, 500, 2},
                                           TickCase{"to_32767_by_1", 32760, 32767, 1, 8},
                                           TickCase{"bottom_to_top", -32768, 32767, 16384, 4},
                                           TickCase{"step_below_0", 0, 100, -10, 1},
                                           TickCase{"plain", 0, 1000, 100, 11}),
                         kit_test::named([](const TickCase& c) { return c.name; }));

TEST(TitledBoxes, StripsOnEachSideAndTheirCaptions) {
    struct SideCase {
        uint8_t side, align;
        std::vector<int> strip, body;
        std::string drawn;
    };
    // font 0, 6 x 8, on a box (10, 10, 109, 59)
    for (const auto& c : {SideCase{0, 1, {10, 10, 109, 20}, {10, 20, 109, 59}, "Hi"},
                          SideCase{1, 0, {10, 49, 109, 59}, {10, 10, 109, 49}, "Hi"},
                          SideCase{3, 3, {10, 10, 18, 59}, {18, 10, 109, 59}, "Hi"},
                          SideCase{2, 1, {101, 10, 109, 59}, {10, 10, 101, 59}, "Hi"},
                          SideCase{0, 3, {10, 10, 109, 20}, {10, 20, 109, 59}, ""},
                          SideCase{7, 1, {0, 0, 0, 0}, {0, 0, 0, 0}, ""}}) {
        TestMachine m;
        TRect strip, body;
        auto calls = calls_of(m, [&] {
            PTitldBx t = NewTitledBox({10, 10, 109, 59}, "Hi", c.side, c.align);
            strip = PeekRect(t + titldbx::TITLE_BOX);
            GetBody(t, body);
        });
        EXPECT_EQ(rect_of(strip), c.strip) << int(c.side);
        EXPECT_EQ(rect_of(body), c.body) << int(c.side);
        EXPECT_EQ(chars_of(calls), c.drawn) << int(c.side);
        EXPECT_EQ(only(calls, "81:0C").size(), c.side < 4 ? 8u : 0u);
    }
}

TEST(TitledBoxes, HighlightTwiceAndDisposeGiveTheScreenBack) {
    TestMachine m;
    FwRecorder rec(m);
    std::vector<uint8_t> before, drawn, once, twice, after;
    std::string popups;
    auto r = run(
        m,
        [&] {
            GfxInit();
            FillRect(ScreenRect, PatternPtr(6), 0, 3);
            before = lcdgfx_test::pixels(m);
            PTitldBx t = NewTitledBox({4, 4, 100, 50}, "Title", 0, 1);
            NewBarUp({10, 20, 20, 45}, 0, 10, 1, true);
            drawn = lcdgfx_test::pixels(m);
            HighlightTitle(t);
            once = lcdgfx_test::pixels(m);
            HighlightTitle(t);
            twice = lcdgfx_test::pixels(m);
            DisposeTitledBox(t);
            after = lcdgfx_test::pixels(m);
            rec.clear();
            HighlightTitle(t);  // silently nothing
            TRect body{1, 2, 3, 4};
            GetBody(t, body);
            EXPECT_EQ(body, (TRect{1, 2, 3, 4}));
            DisposeTitledBox(t);
            popups = chars_of(rec.calls);
        },
        "{wait:50}a{wait:50}b");
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_NE(once, drawn);
    EXPECT_EQ(twice, drawn);
    EXPECT_EQ(after, before);
    EXPECT_EQ(popups, "TitldBx:No-initTitldBx:No-init");
}

// The error leaves the card as GfxDone would: the route and console selection it found.
TEST(Meters, ARangeOfNoWidthIsTheRunTimesDivisionError) {
    TestMachine m;
    auto& fw = lcdgfx_test::firmware(m);
    fw.console_sel[0] = 1, fw.console_sel[1] = 0xFF;
    auto r = run(m, [] {
        GfxInit();
        SelectLcdConsole();
        NewBarUp({0, 0, 10, 10}, 5, 5, 0, false);
    });
    EXPECT_EQ(r.exit_code, 200);
    EXPECT_EQ(r.out, "Runtime error 200: division by zero\n");
    EXPECT_NE(fw.console().transcript().find("Runtime error 200: division by zero"), std::string::npos);
    EXPECT_EQ(fw.route, 0);
    EXPECT_EQ(fw.console_sel[0], 1);
    EXPECT_EQ(fw.console_sel[1], 0xFF);
}

// The error comes when the scale is worked out: a bar graph's background and
// box, an edge meter's background, are drawn; nothing after them.
TEST(Meters, ADivisionErrorComesAfterTheBackground) {
    for (bool edge : {false, true}) {
        TestMachine m;
        FwRecorder rec(m);
        auto r = run(m, [edge] {
            GfxInit();
            if (edge) NewEdgeUp({0, 0, 40, 60}, 7, 7, 1);
            else NewBarUp({0, 0, 10, 60}, 5, 5, 0, true);
        });
        ASSERT_EQ(r.exit_code, 200);
        std::vector<std::string> drawn;
        bool started = false;
        for (auto& c : rec.calls) {
            if (c.code() == "81:1B") started = true;  // the screen under it saved
            else if (started && (c.code() == "81:20" || c.code() == "81:0C" || c.code() == "81:0D")) drawn.push_back(c.code());
        }
        std::vector<std::string> want{"81:20"};
        if (!edge) want.insert(want.end(), 4, "81:0C");
        EXPECT_EQ(drawn, want) << (edge ? "edge meter" : "bar graph");
    }
}

TEST(Meters, ThePointerBitmaps) {
    TestMachine m;
    std::vector<uint8_t> right(4 * 63), down(8 * 31);
    calls_of(m, [&] {
        platform::read_mem(PointerRight(), right.data(), right.size());
        platform::read_mem(PointerDown(), down.data(), down.size());
    });
    auto bit = [](const std::vector<uint8_t>& b, int row_bytes, int x, int y) {
        return (b[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
    };
    for (int y = 0; y < 63; y++) {
        int set = 0;
        for (int x = 0; x < 32; x++) set += bit(right, 4, x, y);
        EXPECT_EQ(set, std::min(y, 62 - y) + 1) << y;
        EXPECT_TRUE(bit(right, 4, 0, y));
    }
    for (int y = 0; y < 31; y++)
        for (int x = 0; x < 64; x++) EXPECT_EQ(bit(down, 8, x, y), x >= y + 2 && x <= 62 - y) << x << "," << y;
}

}  // namespace
