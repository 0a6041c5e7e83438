// The transmitter timing the UART and the V40 serial unit share.
#include <gtest/gtest.h>

#include <vector>

#include "platform/lines/bit_timing.h"

using platform::NEVER_NS;
using platform::ShiftRegister;

namespace {

// One call of load(): the character time goes with each byte, so a case can change the rate
// between bytes.
struct Load {
    uint8_t byte;
    uint64_t at, char_ns;
};
struct ShiftCase {
    const char* name;
    std::vector<Load> loads;
    std::vector<uint64_t> out_at;  // when each byte's stop bit is out
};

// GoogleTest finds this by argument-dependent lookup and names the case in its messages instead of
// dumping its bytes.
void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }

class Shifts : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(Shifts, EachByteStartsWhenTheOneBeforeIsOut) {
    ShiftRegister sr;
    // Everything is loaded before anything is taken, so the register itself has to chain the start
    // times.
    for (const Load& l : GetParam().loads) sr.load(l.byte, l.at, l.char_ns);
    ASSERT_EQ(sr.bytes(), GetParam().loads.size());
    for (size_t i = 0; i < GetParam().out_at.size(); i++) {
        uint64_t t = GetParam().out_at[i];
        EXPECT_EQ(sr.next_out_ns(), t);
        // One nanosecond before its time the byte is still on the line; at exactly t it can be
        // taken.
        EXPECT_TRUE(sr.busy_at(t - 1));
        EXPECT_FALSE(sr.take(t - 1)) << "byte " << i << " out early";
        auto o = sr.take(t);
        ASSERT_TRUE(o) << "byte " << i;
        EXPECT_EQ(o->byte, GetParam().loads[i].byte);
        EXPECT_EQ(o->at_ns, t);
    }
    EXPECT_TRUE(sr.empty());
    EXPECT_FALSE(sr.busy_at(GetParam().out_at.back()));
}

// A byte starts at the later of its load time and the previous byte's end: 'c', loaded at 50,
// starts at 200 and is out at 300, while 'b' loaded at 500 on an idle line is out at 600.
INSTANTIATE_TEST_SUITE_P(
    Loads, Shifts,
    ::testing::Values(ShiftCase{"BackToBack", {{'a', 0, 100}, {'b', 0, 100}, {'c', 50, 100}}, {100, 200, 300}},
                      ShiftCase{"LoadedAfterTheLineWentIdle", {{'a', 0, 100}, {'b', 500, 100}}, {100, 600}},
                      ShiftCase{"RateChangedBetweenBytes", {{'a', 10, 100}, {'b', 10, 40}}, {110, 150}}),
    [](const ::testing::TestParamInfo<ShiftCase>& i) { return std::string(i.param.name); });

TEST(ShiftRegister, AStoppedClockNeverLetsTheByteGo) {
    ShiftRegister sr;
    // A divisor of 0 stands for the stopped clock.
    sr.load('x', 10, platform::clocked_char_time_ns(1843200, 0, 10));
    EXPECT_EQ(sr.next_out_ns(), NEVER_NS);
    EXPECT_FALSE(sr.take(NEVER_NS - 1));
    sr.load('y', 20, 100);  // behind it, never either
    EXPECT_EQ(sr.bytes(), 2u);
    EXPECT_TRUE(sr.busy_at(NEVER_NS - 1));
    sr.clear();
    EXPECT_TRUE(sr.empty());
    EXPECT_FALSE(sr.busy_at(0));
    // The plain sum would be NEVER_NS + 2.
    sr.load('z', 5, NEVER_NS - 3);  // a time past the end of time saturates
    EXPECT_EQ(sr.next_out_ns(), NEVER_NS);
}

TEST(BitTiming, CharacterTimes) {
    // Ten bits last 10^10 / 9600 = 1041666.67 ns, with the fraction dropped.
    EXPECT_EQ(platform::char_time_ns(9600, 10), 1041666u);
    EXPECT_EQ(platform::char_time_ns(0, 10), 0u);  // peers send back to back
    // Divisor 58 of the UART's x16 clock: 1986.2 baud, not rounded to 1986.
    EXPECT_EQ(platform::clocked_char_time_ns(1843200, 16 * 58, 10), 5034722u);
    EXPECT_EQ(platform::clocked_char_time_ns(1843200, 16 * 12, 11), uint64_t(11) * 1000000000 / 9600);
}

}  // namespace
