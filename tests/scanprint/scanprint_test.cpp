#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "kit_test.h"
#include "platform/card/keypad8255.h"

int scanprint_main(const platform::Args&);

using kit_test::TestMachine;
using platform::Keypad8255;

namespace {

// Keys down from one virtual time to another.
struct Press {
    int row, col;
    double from_ms, to_ms;
};

struct PadMachine {
    explicit PadMachine(std::vector<Press> presses) : presses(std::move(presses)) {
        pad = m->device<Keypad8255>();
        auto& clock = m->clock();
        pad->set_key_down([this, &clock](int row, int col) {
            double now = clock.now_ns() / 1e6;
            return std::any_of(this->presses.begin(), this->presses.end(), [&](const Press& p) {
                return p.row == row && p.col == col && now >= p.from_ms && now < p.to_ms;
            });
        });
        m->trace().enable(false);
    }
    TestMachine m;
    Keypad8255* pad;
    std::vector<Press> presses;
};

TEST(Keypad, ReadsRowsOfTheDrivenColumn) {
    PadMachine t({{2, 4, 0, 1e9}, {1, 2, 0, 1e9}, {3, 2, 0, 1e9}});
    auto& m = *t.m;
    m.io_write(Keypad8255::CONTROL, 0x8A);
    const std::pair<uint8_t, uint8_t> readings[] = {
        {0x2F, 0x3B},  // column 4 low: row 2
        {0x3B, 0x35},  // column 2 low: rows 1 and 3
        {0x3E, 0x3F},  // column 0 low: nothing
        {0x00, 0x31},  // every column low: rows 1, 2 and 3
    };
    for (auto [columns, rows] : readings) {
        m.io_write(Keypad8255::PORT_A, columns);
        EXPECT_EQ(m.io_read(Keypad8255::PORT_B) & 0x3F, rows) << std::hex << int(columns);
    }
    // Port A reads back what it drives; port B in output mode reads its latch.
    EXPECT_EQ(m.io_read(Keypad8255::PORT_A), 0x00);
    m.io_write(Keypad8255::CONTROL, 0x90);  // A in, B out
    m.io_write(Keypad8255::PORT_B, 0x5A);
    EXPECT_EQ(m.io_read(Keypad8255::PORT_B), 0x5A);
    EXPECT_EQ(m.io_read(Keypad8255::PORT_A), 0xFF);  // nothing drives the columns: no row low either
}

TEST(Keypad, ModeSetClearsLatchesAndBitSetChangesOneBit) {
    PadMachine t({});
    auto& m = *t.m;
    m.io_write(Keypad8255::CONTROL, 0x80);  // all outputs
    m.io_write(Keypad8255::PORT_C, 0xA5);
    m.io_write(Keypad8255::CONTROL, 0x07);  // set bit 3
    m.io_write(Keypad8255::CONTROL, 0x00);  // clear bit 0
    EXPECT_EQ(m.io_read(Keypad8255::PORT_C), 0xAC);
    m.io_write(Keypad8255::CONTROL, 0x80);
    EXPECT_EQ(m.io_read(Keypad8255::PORT_C), 0x00);
}

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    size_t a = 0;
    for (size_t b; (b = s.find('\n', a)) != std::string::npos; a = b + 1) out.push_back(s.substr(a, b - a));
    return out;
}

struct ScanCase {
    const char* name;
    std::vector<Press> presses;  // the last one held long enough to end the program
    std::vector<std::string> lines;
};

class Scanprint : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scanprint, PrintsEachPressAndEndsOnAHeldKey) {
    const auto& c = GetParam();
    PadMachine t(c.presses);
    t.m->clock().set_budget_ns(t.m->clock().now_ns() + 5'000'000'000ull);
    auto r = t.m.run(scanprint_main);
    EXPECT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(lines_of(r.out), c.lines);
    EXPECT_EQ(t.pad->clicks(), c.lines.size());
    EXPECT_EQ(t.pad->control(), 0x8A);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, Scanprint,
    ::testing::Values(
        ScanCase{"one_held_key", {{0, 0, 10, 200}}, {"Scanprint 0"}},
        // row 2 in column 4: key 16; two rows at once in column 2: 64 + 2
        ScanCase{"row_reading_3B_column_4", {{2, 4, 10, 20}, {5, 5, 50, 300}}, {"Scanprint 16", "Scanprint 35"}},
        ScanCase{"two_rows_in_column_2", {{1, 2, 10, 20}, {4, 2, 10, 20}, {0, 1, 50, 300}},
                 {"Scanprint 66", "Scanprint 1"}},
        ScanCase{"last_key", {{3, 1, 5, 15}, {5, 5, 30, 40}, {1, 3, 60, 300}},
                 {"Scanprint 19", "Scanprint 35", "Scanprint 9"}}),
    kit_test::named([](const auto& c) { return std::string(c.name); }));

// Each click is the click port turned on and then off again.
TEST(Scanprint, ClicksOnThePort) {
    PadMachine t({{0, 0, 10, 20}, {0, 1, 40, 300}});
    t.m->trace().enable(true);
    auto r = t.m.run(scanprint_main);
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    std::vector<std::string> clicks;
    for (auto& l : t.m->trace().lines())
        if (l.rfind("out 0035", 0) == 0) clicks.push_back(l);
    EXPECT_EQ(clicks, (std::vector<std::string>{"out 0035 <- FF", "out 0035 <- 00", "out 0035 <- FF", "out 0035 <- 00"}));
}

}  // namespace

namespace {

// Pad keys pressed from a key script: key 16, then key 1 held until the end.
TEST(ScanprintScript, ReadsTheKeysTheScriptPresses) {
    TestMachine m("QB10");
    m->trace().enable(false);
    auto r = m.run(scanprint_main, {}, "{wait:20}{pad:2,4:20}{wait:50}{pad:0,1:300}");
    EXPECT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(r.out, "Scanprint 16\nScanprint 1\n");
}

// Two keys of one column held together read as both rows low: 64 + the column.
// Keys of two columns held together are each seen in its own column's scan.
TEST(ScanprintScript, KeysHeldTogetherAreReadAsAMatrixReadsThem) {
    TestMachine m("QB10");
    m->trace().enable(false);
    auto r = m.run(scanprint_main, {}, "{wait:20}{pad:1+3,2:20}{wait:50}{pad:0,1:300}");
    EXPECT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(r.out, "Scanprint 66\nScanprint 1\n");
    // Overlapping presses in one column: the first is seen, and the release
    // wait lasts until neither is down (both rows read high again).
    TestMachine o("QB10");
    o->trace().enable(false);
    auto r2 = o.run(scanprint_main, {}, "{at:20}{pad:0,3:30}{at:30}{pad:5,3:25}{wait:45}{pad:0,0:300}");
    EXPECT_EQ(r2.exit_code, 0) << r2.stopped;
    EXPECT_EQ(r2.out, "Scanprint 3\nScanprint 0\n");
}

}  // namespace
