/*
 * Runs patterndemo_main on a simulated card and checks what it leaves behind: LCD pixels, console
 * window, stored fill pattern, route and exit code. The program fills the window it finds and only
 * then moves it to 5, 6 with size 115 by 50, so a test sets its starting window before the run.
 * The failure cases inject one firmware fault each and show from the screen whether the fill had
 * already happened.
 */
#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/card/card_firmware.h"

int patterndemo_main(const platform::Args&);

using kit_test::TestMachine;

namespace {

const uint8_t PATTERN[8] = {0xEF, 0xDF, 0xBF, 0x7F, 0xBE, 0xDD, 0xEB, 0xF7};

TEST(Patterndemo, FillsTheOldWindowThenMovesIt) {
    TestMachine m;
    auto& c = m->device<platform::CardFirmware>()->console();
    c.set_window(10, 8, 40, 24);
    auto r = m.run(patterndemo_main, {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++) {
            bool in = x >= 10 && x < 50 && y >= 8 && y < 32;
            // The pattern is aligned to the screen, not to the window: the leftmost pixel takes
            // bit 7, so x = 11, y = 8 tests 0xEF & 0x10, which is clear.
            bool bit = PATTERN[y % 8] & (0x80 >> (x % 8));
            ASSERT_EQ(m->device<platform::Lcd>()->at(x, y), in && bit ? 3 : 0) << x << "," << y;
        }
    EXPECT_EQ(c.x, 5);
    EXPECT_EQ(c.y, 6);
    EXPECT_EQ(c.w, 115);
    EXPECT_EQ(c.h, 50);
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, 2);
    for (int i = 0; i < 8; i++) EXPECT_EQ(m->device<platform::CardFirmware>()->fill_pattern[i], PATTERN[i]);
}

TEST(Patterndemo, TheWholeScreenWindow) {
    TestMachine m;
    ASSERT_EQ(m.run(patterndemo_main, {}).exit_code, 0);
    EXPECT_EQ(m->device<platform::Lcd>()->at(0, 0), 3);    // EF: leftmost bit set
    EXPECT_EQ(m->device<platform::Lcd>()->at(3, 0), 0);    // ... and its fourth clear
    EXPECT_EQ(m->device<platform::Lcd>()->at(127, 63), 3); // F7 row 7: last bit set
    auto& c = m->device<platform::CardFirmware>()->console();
    EXPECT_EQ(c.w, 115);
    // the window lasts into the next program
    platform::State s;
    m->save(s);
    TestMachine n;
    n->load(s);
    EXPECT_EQ(n->device<platform::CardFirmware>()->console().x, 5);
    EXPECT_EQ(n->device<platform::CardFirmware>()->console().h, 50);
}

struct Failure {
    std::string fault, err;
    bool filled;
};
class PatterndemoFailures : public ::testing::TestWithParam<Failure> {};

TEST_P(PatterndemoFailures, RouteBackAndExitOne) {
    TestMachine m;
    m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse(GetParam().fault);
    auto r = m.run(patterndemo_main, {});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, 0);
    // Only the 81:03 fault comes after the fill, so only that case finds pixel 0, 0 lit.
    EXPECT_EQ(m->device<platform::Lcd>()->at(0, 0) != 0, GetParam().filled);
    // Skips the newline and bell, then looks for 12 characters, such as "Unable to se", enough to
    // tell the three messages apart.
    EXPECT_NE(m->video().screen_text().find(GetParam().err.substr(2, 12)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, PatterndemoFailures,
                         ::testing::Values(Failure{"fail=81:09", "\n\aUnable to set display pattern.\n", false},
                                           Failure{"fail=81:02", "\n\aCan't get current TTY information.\n", false},
                                           Failure{"fail=81:03", "\n\aCan't set new TTY information.\n", true}),
                         kit_test::named([](const Failure& f) { return f.fault; }));

// A failing 81:0A changes neither the exit code nor the later window move.
TEST(Patterndemo, AFillThatFailsIsNotTested) {
    TestMachine m;
    m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse("fail=81:0A");
    auto r = m.run(patterndemo_main, {});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(m->device<platform::CardFirmware>()->console().w, 115);
}

}  // namespace
