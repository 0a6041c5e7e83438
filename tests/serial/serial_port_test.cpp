// The register sequences of the UART and serial-unit operations, against the
// bus trace and the small line devices.
#include <gtest/gtest.h>

#include <functional>

#include "kit_test.h"
#include "platform/card/v40_scu.h"
#include "platform/lines/scripted_peer.h"
#include "platform/machine/uart8250.h"
#include "platform/machine/pit8254.h"
#include "platform/dos.h"
#include "serial/serial_port.h"

using kit_test::TestMachine;

namespace {

// Runs a piece of code as the program of a machine.
void on(TestMachine& m, const std::function<void()>& f, const std::string& keys = "") {
    auto r = m.run(f, keys);
    ASSERT_EQ(r.stopped, "");
}

std::vector<std::string> ports_of(TestMachine& m) {
    std::vector<std::string> v;
    for (auto& l : m->trace().lines())
        if (l.rfind("in ", 0) == 0 || l.rfind("out ", 0) == 0) v.push_back(l);
    return v;
}

struct DivisorCase {
    int32_t rate;
    uint16_t divisor;
};
class UartDivisor : public ::testing::TestWithParam<DivisorCase> {};
TEST_P(UartDivisor, RoundsToNearest) { EXPECT_EQ(uart_divisor(GetParam().rate), GetParam().divisor); }
INSTANTIATE_TEST_SUITE_P(Rates, UartDivisor,
                         ::testing::Values(DivisorCase{300, 384}, DivisorCase{1200, 96}, DivisorCase{9600, 12},
                                           DivisorCase{57600, 2}, DivisorCase{115200, 1}, DivisorCase{116000, 1},
                                           DivisorCase{1300, 89}, DivisorCase{1199, 96}),
                         kit_test::named([](const DivisorCase& c) { return "rate" + std::to_string(c.rate); }));

TEST(Uart, OpenThenRateIsTheExactSequence) {
    TestMachine m("PC");
    auto& uart = *platform::com_uart(*m, 1);
    on(m, [] {
        uart_open(0x3F8);
        uart_set_rate(0x3F8, 9600);
    });
    std::vector<std::string> want = {"in 03FC -> 00", "out 03FC <- 00", "out 03FB <- 03", "out 03F9 <- 00",
                                     "out 03FC <- 03"};
    for (int i = 0; i < 18; i++) want.push_back("in 03F8 -> 00");
    want.insert(want.end(), {"in 03FB -> 03", "out 03FB <- 83", "out 03F8 <- 0C", "out 03F9 <- 00",
                             "out 03FB <- 03"});
    EXPECT_EQ(ports_of(m), want);
    EXPECT_EQ(uart.divisor(), 12);
    EXPECT_EQ(uart.lcr(), 3);
    EXPECT_EQ(uart.mcr(), 3);
}

TEST(Uart, Out2IsReadModifyWrite) {
    TestMachine m("PC");
    auto& uart = *platform::com_uart(*m, 2);
    m->io_write(0x2FC, 0x03);
    on(m, [] { uart_out2(0x2F8, true); });
    EXPECT_EQ(uart.mcr(), 0x0B);
    on(m, [] { uart_out2(0x2F8, false); });
    EXPECT_EQ(uart.mcr(), 0x03);
}

TEST(Uart, PollTakesAWaitingByteWithTheLimitUnchanged) {
    TestMachine m("PC");
    auto peer_p = std::make_shared<platform::ScriptedPeer>();
    auto& peer = *peer_p;
    peer.send_at(0, 0x41);
    platform::com_uart(*m, 1)->connect(peer_p);
    uint32_t left = 0;
    uint8_t byte = 0;
    on(m, [&] { left = uart_poll_byte(0x3F8, 1000, byte); });
    EXPECT_EQ(left, 1000u);
    EXPECT_EQ(byte, 0x41);
}

TEST(Uart, PollWithNothingMakesLimitPlusOneReadsAndReadsNoByte) {
    TestMachine m("PC");
    platform::com_uart(*m, 1)->connect(std::make_shared<platform::ScriptedPeer>());
    uint32_t left = 1;
    uint8_t byte = 0x99;
    on(m, [&] { left = uart_poll_byte(0x3F8, 250, byte); });
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(byte, 0x99);
    auto p = ports_of(m);
    EXPECT_EQ(p.size(), 251u);
    EXPECT_EQ(std::count(p.begin(), p.end(), "in 03FD -> 60"), 251);
}

TEST(Uart, ByteShowingOnTheLastReadIsLeftForTheNextCall) {
    TestMachine m("PC");
    auto peer_p = std::make_shared<platform::ScriptedPeer>();
    auto& peer = *peer_p;
    // 100 polls at one bus cycle each: the byte arrives during the last read.
    peer.send_at(100 * platform::cost::PORT, 0x42);
    platform::com_uart(*m, 1)->connect(peer_p);
    uint32_t first = 1, second = 0;
    uint8_t byte = 0;
    on(m, [&] {
        first = uart_poll_byte(0x3F8, 99, byte);
        second = uart_poll_byte(0x3F8, 10, byte);
    });
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 10u);
    EXPECT_EQ(byte, 0x42);
}

