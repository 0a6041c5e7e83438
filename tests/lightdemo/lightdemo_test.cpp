/*
 * Checks that lightdemo_main reports the contrast, backlight and timeout of the LCD, changes them
 * in a fixed order and puts contrast and backlight back, while the timeout stays one minute
 * longer. The tests choose starting values on the simulated LCD, note each set call with its tick
 * count on its way to the firmware, and compare the notes and the values left at the end. Further
 * cases make one firmware call fail and check that the program stops there with the right message.
 */
#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/dos.h"
#include "platform/card/card_firmware.h"

int lightdemo_main(const platform::Args&);

using kit_test::TestMachine;
using platform::FarPtr;

namespace {

// Every display-group set call with the tick count when it was made.
struct SetCall {
    uint8_t function;
    uint16_t value;
    uint32_t tick;
};

std::vector<SetCall> record_sets(TestMachine& m, std::vector<SetCall>& calls) {
    m->trace().enable(false);  // four seconds of tick polling need no bus trace
    FarPtr orig = m->vector(0x10);
    platform::Machine* mp = m.m.get();
    m->define_code({0x0800, 0}, [mp, orig, &calls](platform::Regs& r) {
        uint32_t b = FarPtr{r.cx, r.bx}.linear();
        uint8_t fn = mp->memory().read(b);
        // Keeps the set functions only: 0x11 is contrast, 0x13 backlight and 0x15 timeout; each
        // read function is the number just below. The tick is taken before the call is passed on.
        if (r.ah() == 0x80 && (fn == 0x11 || fn == 0x13 || fn == 0x15))
            calls.push_back({fn, mp->memory().read16(b + 2), mp->tick_count()});
        mp->call_code(orig, r);
    });
    m->set_vector(0x10, {0x0800, 0});
    return calls;
}

TEST(Lightdemo, ReportsDimsRestoresAndLengthensTheTimeout) {
    TestMachine m;
    auto& lcd = *m->device<platform::Lcd>();
    lcd.contrast = 160, lcd.backlight = 100, lcd.timeout_minutes = 5;
    std::vector<SetCall> calls;
    record_sets(m, calls);
    uint32_t t0 = m->tick_count();
    auto r = m.run(lightdemo_main, {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "\nCurrent contrast:            160"
              "\nCurrent backlight intensity: 100"
              "\nCurrent display timeout:     5 minute(s)\n"
              "\nBacklight timeout set to 6."
              "\nSetting backlight intensity to 50..."
              "\nRestoring backlight intensity to 100..."
              "\nSetting display contrast to 157..."
              "\nRestoring display contrast to 160..."
              "\n\nThat's all, folks.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lcd.contrast, 160);
    EXPECT_EQ(lcd.backlight, 100);
    EXPECT_EQ(lcd.timeout_minutes, 6);
    ASSERT_EQ(calls.size(), 5u);
    uint8_t fns[] = {0x15, 0x13, 0x13, 0x11, 0x11};
    uint16_t vals[] = {6, 50, 100, 157, 160};
    for (int i = 0; i < 5; i++) { EXPECT_EQ(calls[i].function, fns[i]); EXPECT_EQ(calls[i].value, vals[i]); }
    // 73 ticks after each of the four brightness and contrast settings
    for (int i = 1; i < 4; i++) {
        uint32_t gap = calls[i + 1].tick - calls[i].tick;
        EXPECT_GE(gap, 73u);
        EXPECT_LE(gap, 74u);
    }
    // The gaps above cover only three of the four waits. The fourth, after the contrast is
    // restored, has no set call behind it and shows only in this total of 292 to 295 ticks.
    uint32_t total = m->tick_count() - t0;
    EXPECT_GE(total, 4u * 73);
    EXPECT_LE(total, 4u * 73 + 3);
    EXPECT_NE(m->device<platform::CardFirmware>()->console().transcript().find("That's all, folks."), std::string::npos);
}

struct Values {
    uint16_t contrast, backlight;
    uint8_t timeout;
    // In whole numbers, lowered is contrast - contrast / 50 and dimmed is backlight / 2: 65535 -
    // 1310 = 64225, and 7 / 2 = 3.
    uint16_t lowered, dimmed;
    uint8_t new_timeout;
};
class LightdemoValues : public ::testing::TestWithParam<Values> {};

TEST_P(LightdemoValues, Arithmetic) {
    const auto& v = GetParam();
    TestMachine m;
    auto& lcd = *m->device<platform::Lcd>();
    lcd.contrast = v.contrast, lcd.backlight = v.backlight, lcd.timeout_minutes = v.timeout;
    std::vector<SetCall> calls;
    record_sets(m, calls);
    auto r = m.run(lightdemo_main, {});
    ASSERT_EQ(r.exit_code, 0);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].value, v.new_timeout);
    EXPECT_EQ(calls[1].value, v.dimmed);
    // Call 4 puts the contrast back; it is checked below through the value left on the LCD.
    EXPECT_EQ(calls[3].value, v.lowered);
    EXPECT_EQ(lcd.timeout_minutes, v.new_timeout);
    EXPECT_EQ(lcd.contrast, v.contrast);
}

INSTANTIATE_TEST_SUITE_P(Table, LightdemoValues,
                         ::testing::Values(Values{160, 100, 255, 157, 50, 0},  // 255 minutes wrap to 0
                                           Values{49, 1, 0, 49, 0, 1},         // below 50: lowered by 0
                                           Values{50, 7, 9, 49, 3, 10},
                                           Values{65535, 65535, 254, 64225, 32767, 255}),
                         kit_test::named([](const Values& v) {
                             return dos::format("contrast %u backlight %u timeout %u", v.contrast, v.backlight, v.timeout);
                         }));

struct Failure {
    // The output must end with out_ends; an empty one matches any output.
    std::string fault, err, out_ends;
};
class LightdemoFailures : public ::testing::TestWithParam<Failure> {};

TEST_P(LightdemoFailures, EachEndsAtOnceWithoutRoutingBack) {
    TestMachine m;
    m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse(GetParam().fault);
    auto r = m.run(lightdemo_main, {});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, 2);
    const std::string& tail = GetParam().out_ends;
    // The lengths are compared first, because with a shorter output the subtraction would wrap
    // round and compare would throw.
    EXPECT_TRUE(r.out.size() >= tail.size() && r.out.compare(r.out.size() - tail.size(), tail.size(), tail) == 0)
        << r.out;
}

