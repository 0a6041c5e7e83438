/*
 * Drives the emulated 8250 UART through its I/O ports, as a DOS program would, and checks the
 * registers, the interrupts and what arrives at the far end of the line. Com1 joins a PC machine's
 * first port to a ScriptedPeer, which records bytes and breaks with their times and sends bytes at
 * times set by the test. Time is the machine's own clock: port accesses and bus cycles advance it,
 * so a loop that polls a register does end, and events have to be scheduled ahead of now().
 */
#include <gtest/gtest.h>

#include <memory>

#include "kit_test.h"
#include "platform/dos.h"
#include "platform/lines/scripted_peer.h"
#include "platform/machine/clock.h"
#include "platform/machine/uart8250.h"

using kit_test::TestMachine;
using namespace platform;

namespace {

constexpr uint16_t COM1 = 0x3F8;
// Offsets 0 and 1 have more than one meaning: a write to RBR transmits, and while LCR bit 7 is set
// both address the divisor latch instead.
constexpr uint16_t RBR = 0, IER = 1, IIR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6;

// A PC whose COM1 line ends at a scripted peer, set to a rate and 8N1.
struct Com1 {
    // The default divisor 12 gives 115200 / 12 = 9600 baud.
    explicit Com1(uint16_t divisor = 12) {
        m->trace().enable(false);
        uart = com_uart(*m, 1);
        uart->connect(peer);
        set_divisor(divisor);
    }
    void set_divisor(uint16_t d) {
        // Bit 7 of 0x83 opens the divisor latch and the low bits choose 8N1. The closing 0x03
        // keeps 8N1 but shuts the latch; without it, later writes to RBR and IER would change the
        // divisor.
        out(LCR, 0x83);
        out(RBR, uint8_t(d));
        out(IER, uint8_t(d >> 8));
        out(LCR, 0x03);
    }
    uint8_t in(uint16_t reg) { return m->io_read(COM1 + reg); }
    void out(uint16_t reg, uint8_t v) { m->io_write(COM1 + reg, v); }
    uint64_t now() { return m->clock().now_ns(); }
    // Steps the clock 1000 ns at a time, so it may end a little past t; it does nothing if t has
    // already gone by.
    void wait_until(uint64_t t) {
        while (now() < t) m->bus_cycle(1000);
    }