TEST(Uart, SendWaitsForTheHoldingRegister) {
    TestMachine m("PC");
    auto peer_p = std::make_shared<platform::ScriptedPeer>();
    auto& peer = *peer_p;
    auto& uart = *platform::com_uart(*m, 1);
    uart.connect(peer_p);
    on(m, [] {
        uart_open(0x3F8);
        uart_set_rate(0x3F8, 9600);
        uart_send_byte(0x3F8, 'a');
        uart_send_byte(0x3F8, 'b');
        ms_delay(10);  // until both are out
    });
    ASSERT_EQ(peer.sent, (std::vector<uint8_t>{'a', 'b'}));
    // the second byte went only after the first had gone: a character time apart at 9600
    EXPECT_NEAR(double(peer.sent_at[1] - peer.sent_at[0]), double(platform::char_time_ns(9600)), 2000.0);
}

class ScuTest : public ::testing::Test {
protected:
    ScuTest() : m("QB20") { m->device<platform::V40Scu>()->connect(peer_p); }
    uint16_t rom_word(uint16_t off) { return uint16_t(m->memory().read(0xF0000 + off) | m->memory().read(0xF0000 + off + 1) << 8); }
    TestMachine m;
    std::shared_ptr<platform::ScriptedPeer> peer_p = std::make_shared<platform::ScriptedPeer>();
    platform::ScriptedPeer& peer = *peer_p;
};

TEST_F(ScuTest, OpenFindsTheBaseSetsNinetySixHundredAndTheRegisters) {
    bool ok = false;
    on(m, [&] { ok = scu_open(); });
    EXPECT_TRUE(ok);
    uint16_t d = rom_word(0xFF1E + 2 * 11);
    char lo[24], hi[24];
    snprintf(lo, sizeof lo, "out 0041 <- %02X", d & 0xFF);
    snprintf(hi, sizeof hi, "out 0041 <- %02X", d >> 8);
    std::vector<std::string> want = {"in FFFC -> FF", "in FFF8 -> 00", lo, hi, "out FF01 <- 35", "out FF02 <- CE",
                                     "out FF03 <- 03", "in FF00 -> 00", "in FF00 -> 00"};
    EXPECT_EQ(ports_of(m), want);
    EXPECT_EQ(scu_base(), 0xFF00);
    EXPECT_EQ(m->device<platform::V40Scu>()->baud(), 9600u);
}