// The endings show when each line is printed. The backlight and contrast announcements come before
// their calls, so they appear even when the call fails; the timeout line comes only after success,
// so a failure there leaves "minute(s)" as the end.
INSTANTIATE_TEST_SUITE_P(
    Table, LightdemoFailures,
    ::testing::Values(Failure{"fail=80:10", "\n\aCan't read display contrast.\n", ""},
                      Failure{"fail=80:12", "\n\aCan't read display backlight intensity.\n", ""},
                      Failure{"fail=80:14", "\n\aCan't read display timeout.\n", ""},
                      Failure{"fail=80:15", "\n\aCan't set display timeout.\n", "minute(s)\n"},
                      Failure{"fail=80:13", "\n\aCan't set display backlight intensity.\n", "intensity to 50..."},
                      Failure{"fail=80:11", "\n\aCan't set display contrast.\n", "contrast to 157..."}),
                         kit_test::named([](const Failure& f) { return f.fault; }));

TEST(Lightdemo, NoLcdNoDemonstration) {
    TestMachine m("QB10", {{"display.available", "off"}});
    auto r = m.run(lightdemo_main, {});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "\n\aDisplay isn't available.\n");
    // The test sets no timeout, so 5 is the LCD's own starting value; a run that got as far as the
    // first set call would have made it 6.
    EXPECT_EQ(m->device<platform::Lcd>()->timeout_minutes, 5);
}

}  // namespace
