// meterdemo: the text windows and their "Back to window" lines, the split of
// a small LCD, the meters a body has room for, and the first meter screen.
#include <gtest/gtest.h>

#include "gfxprogs_support.h"

int meterdemo_main(const platform::Args&);

using kit_test::TestMachine;
using lcdgfx_test::FwCall;
using lcdgfx_test::firmware;

using gfxprogs_test::rect_at;

namespace {

// A key for each meter screen, 300 ms apart.
std::string screen_keys(int screens) {
    std::string k = gfxprogs_test::WINDOW_KEYS;
    for (int i = 0; i < screens; i++) k += "{wait:300}x";
    return k;
}

TEST(Meterdemo, EachBackToWindowLineIsPrintedInTheWindowUncovered) {
    TestMachine m("QB20");
    lcdgfx_test::FwRecorder rec(m);
    std::vector<std::pair<std::string, int>> printed;  // the last such line, and the window's x, at each restore
    rec.after = [&](const FwCall& c) {
        if (c.code() != "81:1C") return;
        const std::string& t = firmware(m).console().transcript();
        size_t at = t.rfind("Back to window");
        printed.push_back({at == std::string::npos ? "" : t.substr(at, 16), firmware(m).console().x});
    };
    auto r = gfxprogs_test::run_for(m, meterdemo_main, gfxprogs_test::WINDOW_KEYS, 5);
    EXPECT_EQ(r.exit_code, 124);  // in the first meter screen, which waits for a key
    ASSERT_GE(printed.size(), 4u);
    // windows 1, 2, 3 have their text 4, 2 and 4 pixels inside frames 20 pixels apart
    EXPECT_EQ(printed[1], (std::pair<std::string, int>{"Back to window 3", 44}));
    EXPECT_EQ(printed[2], (std::pair<std::string, int>{"Back to window 2", 22}));
    EXPECT_EQ(printed[3], (std::pair<std::string, int>{"Back to window 1", 4}));
    std::string t = firmware(m).console().transcript();
    EXPECT_NE(t.find("This is window 1\r\nThis is window 1\r\nThis is window 1\r\nThis is window 1\r\nThis is window 1\r\n"
                     "Graphic BIOS rev is 5\r\n"),
              std::string::npos)
        << t;
}

TEST(Meterdemo, OnASmallLcdTheMetersTakeRowsToFortyEightAndTheWindowFromFiftyThree) {
    TestMachine m("QB10");
    lcdgfx_test::FwRecorder rec(m);
    auto r = gfxprogs_test::run_for(m, meterdemo_main, screen_keys(4), 10);
    ASSERT_EQ(r.exit_code, 0) << r.stopped << r.out;
    std::vector<std::vector<int>> saved;
    for (auto& c : rec.of(0x81, 0x1A)) saved.push_back(rect_at(c, 2));
    auto has = [&](std::vector<int> v) { return std::find(saved.begin(), saved.end(), v) != saved.end(); };
    EXPECT_TRUE(has({0, 53, 127, 63}));
    EXPECT_TRUE(has({0, 0, 127, 48}));
    // upward kinds: a body 128 wide holds five 22-pixel columns, three meters; the
    // across kinds' body is 31 rows high, no room for any
    std::string t = firmware(m).console().transcript();
    for (const char* line : {"3 Vertical bar graphs", "0 Horizontal edge meters", "0 Horizontal bar graphs",
                             "3 Vertical edge meters"})
        EXPECT_NE(t.find(line), std::string::npos) << line;
    // every window and box gave its screen back
    EXPECT_EQ(lcdgfx_test::pixels(m), std::vector<uint8_t>(128 * 64, 0));
}

// The screens after 50 passes of their loops.
struct ScreenCase {
    const char* model;
    int screen;  // 1..4
    const char* line;
    const char* golden;
};

class MeterScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(MeterScreens, AfterFiftyPasses) {
    const auto& c = GetParam();
    TestMachine m(c.model);
    gfxprogs_test::LcdAtPass at_pass(m, 50);
    auto r = gfxprogs_test::run_for(m, meterdemo_main, screen_keys(c.screen), 10);
    ASSERT_EQ(r.exit_code, c.screen == 4 ? 0 : 124) << r.stopped;
    EXPECT_NE(firmware(m).console().transcript().find(c.line), std::string::npos);
    ASSERT_EQ(at_pass.screens.size(), size_t(c.screen));
    lcdgfx_test::expect_golden(at_pass.screens.back(), c.golden);
}

INSTANTIATE_TEST_SUITE_P(Screens, MeterScreens,
                         ::testing::Values(ScreenCase{"QB20", 1, "12 Vertical bar graphs", "meterdemo_bars_up"},
                                           ScreenCase{"3T50", 2, "1 Horizontal edge meters", "meterdemo_edges_across"},
                                           ScreenCase{"QB10", 4, "3 Vertical edge meters", "meterdemo_edges_up"}),
                         kit_test::named([](const ScreenCase& c) { return c.golden; }));

}  // namespace