TEST_F(ScuTest, RateLoadsCounterOneFromTheRomTable) {
    bool ok = false;
    on(m, [&] { ok = scu_set_rate(57600); });
    EXPECT_TRUE(ok);
    uint16_t d = rom_word(0xFF3A);
    char lo[24], hi[24];
    snprintf(lo, sizeof lo, "out 0041 <- %02X", d & 0xFF);
    snprintf(hi, sizeof hi, "out 0041 <- %02X", d >> 8);
    EXPECT_EQ(ports_of(m), (std::vector<std::string>{lo, hi}));
    EXPECT_EQ(m->device<platform::V40Scu>()->baud(), 57600u);
}

TEST(Scu, RateTakesWhateverWordTheRomHolds) {
    // The divisors belong to the firmware: a card whose TCU runs from another clock has other words.
    TestMachine m("QB20", {{"tcu.clock", "4915200"}});
    on(m, [&] { scu_set_rate(150); });
    EXPECT_EQ(ports_of(m), (std::vector<std::string>{"out 0041 <- 00", "out 0041 <- 08"}));
}

TEST_F(ScuTest, RateNotInTheTableIsRefusedAndWritesNothing) {
    bool ok = true;
    on(m, [&] { ok = scu_set_rate(1300); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(ports_of(m).empty());
}

TEST_F(ScuTest, PollFormsWithAByteAndWithNothing) {
    uint32_t l32 = 0;
    uint16_t l16 = 0, none16 = 1;
    uint32_t none32 = 1;
    uint8_t b1 = 0, b2 = 0;
    on(m, [&] {
        scu_open();
        peer.send_at(m->clock().now_ns(), 0x5A);
        l32 = scu_poll_byte(500, b1);
        none32 = scu_poll_byte(40, b2);
    });
    EXPECT_EQ(l32, 500u);
    EXPECT_EQ(b1, 0x5A);
    EXPECT_EQ(none32, 0u);
    peer.send_at(m->clock().now_ns(), 0x33);
    m->trace().clear();
    on(m, [&] {
        l16 = scu_poll_byte16(300, b2);
        none16 = scu_poll_byte16(40, b1);
    });
    EXPECT_EQ(l16, 300);
    EXPECT_EQ(b2, 0x33);
    EXPECT_EQ(none16, 0);
    // the empty 16-bit poll made exactly its limit of status reads and read no byte
    auto p = ports_of(m);
    EXPECT_EQ(std::count(p.begin(), p.end(), "in FF01 -> 05"), 40);
    EXPECT_EQ(std::count(p.begin(), p.end(), "in FF00 -> 33"), 1);
}

TEST_F(ScuTest, ByteOrKeyWaitPrefersAKeyAndLeavesTheByte) {
    byte_or_key got{};
    bool still_waiting = false;
    uint8_t later = 0;
    on(m, [&] {
        scu_open();
        while (!dos::kbhit()) {
        }
        peer.send_at(m->clock().now_ns(), 0x61);
        got = scu_wait_byte_or_key();
        still_waiting = dos::kbhit();
        dos::getch();
        scu_poll_byte(10, later);
    }, "x");
    EXPECT_TRUE(got.key);
    EXPECT_TRUE(still_waiting);
    EXPECT_EQ(later, 0x61);
}

TEST_F(ScuTest, ByteOrKeyWaitReadsTheByteWhenNoKey) {
    peer.send_at(2000000, 0x62);
    byte_or_key got{true, 0};
    on(m, [&] {
        scu_open();
        got = scu_wait_byte_or_key();
    });
    EXPECT_FALSE(got.key);
    EXPECT_EQ(got.byte, 0x62);
}

struct HexCase {
    std::string text;
    bool ok;
    uint16_t v16;
    uint32_t v32;
};
class HexValue : public ::testing::TestWithParam<HexCase> {};
TEST_P(HexValue, BothWidths) {
    const auto& c = GetParam();
    uint16_t a = 0;
    uint32_t b = 0;
    EXPECT_EQ(hex_value(c.text, a), c.ok);
    EXPECT_EQ(hex_value(c.text, b), c.ok);
    if (c.ok) {
        EXPECT_EQ(a, c.v16);
        EXPECT_EQ(b, c.v32);
    }
}
INSTANTIATE_TEST_SUITE_P(Texts, HexValue,
                         ::testing::Values(HexCase{"3f8", true, 0x3F8, 0x3F8}, HexCase{"3F8", true, 0x3F8, 0x3F8},
                                           HexCase{"3G8", false, 0, 0}, HexCase{"", true, 0, 0},
                                           HexCase{"103F8", true, 0x03F8, 0x103F8},
                                           HexCase{"0x3f8", false, 0, 0}, HexCase{"3f8h", false, 0, 0},
                                           HexCase{" 3f8", false, 0, 0}, HexCase{"-1", false, 0, 0},
                                           HexCase{"ffffffff1", true, 0xFFF1, 0xFFFFFFF1}),
                         kit_test::named([](const HexCase& c) { return c.text; }));

TEST(Signature, EightCharactersWhateverTheyAre) {
    TestMachine m("QB20", {{"signature", "AB\x01 Z"}});
    std::string s;
    on(m, [&] { s = card_signature(); });
    EXPECT_EQ(s, std::string("AB\x01 Z   ", 8));
}

TEST(Tone, PcGateRecordsPitchAndLength) {
    TestMachine m("PC");
    m->trace().enable(false);
    on(m, [] { tone(1000, 50); });
    auto* pit = m->device<platform::Pit8254>();
    ASSERT_EQ(pit->tones().size(), 1u);
    const auto& t = pit->tones()[0];
    EXPECT_EQ(t.divisor, 1000);
    EXPECT_NEAR(t.hz, 1193.182, 0.01);
    EXPECT_EQ(t.gate_port, 0x61);
    // delay(50): 51 x 1920 reads of port 0x40 at one bus cycle each
    EXPECT_NEAR(t.ms(), 51 * 1920 * double(platform::cost::PORT) / 1e6, 0.1);
    EXPECT_FALSE(pit->sounding());
}

TEST(Tone, ControlWordDivisorAndGateSequence) {
    TestMachine m("QB20");
    on(m, [] { tone(0x0320, 0, speaker_gate::QB20_PORT_50); });
    auto p = ports_of(m);
    ASSERT_GE(p.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(p.begin(), p.begin() + 5),
              (std::vector<std::string>{"out 0043 <- B6", "out 0042 <- 20", "out 0042 <- 03", "in 0050 -> 00",
                                        "out 0050 <- 80"}));
    size_t reads = 0;
    for (auto& l : p)
        if (l.rfind("in 0040", 0) == 0) reads++;
    EXPECT_EQ(reads, 1920u);
    EXPECT_EQ(p[p.size() - 2], "in 0050 -> 80");
    EXPECT_EQ(p.back(), "out 0050 <- 00");
    auto* pit = m->device<platform::Pit8254>();
    ASSERT_EQ(pit->tones().size(), 1u);
    EXPECT_EQ(pit->tones()[0].gate_port, 0x50);
    EXPECT_NEAR(pit->tones()[0].hz, 1491.5, 0.1);
}

TEST(Tone, Port50IsNoGateOffAQb20) {
    TestMachine m("7R15");
    on(m, [] { tone(800, 0, speaker_gate::QB20_PORT_50); });
    EXPECT_TRUE(m->device<platform::Pit8254>()->tones().empty());
}

TEST(Delay, MillisecondsAreMeasuredOnCounterZero) {
    for (uint16_t ms : {1, 5, 40}) {
        TestMachine m("PC");
        m->trace().enable(false);
        uint64_t before = m->clock().now_ns();
        on(m, [ms] { ms_delay(ms); });
        double took = double(m->clock().now_ns() - before) / 1e6;
        EXPECT_GE(took, ms) << ms;
        EXPECT_LT(took, ms + 0.1) << ms;
    }
}

}  // namespace
