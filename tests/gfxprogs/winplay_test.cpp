// winplay and blinkwin: their steps with scripted keys, the screens at the
// keys, and what they leave behind.
#include <gtest/gtest.h>

#include "gfxprogs_support.h"

int winplay_main(const platform::Args&);
int blinkwin_main(const platform::Args&);

using kit_test::TestMachine;
using lcdgfx_test::firmware;

namespace {

// patterns, picture, scrolled, restored, circling, a line, the query, close, end
const std::string WINPLAY_KEYS =
    "{wait:100}a{wait:100}b{wait:3000}c{wait:100}d{wait:1000}e{wait:100}hello{enter}{wait:100}y{enter}"
    "{wait:300}f{wait:100}g";

TEST(Winplay, RunsItsStepsWithTheKeys) {
    TestMachine m("QB20");
    gfxprogs_test::LcdAtKeys at_keys(m);
    auto r = gfxprogs_test::run_for(m, winplay_main, WINPLAY_KEYS, 30);
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    std::string t = firmware(m).console().transcript();
    // the area saved under the scrolling window, (10, 10, 309, 229): 12 + 3 x 38 x 220 bytes
    EXPECT_NE(t.find("window took 25092 bytes\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Type something> hello\r\nYou typed: hello\r\n"), std::string::npos);
    EXPECT_NE(t.find("Pop up query? y"), std::string::npos);
    EXPECT_NE(t.find("Press any key to close window "), std::string::npos);
    size_t lines = 0;
    for (size_t at = 0; (at = t.find("TTY input and output focus", at)) != std::string::npos; at++) lines++;
    EXPECT_EQ(lines, 7u);
    ASSERT_GE(at_keys.shots.size(), 5u);
    lcdgfx_test::expect_golden(at_keys.shots[0], "winplay_patterns");
    lcdgfx_test::expect_golden(at_keys.shots[2], "winplay_scrolled");
    // the scrolling window gave back the picture over the patterns
    EXPECT_EQ(at_keys.shots[3].pixels(), at_keys.shots[1].pixels());
    EXPECT_EQ(firmware(m).route, 0);  // the route found at start
}

TEST(Blinkwin, KeyBoxesPlanesAndTheWholeScreenAtTheEnd) {
    TestMachine m("QB10");
    firmware(m).route = 2;  // blinkwin's text goes where the console goes: the LCD, as after vroute 2
    gfxprogs_test::LcdAtKeys at_keys(m);
    auto r = gfxprogs_test::run_for(m, blinkwin_main, "{wait:300}a{wait:300}b{wait:2000}c{wait:300}d{wait:800}e", 30);
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    ASSERT_EQ(at_keys.shots.size(), 5u);  // one a key box
    lcdgfx_test::expect_golden(at_keys.shots[2], "blinkwin_planes");
    lcdgfx_test::expect_golden(at_keys.shots[4], "blinkwin_exit");
    auto& con = firmware(m).console();
    EXPECT_EQ(std::vector<int>({con.x, con.y, con.w, con.h}), std::vector<int>({0, 0, 128, 64}));
    std::string t = con.transcript();
    EXPECT_NE(t.find("Press a key"), std::string::npos);
    EXPECT_NE(t.find("Blinking Graphics"), std::string::npos);
    EXPECT_NE(t.find("Press key to exit"), std::string::npos);
}

}  // namespace