    TestMachine m{"PC"};
    Uart8250* uart = nullptr;
    std::shared_ptr<ScriptedPeer> peer = std::make_shared<ScriptedPeer>();
};

TEST(Uart, PcHasFourSlotsCardHasNone) {
    TestMachine pc("PC");
    for (int n = 1; n <= 4; n++) {
        ASSERT_NE(com_uart(*pc, n), nullptr);
        EXPECT_EQ(com_uart(*pc, n)->base(), Uart8250::COM_BASE[n - 1]);
    }
    EXPECT_EQ(com_uart(*pc, 1)->irq(), 4);
    EXPECT_EQ(com_uart(*pc, 2)->irq(), 3);
    TestMachine card("QB10");
    EXPECT_EQ(com_uart(*card, 1), nullptr);
    EXPECT_EQ(card->io_read(0x3FD), 0xFF);
}

TEST(Uart, EmptySlotReadsFF) {
    TestMachine m("PC");
    com_uart(*m, 3)->set_fitted(false);
    for (uint16_t r = 0; r < 8; r++) {
        // The write of 0 comes first to show that an empty slot stores nothing: the read still
        // gives FF.
        m->io_write(0x3E8 + r, 0x00);
        EXPECT_EQ(m->io_read(0x3E8 + r), 0xFF) << "register " << r;
    }
    EXPECT_NE(m->io_read(0x3F8 + LSR), 0xFF);  // the neighbour slot is fitted
}

TEST(Uart, McrReadsBackFiveBits) {
    Com1 c;
    c.out(MCR, 0xFF);
    EXPECT_EQ(c.in(MCR), 0x1F);
    c.out(MCR, 0x0A);
    EXPECT_EQ(c.in(MCR), 0x0A);
}

TEST(Uart, DivisorLatchSharesPortsWithRbrAndIer) {
    Com1 c(58);
    EXPECT_EQ(c.uart->divisor(), 58);
    // 115200 / 58 is 1986.2, cut to a whole number.
    EXPECT_EQ(c.uart->baud(), 1986u);
    c.out(LCR, 0x83);
    EXPECT_EQ(c.in(RBR), 58);
    EXPECT_EQ(c.in(IER), 0);
    c.out(LCR, 0x03);
    // With the latch shut this goes to IER; the divisor check below shows that its high byte did
    // not take the FF.
    c.out(IER, 0xFF);
    EXPECT_EQ(c.in(IER), 0x0F);  // IER has four bits
    EXPECT_EQ(c.uart->divisor(), 58);
    // 0x0180 is 384, which needs both latch bytes: 115200 / 384 = 300.
    c.set_divisor(0x0180);
    EXPECT_EQ(c.uart->baud(), 300u);
}

struct TimingCase {
    uint16_t divisor;
    uint8_t lcr;
    // Start, data, parity and stop bits together: 7E1 is 1 + 7 + 1 + 1 = 10, 8O1 is 1 + 8 + 1 + 1
    // = 11.
    int bits;
};

class UartTiming : public ::testing::TestWithParam<TimingCase> {};

// A byte reaches the line after its bit times at the rate in force; a second
// byte waits in THR until the first has gone.
TEST_P(UartTiming, BytesTakeTheirBitTimes) {
    auto p = GetParam();
    Com1 c(p.divisor);
    c.out(LCR, p.lcr);
    EXPECT_EQ(c.uart->bits_per_char(), p.bits);
    // Multiplying before dividing keeps the precision: 10 bits at divisor 12 give 1041666 ns.
    uint64_t char_ns = uint64_t(p.bits) * 1000000000ULL * 16 * p.divisor / Uart8250::CLOCK_HZ;
    EXPECT_EQ(c.in(LSR) & 0x60, 0x60);
    c.out(RBR, 0x41);
    uint64_t t0 = c.now();
    // The first byte goes straight to the shift register: THR is free again, the shifter is not.
    EXPECT_EQ(c.in(LSR) & 0x60, 0x20);
    c.out(RBR, 0x42);
    // The shifter is busy with the first byte, so the second stays in THR and both empty bits are
    // clear.
    EXPECT_EQ(c.in(LSR) & 0x60, 0x00);
    while (!(c.in(LSR) & 0x20)) {
    }
    uint64_t t1 = c.now();
    ASSERT_EQ(c.peer->sent.size(), 1u);
    EXPECT_EQ(c.peer->sent[0], 0x41);
    EXPECT_EQ(c.peer->sent_at[0], t0 + char_ns);
    // The poll can notice the change late by the time its own port reads take, hence the 2000 ns
    // of slack. The peer's recorded times are compared exactly.
    EXPECT_LE(t1 - t0, char_ns + 2000);
    EXPECT_GE(t1 - t0, char_ns);
    while (!(c.in(LSR) & 0x40)) {
    }
    ASSERT_EQ(c.peer->sent.size(), 2u);
    EXPECT_EQ(c.peer->sent[1], 0x42);
    // The second byte follows with no gap, so it ends exactly two character times after t0.
    EXPECT_EQ(c.peer->sent_at[1], t0 + 2 * char_ns);
}

INSTANTIATE_TEST_SUITE_P(Rates, UartTiming,
                         ::testing::Values(TimingCase{96, 0x03, 10}, TimingCase{12, 0x03, 10},
                                           TimingCase{1, 0x03, 10}, TimingCase{58, 0x03, 10},
                                           TimingCase{12, 0x07, 11},   // 8N2
                                           TimingCase{12, 0x1A, 10},   // 7E1
                                           TimingCase{12, 0x0B, 11}),
                         kit_test::named([](const TimingCase& c) { return dos::format("divisor %u lcr %02X", c.divisor, c.lcr); })); // 8O1

TEST(Uart, ReceiveSetsDataReadyAtArrival) {
    Com1 c;
    uint64_t t = c.now();
    c.peer->send_at(t + 5000, 0x11);
    // Stops 2000 ns short, so that the time taken by the LSR read itself does not reach the
    // arrival.
    c.wait_until(t + 3000);
    EXPECT_EQ(c.in(LSR) & 0x01, 0);
    c.wait_until(t + 5000);
    EXPECT_EQ(c.in(LSR) & 0x03, 0x01);
    EXPECT_EQ(c.in(RBR), 0x11);
    EXPECT_EQ(c.in(LSR) & 0x01, 0);
}

TEST(Uart, OverrunBitSetAndClearedByLsrRead) {
    Com1 c;
    uint64_t t = c.now();
    c.peer->send_at(t + 2000, 0x22);
    c.peer->send_at(t + 4000, 0x33);
    c.wait_until(t + 6000);
    uint8_t l = c.in(LSR);
    EXPECT_EQ(l & 0x03, 0x03);
    EXPECT_EQ(c.in(LSR) & 0x02, 0);  // reading LSR cleared it
    // The later byte replaced the unread 0x22.
    EXPECT_EQ(c.in(RBR), 0x33);
}

TEST(Uart, BreakBothWays) {
    Com1 c;
    c.out(LCR, 0x43);
    // Taken straight after the write, with no port access between, because the peer's recorded
    // time must match it exactly.
    uint64_t on = c.now();
    c.m->bus_cycle(50000);
    c.out(LCR, 0x03);
    uint64_t off = c.now();
    ASSERT_EQ(c.peer->breaks.size(), 2u);
    EXPECT_EQ(c.peer->breaks[0], std::make_pair(true, on));
    EXPECT_EQ(c.peer->breaks[1], std::make_pair(false, off));
    // A break received: RBR 0 with break and framing error.
    c.peer->send_at(c.now() + 1000, 0, line::BREAK | line::FRAMING);
    c.wait_until(off + 2000);
    uint8_t l = c.in(LSR);
    // 0x19 is data ready (01), framing error (08) and break (10).
    EXPECT_EQ(l & 0x19, 0x19);
    EXPECT_EQ(c.in(RBR), 0);
    EXPECT_EQ(c.in(LSR) & 0x18, 0);
}

TEST(Uart, LoopbackModeTurnsTransmitterAndModemLinesBack) {
    Com1 c;
    c.out(MCR, 0x10 | 0x01);  // loop, DTR
    EXPECT_EQ(c.in(MSR), 0x20);  // DSR from DTR
    c.out(MCR, 0x10 | 0x02 | 0x04 | 0x08);
    // RTS comes back as CTS (10), OUT1 as RI (40) and OUT2 as DCD (80), which add up to D0.
    EXPECT_EQ(c.in(MSR), 0xD0);  // CTS, RI, DCD
    c.out(RBR, 0x5A);
    while (!(c.in(LSR) & 0x01)) {
    }
    EXPECT_EQ(c.in(RBR), 0x5A);
    EXPECT_TRUE(c.peer->sent.empty());  // nothing went out on the line
    c.out(MCR, 0x03);
    EXPECT_EQ(c.in(MSR), 0xB0);  // a line end is attached: CTS, DSR, DCD
}

TEST(Uart, ReceiveInterruptThroughOut2) {
    Com1 c;
    c.m->io_write(0x21, 0x00);  // unmask all IRQs
    int taken = 0;
    uint8_t seen = 0;
    // IRQ 4 arrives at vector 8 + 4 = 0x0C.
    c.m->install_handler(0x0C, [&] {
        taken++;
        // IIR has to be read before RBR, since taking the byte removes the cause that IIR reports.
        // The write of 0x20 to port 0x20 then ends the interrupt at the controller.
        seen = c.in(IIR);
        c.in(RBR);
        c.m->io_write(0x20, 0x20);
    });
    c.out(IER, 0x01);
    c.out(MCR, 0x03);  // OUT2 off: the interrupt line is gated
    c.peer->send_at(c.now() + 1000, 0x41);
    c.wait_until(c.now() + 3000);
    EXPECT_EQ(taken, 0);
    // The UART still reports received data; OUT2 holds back just the interrupt line. Reading RBR
    // next clears that cause before OUT2 is turned on.
    EXPECT_EQ(c.in(IIR), 0x04);
    c.in(RBR);
    EXPECT_EQ(c.in(IIR), 0x01);
    c.out(MCR, 0x0B);
    c.peer->send_at(c.now() + 1000, 0x42);
    c.wait_until(c.now() + 3000);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(seen, 0x04);
}

TEST(Uart, ThreInterruptClearedByReadingIir) {
    Com1 c;
    c.out(IER, 0x02);
    // Enabling the interrupt while THR is already empty raises it at once, and this read
    // acknowledges it.
    EXPECT_EQ(c.in(IIR), 0x02);
    EXPECT_EQ(c.in(IIR), 0x01);
    c.out(RBR, 0x41);  // THR goes to the shifter at once: THR empty again
    EXPECT_EQ(c.in(IIR), 0x02);
}

TEST(Uart, StuckTransmitterKeepsThrFull) {
    Com1 c;
    c.uart->set_transmitter_stuck(true);
    // Two bytes fill both the shifter and THR, so neither empty bit may come back however long the
    // wait.
    c.out(RBR, 1);
    c.out(RBR, 2);
    c.m->bus_cycle(ns_for_ticks(5));
    EXPECT_EQ(c.in(LSR) & 0x60, 0);
    EXPECT_TRUE(c.peer->sent.empty());
}

TEST(Uart, SettingsLastAcrossSaveAndLoad) {
    Com1 c(6);
    c.out(MCR, 0x0B);
    c.out(IER, 0x05);
    State s;
    c.m->save(s);
    TestMachine other("PC");
    other->load(s);
    Uart8250* u = com_uart(*other, 1);
    EXPECT_EQ(u->divisor(), 6);
    EXPECT_EQ(u->mcr(), 0x0B);
    // Read through the port, which also shows that the latch was restored shut: otherwise this
    // would be the divisor's high byte, 0.
    EXPECT_EQ(other->io_read(COM1 + IER), 0x05);
    EXPECT_EQ(com_uart(*other, 2)->divisor(), 0);  // untouched slot: reset state
}

}  // namespace
