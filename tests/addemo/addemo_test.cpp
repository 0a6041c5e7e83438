/*
 * Runs the A-to-D demo on a simulated QB10 card and compares its output and exit code with text
 * built here from the same channel values. The helpers build the card's adc setting and the
 * expected sweep from value_of, so both sides agree on what each channel reads. The demo goes on
 * sweeping until something stops it, so the tests end it with a virtual time budget, a control-C
 * key or an injected firmware failure.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "kit_test.h"
#include "platform/card/card_firmware.h"

int addemo_main(const platform::Args&);

using kit_test::TestMachine;

namespace {

const std::string HEAD = "\nA-to-D converter read API demo.\nType control-C to quit.";

// A different value for each channel, so a swapped channel shows up in the output. Channel 15
// gives 15007, well inside 16 bits.
int value_of(int ch) { return ch * 1000 + 7; }

std::string adc_list(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += (i ? "," : "") + std::to_string(value_of(i));
    return s;
}

// A cell is ten characters wide, two for the channel, two for the separator and six for the padded
// value: channel 2 gives " 2: 2007  ".
std::string reading(int ch) {
    char b[32];
    snprintf(b, sizeof b, "%2u: %-6hu", unsigned(ch), (unsigned short)value_of(ch));
    return b;
}

// One sweep: its empty line, then rows of the given lengths.
std::string sweep(const std::vector<int>& rows) {
    std::string s = "\n";
    int ch = 0;
    for (int n : rows) {
        s += "\n";
        for (int k = 0; k < n; k++) s += reading(ch++);
    }
    return s;
}

platform::RunResult run_a_while(TestMachine& m) {
    m->clock().set_budget_ns(m->clock().now_ns() + 20'000'000);  // 20 ms of virtual time
    return m.run(addemo_main, {});
}

struct RowCase {
    int channels;
    std::vector<int> rows;
};
class AddemoRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(AddemoRows, SweepAfterSweep) {
    const auto& c = GetParam();
    TestMachine m("QB10", {{"adc", adc_list(c.channels)}});
    auto r = run_a_while(m);
    EXPECT_EQ(r.exit_code, platform::stop_code::BUDGET);
    // Only the first three sweeps are compared, as a prefix, because the budget can stop the demo
    // in the middle of a later one.
    std::string want = HEAD + sweep(c.rows) + sweep(c.rows) + sweep(c.rows);
    ASSERT_GE(r.out.size(), want.size()) << r.out;
    EXPECT_EQ(r.out.substr(0, want.size()), want);
}

// A row holds channels div 3 readings, at least one, and the last row takes the remainder: 16
// gives 5, 5, 5, 1 and 8 gives 2, 2, 2, 2.
INSTANTIATE_TEST_SUITE_P(Table, AddemoRows,
                         ::testing::Values(RowCase{16, {5, 5, 5, 1}}, RowCase{9, {3, 3, 3}}, RowCase{3, {1, 1, 1}},
                                           RowCase{4, {1, 1, 1, 1}}, RowCase{8, {2, 2, 2, 2}},
                                           // fewer than 3 channels: one reading a row
                                           RowCase{2, {1, 1}}, RowCase{1, {1}}),
                         kit_test::named([](const RowCase& c) { return "channels" + std::to_string(c.channels); }));

TEST(Addemo, ControlCEndsIt) {
    TestMachine m("QB10", {{"adc", adc_list(4)}});
    // Five virtual seconds are only a limit in case the key has no effect; the exit code tells the
    // two endings apart.
    m->clock().set_budget_ns(m->clock().now_ns() + 5'000'000'000ULL);
    auto r = m.run(addemo_main, {}, "{wait:100}{ctrl-c}");
    EXPECT_EQ(r.exit_code, platform::stop_code::CTRL_C) << r.stopped;
}

TEST(Addemo, NoChannelsIsAFailedCount) {
    TestMachine m("QB10", {{"adc", ""}});
    auto r = m.run(addemo_main, {});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "\nA-to-D converter read API demo.");
    EXPECT_EQ(r.err, "\n\aCan't determine number of A-to-D converter channels.\n");
}

TEST(Addemo, CountFailure) {
    TestMachine m("QB10", {{"adc", adc_list(4)}});
    // The card has four channels here, so the failure comes from the firmware call and not from an
    // empty count.
    m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse("fail=87:0C");
    auto r = m.run(addemo_main, {});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "\n\aCan't determine number of A-to-D converter channels.\n");
}

TEST(Addemo, ReadFailure) {
    TestMachine m("QB10", {{"adc", adc_list(4)}});
    m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse("fail=87:0E");
    auto r = m.run(addemo_main, {});
    EXPECT_EQ(r.exit_code, 1);
    // The heading, the sweep's empty line and the start of its first row are already out when
    // channel 0 fails.
    EXPECT_EQ(r.out, HEAD + "\n\n");
    EXPECT_EQ(r.err, "\n\aConverter channel 0 read failed.\n");
}

TEST(Addemo, DoesNotTouchTheRoute) {
    TestMachine m("QB10", {{"adc", adc_list(3)}});
    run_a_while(m);
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, 0);
    EXPECT_NE(m->video().screen_text().find(" 2: 2007"), std::string::npos);
}

}  // namespace
