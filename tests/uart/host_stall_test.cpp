// Host stalls on a paced run, on a wall clock of the test's own (a stall is a
// jump of it, not a real sleep): a burst the program sends back to back
// reaches the host device at once, but for its last byte, which goes at its
// own time, however the host stalls the run in the middle of it; a deliberate
// pause stays a pause, and the clock lags a short stall during which input
// came rather than racing through it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <algorithm>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit_test.h"
#include "platform/lines/tty_line.h"
#include "platform/machine/machine.h"
#include "platform/machine/uart8250.h"
#include "serial/serial_port.h"

using platform::RealTimePacer;

namespace {

constexpr uint64_t MS = 1'000'000;

// Wall time moves only when the run sleeps, or when the test stalls it. A run
// may wake `late` after each sleep; the line end's writer is not held up with
// it and writes what it holds at its time (the writer of `pacer`'s lines).
struct TestWall : platform::WallClock {
    uint64_t now = 1000 * MS;
    uint64_t late = 0;
    RealTimePacer* pacer = nullptr;
    uint64_t now_ns() override { return now; }
    std::vector<int> sleep_until(uint64_t deadline_ns, const std::vector<int>&) override {
        uint64_t wake = std::max(now, deadline_ns) + late;
        for (uint64_t t; pacer && late && (t = pacer->next_held_due()) <= wake;) {
            now = std::max(now, t);
            pacer->write_held(now);
        }
        now = wake;
        return {};
    }
    // The host keeps the run from the CPU for ns: the line end's writer writes what falls due
    // meanwhile.
    void stall(uint64_t ns) {
        uint64_t end = now + ns;
        for (uint64_t t; pacer && (t = pacer->next_held_due()) <= end;) {
            now = std::max(now, t);
            pacer->write_held(now);
        }
        now = end;
    }
    bool input = false;  // input waits on the run's lines
    bool input_waiting(const std::vector<int>&) override { return input; }
};

struct Pty {
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || grantpt(master) < 0 || unlockpt(master) < 0) throw std::runtime_error("no pty");
        slave = ptsname(master);
    }
    ~Pty() { ::close(master); }
    std::string drain() {
        std::string got;
        char b[4096];
        for (ssize_t n; (n = ::read(master, b, sizeof b)) > 0;) got.append(b, size_t(n));
        return got;
    }
    int master;
    std::string slave;
};

// A write to the line's device: its length and the wall time it was made at.
struct Write {
    size_t bytes;
    uint64_t at;
};

// A PC whose COM1 is a pty, paced to the test's wall clock; the writes to the device are kept,
// with the wall time of each.
struct PacedPty {
    Pty pty;
    TestWall wall;
    std::vector<Write> writes;                     // outlives the machine, whose line end tells of them
    std::optional<kit_test::TestMachine> machine;  // let go first
    PacedPty() {
        kit_test::TestMachine& m = machine.emplace("PC");
        auto tty = std::make_shared<platform::TtyLine>(pty.slave);
        m->clock().pacer().set_wall_clock(&wall);
        tty->attach(m->clock().pacer());
        wall.pacer = &m->clock().pacer();
        tty->on_write = [this](size_t n) { writes.push_back({n, wall.now}); };
        platform::com_uart(*m, 1)->connect(tty);
        m->clock().set_real_time(true);
    }
    kit_test::TestMachine& m() { return *machine; }
};

// An acknowledgement as pullfile sends it: its first byte, 5 ms, six bytes.
const std::string ACK = "\x5a\x01\x02\x03\x04\x05\x06";

void send_acknowledgement() {
    uart_open(0x3F8);
    uart_set_rate(0x3F8, 115200);
    uart_send_byte(0x3F8, uint8_t(ACK[0]));
    ms_delay(5);
    for (size_t i = 1; i < ACK.size(); i++) uart_send_byte(0x3F8, uint8_t(ACK[i]));
}

