// adbars: a full-scale and an empty input, the supply behind its divider, and
// the screen of bars.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "gfxprogs_support.h"

int adbars_main(const platform::Args&);

using kit_test::TestMachine;
using lcdgfx_test::FwCall;

using gfxprogs_test::rect_at;

namespace {

// The pixels of bar n (1..10) for a value, and its fill on the first pass.
struct BarSeen {
    std::vector<int> cell;
    std::vector<std::vector<int>> fills;  // on the first pass, in its columns
};

std::vector<BarSeen> bars_after_a_pass(TestMachine& m) {
    lcdgfx_test::FwRecorder rec(m);
    auto r = gfxprogs_test::run_for(m, adbars_main, "{wait:100}q", 5);
    EXPECT_EQ(r.exit_code, 0) << r.stopped;
    std::vector<BarSeen> bars;
    auto sizes = rec.of(0x81, 0x1A);
    for (size_t i = 1; i < sizes.size() && bars.size() < 10; i++) bars.push_back({rect_at(sizes[i], 2), {}});
    bool looping = false;
    int reads = 0;
    for (auto& c : rec.calls) {
        if (c.code() == "81:20" && c.in[14] == 0x06) looping = true;  // the highlighted title: the loop follows
        if (!looping) continue;
        if (c.group == 0x87 && (c.fn == 0x0E || c.fn == 0x0D) && ++reads > 10) break;
        if (c.code() == "81:20")
            for (auto& b : bars)
                if (c.word(2) == b.cell[0] + 3) b.fills.push_back(rect_at(c, 2));
    }
    return bars;
}

// The rows of a bar for a value: boxed, so its bar is 2 rows less than its cell.
int rows_for(const BarSeen& b, double value, double min, double max) {
    int h = b.cell[3] - b.cell[1] + 1 - 2;
    return int(std::trunc((value - min) * h / (max - min) + 0.5));
}

// On an LCD 500 rows high a bar has about a row a unit of temperature.
TEST(Adbars, FullScaleZeroSupplyAndTemperature) {
    TestMachine m("QB20", {{"adc", "0,65535,32768,0,0,0,0,0,30000"}, {"lcd.height", "500"}, {"temp", "0.6V"}});
    auto bars = bars_after_a_pass(m);
    ASSERT_EQ(bars.size(), 10u);
    EXPECT_TRUE(bars[0].fills.empty());
    for (auto [bar, mv, min, max] : {std::tuple{1, 3750.0, 0.0, 4000.0}, std::tuple{2, 1875.0, 0.0, 4000.0},
                                     std::tuple{8, 5150.0, 4000.0, 6000.0},  // 3.75 x 30000 / 65535 x 3 V
                                     std::tuple{9, 227.0, 100.0, 600.0}}) {  // 0.6 V: 22.7 degrees
        ASSERT_EQ(bars[bar].fills.size(), 1u) << bar;
        auto f = bars[bar].fills[0];
        int bottom = bars[bar].cell[3] - 1;
        EXPECT_EQ(f, std::vector<int>({bars[bar].cell[0] + 3, bottom - rows_for(bars[bar], mv, min, max) + 1,
                                       bars[bar].cell[2] - 3, bottom}))
            << bar;
    }
}

TEST(Adbars, EightInputsSupplyAndTemperatureInATitledBox) {
    TestMachine m("QB20", {{"adc", "0,8000,16000,24000,32000,40000,50000,65535,30000"}});
    gfxprogs_test::LcdAtPass at_pass(m, 3);
    auto r = gfxprogs_test::run_for(m, adbars_main, "{wait:300}q", 5);
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    ASSERT_EQ(at_pass.screens.size(), 1u);
    lcdgfx_test::expect_golden(at_pass.screens[0], "adbars");
}

TEST(Adbars, ABarFollowsARampingInput) {
    TestMachine m("QB20", {{"adc.0", "ramp 0 65535 1s"}});
    lcdgfx_test::FwRecorder rec(m);
    auto r = gfxprogs_test::run_for(m, adbars_main, "{wait:1100}q", 5);
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    auto sizes = rec.of(0x81, 0x1A);
    ASSERT_GT(sizes.size(), 1u);
    int x1 = sizes[1].word(2) + 3, bottom = sizes[1].word(8) - 1;
    std::vector<int> tops;
    for (auto& c : rec.of(0x81, 0x20))
        if (c.word(2) == x1 && c.in[14] == 0) tops.push_back(c.word(4));
    ASSERT_GT(tops.size(), 20u);
    for (size_t i = 1; i < tops.size(); i++) EXPECT_LT(tops[i], tops[i - 1]);  // only ever growing
    // 3.75 V at the end: 3750 of 4000 mV
    int rows = sizes[1].word(8) - sizes[1].word(4) + 1 - 2;
    EXPECT_EQ(tops.back(), bottom - int(std::trunc(3750.0 * rows / 4000 + 0.5)) + 1);
}

TEST(Adbars, TheKeyPutsTheScreenBack) {
    TestMachine m("QB20", {{"adc", "1,2,3,4,5,6,7,8,9"}});
    auto r = gfxprogs_test::run_for(m, adbars_main, "{wait:200}q", 5);
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(lcdgfx_test::pixels(m), std::vector<uint8_t>(320 * 240, 0));
}

// Readings past the scales, held and ramped through them: every bar fill stays
// inside its bar's box (a supply over 6 V or a temperature over 60 C painted up
// into the captions, one under 10 C down below the box); a reading past the
// top shows a full bar, one past the bottom an empty one, and the screen is
// whole again when the key comes.
struct OffScale {
    const char* name;
    std::vector<std::pair<std::string, std::string>> set;
    int supply, temp;  // at the end: -1 empty, 1 full, 0 neither
};

class AdbarsOffScale : public ::testing::TestWithParam<OffScale> {};

TEST_P(AdbarsOffScale, BarsStayInTheirBoxes) {
    const auto& c = GetParam();
    auto set = c.set;
    set.push_back({"lcd.height", "240"});
    TestMachine m("QB20", set);
    lcdgfx_test::FwRecorder rec(m);
    auto r = gfxprogs_test::run_for(m, adbars_main, "{wait:1300}q", 5);
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    auto sizes = rec.of(0x81, 0x1A);
    ASSERT_GE(sizes.size(), 11u);
    std::vector<std::vector<int>> cells;
    for (size_t i = 1; i <= 10; i++) cells.push_back(rect_at(sizes[i], 2));
    bool looping = false;
    std::vector<std::vector<int>> last(10);
    std::set<int> above, below;  // the bars that painted past their boxes
    for (auto& f : rec.of(0x81, 0x20)) {
        if (f.in[14] == 0x06) looping = true;  // the highlighted title: the loop follows
        if (!looping || f.in[14] != 0) continue;
        auto got = rect_at(f, 2);
        int bar = -1;
        for (int b = 0; b < 10; b++)
            if (got[0] == cells[b][0] + 3 && got[2] == cells[b][2] - 3) bar = b;
        if (bar < 0) continue;  // the screen put back at the end
        if (got[1] < cells[bar][1] + 1) above.insert(bar + 1);
        if (got[3] > cells[bar][3] - 1) below.insert(bar + 1);
        if (f.far(10) == PatternPtr(0)) last[bar] = got;
    }
    EXPECT_EQ(above, std::set<int>{}) << "bars painted above their boxes";
    EXPECT_EQ(below, std::set<int>{}) << "bars painted below their boxes";
    // the last foreground fill of a full bar reaches its top; an empty one has none that
    // reaches its bottom after the first pass (it is cleared)
    auto top_reached = [&](int b) { return !last[b].empty() && last[b][1] == cells[b][1] + 1; };
    if (c.supply == 1) EXPECT_TRUE(top_reached(8));
    if (c.temp == 1) EXPECT_TRUE(top_reached(9));
    EXPECT_EQ(lcdgfx_test::pixels(m), std::vector<uint8_t>(320 * 240, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdbarsOffScale,
    ::testing::Values(OffScale{"high_supply_cold", {{"adc.8", "65535"}, {"temp", "3.75V"}}, 1, -1},
                      OffScale{"no_supply_hot", {{"adc.8", "0"}, {"temp", "0V"}}, -1, 1},
                      OffScale{"ramps_through", {{"adc.8", "ramp 0 65535 1s"}, {"temp", "ramp 0 65535 1s"}}, 1, -1},
                      OffScale{"ramps_back", {{"adc.8", "ramp 65535 0 1s"}, {"temp", "ramp 65535 0 1s"}}, -1, 1}),
    kit_test::named([](const OffScale& c) { return c.name; }));

}  // namespace