// The writes from `first` on carry a burst of n bytes: all but its last byte leave at once, the
// first of them at its time (however a stall cut them into pieces), and the last byte alone when
// a wire would have given it whole, at its stop bit, the burst's line time later.
void expect_burst_then_its_last_byte(const std::vector<Write>& writes, size_t first, size_t n, uint64_t char_ns) {
    ASSERT_GT(writes.size(), first + 1);
    size_t bytes = 0;
    for (size_t i = first; i < writes.size(); i++) bytes += writes[i].bytes;
    EXPECT_EQ(bytes, n);
    const Write& last = writes.back();
    EXPECT_EQ(last.bytes, 1u);
    for (size_t i = first + 1; i + 1 < writes.size(); i++)
        EXPECT_LE(writes[i].at - writes[first].at, 100'000u) << "piece " << i << " of the burst came late";
    uint64_t due = writes[first].at + n * char_ns;
    EXPECT_GE(last.at + 200'000, due) << "the last byte came early";
    EXPECT_LE(last.at, due + std::max<uint64_t>(2 * MS, 2 * char_ns)) << "the last byte came late";
}

struct BurstCase {
    const char* name;
    int stall_at;  // the host stalls the run after this many bytes of the burst (-1: never)
    uint64_t stall_ns;
};

class HostStall : public ::testing::TestWithParam<BurstCase> {};

// pullfile's way of sending a packet: the first byte, 5 ms, then the other 1030 back to back.
TEST_P(HostStall, PacketLeavesWholeAndThePauseStays) {
    const BurstCase& c = GetParam();
    PacedPty p;
    auto& m = p.m();
    auto& wall = p.wall;
    auto& writes = p.writes;
    std::string packet(1031, 0);
    for (size_t i = 0; i < packet.size(); i++) packet[i] = char(i * 13 + 7);
    auto r = m.run([&] {
        uart_open(0x3F8);
        uart_set_rate(0x3F8, 115200);
        uart_send_byte(0x3F8, uint8_t(packet[0]));
        ms_delay(5);
        for (size_t i = 1; i < packet.size(); i++) {
            if (int(i) - 1 == c.stall_at) wall.now += c.stall_ns;
            uart_send_byte(0x3F8, uint8_t(packet[i]));
        }
    });
    // Past the time the run lags after a long stall, to the time the packet is written at.
    m->let_time_pass(400 * MS, 10000);
    ASSERT_EQ(r.exit_code, 0);
    ASSERT_GE(writes.size(), 3u);
    EXPECT_LE(writes.size(), 5u) << "the burst leaves in few writes";
    EXPECT_EQ(writes[0].bytes, 1u);
    uint64_t gap = writes[1].at - writes[0].at;
    // The pause, within the pacing's slack of a millisecond (and the stall, where there was one).
    EXPECT_GE(gap, 4 * MS);
    EXPECT_LE(gap, 6 * MS + (c.stall_at >= 0 ? c.stall_ns : 0));
    expect_burst_then_its_last_byte(writes, 1, 1030, platform::char_time_ns(115200, 10));
    EXPECT_EQ(p.pty.drain(), packet);
}

INSTANTIATE_TEST_SUITE_P(Table, HostStall,
                         ::testing::Values(BurstCase{"no_stall", -1, 0}, BurstCase{"stall_20ms_at_byte_500", 500, 20 * MS},
                                           BurstCase{"stall_300ms_at_byte_1", 1, 300 * MS}),
                         kit_test::named([](const BurstCase& c) { return c.name; }));

// A program that sends a packet and ends, the machine let go as soon as the UART is empty: what
// the line end still held is written when it closes, the pause kept.
TEST(HeldOutput, IsWrittenWhenTheLineCloses) {
    PacedPty p;
    auto r = p.m().run([&] {
        send_acknowledgement();
    });
    ASSERT_EQ(r.exit_code, 0);
    p.m()->let_time_pass(MS, 1000);  // the UART's last bytes go out
    EXPECT_LT(p.writes.size(), 2u) << "the packet is still held as the machine is let go";
    p.machine.reset();
    EXPECT_EQ(p.pty.drain(), ACK);
    ASSERT_EQ(p.writes.size(), 2u);
    EXPECT_GE(p.writes[1].at - p.writes[0].at, 5 * MS - MS / 5);
}

// The host keeps the run from the CPU after it has sent the six bytes that follow the pause,
// before it looks for input: they are written at their time all the same, not when the run
// comes back.
TEST(HeldOutput, BytesAfterAPauseAreWrittenAtTheirTimeWhileTheRunIsStalled) {
    PacedPty p;
    auto r = p.m().run([&] {
        send_acknowledgement();
        ms_delay(1);
        p.wall.stall(10 * MS);
        uint8_t got = 0;
        uart_poll_byte(0x3F8, 20000, got);  // nothing comes
    });
    p.m()->let_time_pass(20 * MS, 10000);
    ASSERT_EQ(r.exit_code, 0);
    ASSERT_EQ(p.writes.size(), 2u);
    EXPECT_EQ(p.writes[1].bytes, 6u);
    uint64_t gap = p.writes[1].at - p.writes[0].at;
    EXPECT_GE(gap, 5 * MS - MS / 5);
    EXPECT_LE(gap, 5 * MS + platform::char_time_ns(115200, 10) + MS / 5);
    EXPECT_EQ(p.pty.drain(), ACK);
}

struct LateCase {
    const char* name;
    uint32_t baud;
    uint64_t late_ns;  // how late the run wakes from each of its sleeps
};

class LateWakes : public ::testing::TestWithParam<LateCase> {};

// An acknowledgement: its first byte, 5 ms, six bytes, then the wait for the next packet. The
// run goes through the pause ahead of the wall clock, the six bytes wait in the line end for
// their time, and a run that wakes late from its sleeps does not draw the pause out; once the
// program looks for input the run is held to the wall clock again.
TEST_P(LateWakes, ThePauseKeepsItsLengthAndInputIsLookedAtOnTime) {
    const LateCase& c = GetParam();
    PacedPty p;
    auto& m = p.m();
    auto& wall = p.wall;
    auto& writes = p.writes;
    RealTimePacer& pacer = m->clock().pacer();
    uint64_t wall_after_pause = 0, wall_before_pause = 0, lead_when_listening = 0;
    auto r = m.run([&] {
        uart_open(0x3F8);
        uart_set_rate(0x3F8, int32_t(c.baud));
        wall.late = c.late_ns;
        wall.pacer = &pacer;
        uart_send_byte(0x3F8, uint8_t(ACK[0]));
        wall_before_pause = wall.now;
        ms_delay(5);
        wall_after_pause = wall.now;
        for (size_t i = 1; i < ACK.size(); i++) uart_send_byte(0x3F8, uint8_t(ACK[i]));
        uint8_t got = 0;
        uart_poll_byte(0x3F8, 20000, got);  // nothing comes
        uint64_t due = pacer.wall_for(m->clock().now_ns());
        lead_when_listening = due > wall.now ? due - wall.now : 0;
    });
    wall.late = 0;
    m->let_time_pass(20 * MS, 10000);
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_LT(wall_after_pause - wall_before_pause, 2 * MS) << "the pause was run through ahead of the wall clock";
    uint64_t char_ns = platform::char_time_ns(c.baud, 10);
    // The six bytes in one write where they last no longer than a byte may be late (at 115200),
    // else with their last byte at its own time.
    ASSERT_EQ(writes.size(), 6 * char_ns > 2 * MS ? 3u : 2u);
    EXPECT_EQ(writes[0].bytes, 1u);
    if (writes.size() == 3) expect_burst_then_its_last_byte(writes, 1, 6, char_ns);
    else EXPECT_EQ(writes[1].bytes, 6u);
    // The pause and the first byte's character time, to the line end's precision (it writes at
    // most a fifth of a millisecond early or, when the run is there first, late).
    uint64_t gap = writes[1].at - writes[0].at;
    EXPECT_GE(gap, 5 * MS - MS / 5);
    EXPECT_LE(gap, 5 * MS + char_ns + MS / 5);
    EXPECT_LE(lead_when_listening, RealTimePacer::SLACK_NS + RealTimePacer::LISTEN_GRACE_NS);
    EXPECT_EQ(p.pty.drain(), ACK);
}

INSTANTIATE_TEST_SUITE_P(Table, LateWakes,
                         ::testing::Values(LateCase{"on_time_115200", 115200, 0}, LateCase{"late_3ms_115200", 115200, 3 * MS},
                                           LateCase{"late_8ms_115200", 115200, 8 * MS}, LateCase{"late_8ms_9600", 9600, 8 * MS}),
                         kit_test::named([](const LateCase& c) { return c.name; }));

struct LagCase {
    const char* name;
    bool input;  // bytes came in on a line during the stall
    uint64_t stall_ns;
    uint64_t forgiven_ns;  // how far the run then lags the wall clock
    uint64_t raced_ns;     // virtual time it runs through before the wall clock moves again
};

class StallLag : public ::testing::TestWithParam<LagCase> {};

TEST_P(StallLag, StallsWithInputAreLaggedUpToTheMostOthersCaughtUp) {
    const LagCase& c = GetParam();
    TestWall wall;
    RealTimePacer p;
    p.set_wall_clock(&wall);
    p.start(0);
    uint64_t v = 0;
    auto run_for = [&](uint64_t ns) {
        for (uint64_t end = v + ns; v < end; v += 20000) p.pace(v);
    };
    run_for(50 * MS);
    EXPECT_EQ(p.forgiven_lag_ns(), 0u);
    uint64_t before = wall.now;
    EXPECT_NEAR(double(before - 1000 * MS), double(50 * MS), double(RealTimePacer::SLACK_NS) + 20000);
    wall.now += c.stall_ns;
    wall.input = c.input;
    p.pace(v);
    EXPECT_NEAR(double(p.forgiven_lag_ns()), double(c.forgiven_ns), double(RealTimePacer::SLACK_NS) + 20000);
    // What was not forgiven is run through at once: the wall clock stands still meanwhile.
    uint64_t stalled_wall = wall.now, v0 = v;
    while (wall.now == stalled_wall && v < v0 + 1000 * MS) {
        v += 20000;
        p.pace(v);
    }
    EXPECT_NEAR(double(v - v0), double(c.raced_ns), double(RealTimePacer::SLACK_NS) + 40000);
    // The lag is made good at a sixteenth of the wall time passing.
    uint64_t lag = p.forgiven_lag_ns();
    uint64_t w0 = wall.now;
    run_for(170 * MS);
    EXPECT_NEAR(double(lag - p.forgiven_lag_ns()), std::min(double(lag), double(wall.now - w0) / RealTimePacer::PAYBACK),
                0.5 * MS);
    run_for(20 * c.forgiven_ns + MS);
    EXPECT_EQ(p.forgiven_lag_ns(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, StallLag,
                         ::testing::Values(LagCase{"stall_20ms_input_waiting", true, 20 * MS, 20 * MS, 0},
                                           LagCase{"stall_400ms_input_waiting", true, 400 * MS, RealTimePacer::MAX_LAG_NS,
                                                   400 * MS - RealTimePacer::MAX_LAG_NS},
                                           LagCase{"stall_20ms_no_input", false, 20 * MS, 0, 20 * MS}),
                         kit_test::named([](const LagCase& c) { return c.name; }));

// Bytes that come in to a run behind the wall clock, and making the lag good around them.
class InputLag : public ::testing::Test {
protected:
    void SetUp() override {
        p.set_wall_clock(&wall);
        p.start(0);
        run_for(50 * MS);
    }
    void run_for(uint64_t ns) {
        for (uint64_t end = v + ns; v < end; v += 20000) p.pace(v);
    }
    TestWall wall;
    RealTimePacer p;
    uint64_t v = 0;
};

// A run that woke 3 ms late and reads a packet's first byte: the gap after it is counted from
// then, not from the time the run stood at when it read it.
TEST_F(InputLag, BytesReadBehindTheWallClockAreLagged) {
    wall.now += 3 * MS;
    p.input_came(v);
    EXPECT_NEAR(double(p.forgiven_lag_ns()), double(3 * MS), 20000.0);
    uint64_t w0 = wall.now;
    run_for(5 * MS);
    EXPECT_NEAR(double(wall.now - w0), double(5 * MS), double(RealTimePacer::SLACK_NS) + 20000);
}

// The lag is made good only once no bytes have come in for a packet gap.
TEST_F(InputLag, LagIsNotMadeGoodWhileBytesComeIn) {
    wall.now += 20 * MS;
    p.input_came(v);
    uint64_t lag = p.forgiven_lag_ns();
    for (int i = 0; i < 10; i++) {  // a byte every 2 ms for 20 ms
        run_for(2 * MS);
        p.input_came(v);
    }
    EXPECT_EQ(p.forgiven_lag_ns(), lag);
    run_for(RealTimePacer::QUIET_NS + 80 * MS);
    EXPECT_LT(p.forgiven_lag_ns(), lag - 4 * MS);
}

// The share of the lag a long sleep makes good is made good as the run wakes, before it reads
// what woke it, not at its next look at the clock (which may come after a byte it read).
TEST_F(InputLag, ASleepMakesItsShareGoodOnWaking) {
    wall.now += 20 * MS;
    p.input_came(v);
    run_for(RealTimePacer::QUIET_NS + 20000);
    uint64_t lag = p.forgiven_lag_ns();
    p.run_ahead_until(v + 96 * MS);  // a long burst: the run goes ahead, then sleeps it off
    run_for(96 * MS);
    uint64_t w0 = wall.now;
    p.pace(v);
    ASSERT_GT(wall.now - w0, 80 * MS);
    EXPECT_NEAR(double(lag - p.forgiven_lag_ns()), double(wall.now - w0) / RealTimePacer::PAYBACK, 0.3 * MS);
}

}  // namespace
