// The V40 serial unit at register level, with a scripted peer on its line.
#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/dos.h"
#include "platform/card/card_firmware.h"
#include "platform/card/v40_scu.h"
#include "platform/lines/scripted_peer.h"

using kit_test::TestMachine;
using platform::ScriptedPeer;
using platform::V40Scu;
namespace scu = platform::scu;
namespace line = platform::line;

namespace {

constexpr uint16_t BASE = 0xFF00;
constexpr uint64_t MS = 1'000'000;

struct Card {
    TestMachine m{"QB20"};
    std::shared_ptr<ScriptedPeer> peer = std::make_shared<ScriptedPeer>();
    V40Scu& scu() { return *m->device<V40Scu>(); }
    Card() {
        scu().connect(peer);
        m->set_iflag(false);  // the tests look at the 8259's requests themselves
    }
    uint8_t in(uint16_t port) { return m->io_read(port); }
    void out(uint16_t port, uint8_t v) { m->io_write(port, v); }
    void wait(uint64_t ns) { m->bus_cycle(ns); }
    uint64_t now() { return m->clock().now_ns(); }
    void open(uint8_t mask = 3) {
        out(BASE + 2, 0x4E);
        out(BASE + 1, 0x35);
        out(BASE + 3, mask);
    }
};

TEST(Scu, FittedOnV40CardsOnly) {
    for (const std::string model : {"QB20", "7R15", "3T50", "3T51", "3T52"}) {
        TestMachine m(model);
        ASSERT_NE(m->device<V40Scu>(), nullptr) << model;
        EXPECT_EQ(m->io_read(0xFFFC), 0xFF);
        EXPECT_EQ(m->io_read(0xFFF8), 0x00);
    }
    TestMachine qb10("QB10");
    EXPECT_EQ(qb10->device<V40Scu>(), nullptr);
    TestMachine pc("PC");
    EXPECT_EQ(pc->device<V40Scu>(), nullptr);
}

TEST(Scu, BaseFollowsTheAddressRegisters) {
    Card c;
    c.out(0xFFFC, 0x03);
    c.out(0xFFF8, 0x10);
    EXPECT_EQ(c.scu().base(), 0x0310);
    c.out(0x0311, 0x35);
    EXPECT_EQ(c.scu().command(), 0x35 & ~scu::CMD_ERROR_RESET);
    EXPECT_EQ(c.in(0x0311) & scu::TX_READY, scu::TX_READY);
    EXPECT_EQ(c.in(0xFF01), 0xFF);  // nothing answers at the old base any more
}

TEST(Scu, MovedOverAnotherDevicesPortsItTakesThemUntilItMovesOn) {
    Card c;
    c.out(0x61, 0x03);  // the timer's speaker gates
    ASSERT_EQ(c.in(0x61), 0x03);
    c.out(0xFFFC, 0x00);
    c.out(0xFFF8, 0x60);  // base 0060h: the unit's status is at 0061h now
    EXPECT_EQ(c.in(0x61), c.scu().status());
    EXPECT_NE(c.in(0x61), 0x03);
    c.out(0xFFFC, 0xFF);
    c.out(0xFFF8, 0x00);
    EXPECT_EQ(c.in(0x61), 0x03);  // the timer answers there again
    EXPECT_EQ(c.in(BASE + 1), c.scu().status());
}

// A line end that keeps the rates it is told, with the bytes it had been sent by then.
struct RateEnd : platform::LineEnd {
    std::string name() const override { return "rates"; }
    void set_rate(uint32_t baud, int bits) override { told.push_back({baud, bits, sent}); }
    void transmit(uint8_t, uint64_t) override { sent++; }
    std::optional<platform::SerialByte> receive(uint64_t) override { return std::nullopt; }
    struct Told {
        uint32_t baud;
        int bits, after;
        bool operator==(const Told&) const = default;
    };
    std::vector<Told> told;
    int sent = 0;
};

TEST(Scu, TheLineEndHearsOfANewRateBeforeTheFirstByteAtIt) {
    Card c;
    auto end = std::make_shared<RateEnd>();
    c.scu().connect(end);
    c.open();
    c.out(BASE, 'a');
    c.wait(2 * MS);
    c.m->device<platform::CardFirmware>()->scu_baud = 15;  // system function 5, in effect
    c.out(BASE, 'b');
    c.wait(MS);
    c.out(BASE, 'c');
    c.wait(MS);
    ASSERT_EQ(end->sent, 3);
    EXPECT_EQ(end->told, (std::vector<RateEnd::Told>{{9600, 10, 0}, {9600, 10, 0}, {115200, 10, 1}}));
}

// A server that has sent nothing yet receives at the rate it set, not at the one before it.
TEST(Scu, ALineEndThatOnlyReceivesHearsOfANewRateAtTheNextAccess) {
    Card c;
    auto end = std::make_shared<RateEnd>();
    c.scu().connect(end);
    c.open();
    c.m->device<platform::CardFirmware>()->scu_baud = 15;
    c.in(BASE + 1);
    ASSERT_EQ(end->sent, 0);
    EXPECT_EQ(end->told.back(), (RateEnd::Told{115200, 10, 0}));
}

TEST(Scu, ReceivesAByteAndRaisesIrq1WhenAllowed) {
    Card c;
    c.out(scu::PORT_OPCN, 7);
    c.open(2);
    c.peer->send_at(c.now() + MS, 'A');
    c.wait(MS / 2);
    EXPECT_EQ(c.in(BASE + 1) & scu::RX_READY, 0);
    c.wait(MS);
    EXPECT_EQ(c.in(BASE + 1) & scu::RX_READY, scu::RX_READY);
    EXPECT_EQ(c.m->pic().pending(), 1);
    EXPECT_EQ(c.in(BASE), 'A');
    EXPECT_EQ(c.in(BASE + 1) & scu::RX_READY, 0);
}

struct IrqCase {
    uint8_t opcn, mask, pic_mask;
    bool raised;
};
class ScuIrq : public ::testing::TestWithParam<IrqCase> {};

TEST_P(ScuIrq, MaskAndConnection) {
    auto p = GetParam();
    Card c;
    c.out(0x21, p.pic_mask);
    c.out(scu::PORT_OPCN, p.opcn);
    c.open(p.mask);
    c.peer->send_at(c.now() + 10, 'x');
    c.wait(1000);
    EXPECT_EQ(c.m->pic().pending() == 1, p.raised);
}

INSTANTIATE_TEST_SUITE_P(Table, ScuIrq,
                         ::testing::Values(IrqCase{7, 2, 0x00, true}, IrqCase{7, 3, 0x00, false},
                                           IrqCase{7, 1, 0x00, false}, IrqCase{0, 2, 0x00, false},
                                           IrqCase{7, 2, 0x02, false}),
                         kit_test::named([](const IrqCase& c) {
                             return dos::format("opcn %02X mask %02X pic %02X", c.opcn, c.mask, c.pic_mask);
                         }));

TEST(Scu, UnmaskingWithAByteWaitingRaisesIt) {
    Card c;
    c.out(scu::PORT_OPCN, 7);
    c.open(3);
    c.peer->send_at(c.now() + 10, 'x');
    c.wait(1000);
    EXPECT_EQ(c.m->pic().pending(), -1);
    c.out(BASE + 3, 2);
    EXPECT_EQ(c.m->pic().pending(), 1);
}

struct ErrorCase {
    uint8_t flags, status;
};
class ScuErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScuErrors, LineConditionsShowInTheStatusUntilReset) {
    Card c;
    c.open();
    c.peer->send_at(c.now() + 10, 0, GetParam().flags);
    c.wait(1000);
    EXPECT_EQ(c.in(BASE + 1) & 0x7A, GetParam().status | scu::RX_READY);
    c.in(BASE);
    EXPECT_EQ(c.in(BASE + 1) & 0x78, GetParam().status);  // reading the byte leaves them
    c.out(BASE + 1, 0x35);                                // error reset
    EXPECT_EQ(c.in(BASE + 1) & 0x78, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ScuErrors,
                         ::testing::Values(ErrorCase{line::FRAMING, scu::FRAMING}, ErrorCase{line::PARITY, scu::PARITY},
                                           ErrorCase{line::OVERRUN, scu::OVERRUN},
                                           ErrorCase{line::BREAK | line::FRAMING, scu::BREAK | scu::FRAMING}),
                         kit_test::named([](const ErrorCase& c) { return kit_test::line_conditions(c.flags); }));

TEST(Scu, ASecondByteBeforeTheFirstIsReadOverruns) {
    Card c;
    c.open();
    c.peer->send_at(c.now() + 10, '1');
    c.peer->send_at(c.now() + 20, '2');
    c.wait(1000);
    EXPECT_EQ(c.in(BASE + 1) & scu::OVERRUN, scu::OVERRUN);
    EXPECT_EQ(c.in(BASE), '2');
}

TEST(Scu, WithTheReceiverOffNothingIsTakenIn) {
    Card c;
    c.out(BASE + 1, scu::CMD_TX_ENABLE);
    c.peer->send_at(c.now() + 10, 'z');
    c.wait(1000);
    EXPECT_EQ(c.in(BASE + 1) & scu::RX_READY, 0);
    c.out(BASE + 1, 0x35);
    c.wait(1000);
    EXPECT_EQ(c.in(BASE + 1) & scu::RX_READY, 0);  // it was not kept for later
}

TEST(Scu, SendsAtTheFirmwareRateOneCharacterTimeEach) {
    for (auto [code, baud] : {std::pair<uint8_t, uint32_t>{11, 9600}, {15, 115200}, {0, 110}}) {
        Card c;
        c.m->device<platform::CardFirmware>()->scu_baud = code;
        c.open();
        uint64_t t0 = c.now();
        ASSERT_EQ(c.in(BASE + 1) & scu::TX_READY, scu::TX_READY);
        c.out(BASE, 'h');
        c.out(BASE, 'i');
        EXPECT_EQ(c.in(BASE + 1) & scu::TX_READY, 0);  // both registers full
        c.wait(3 * platform::char_time_ns(baud));
        ASSERT_EQ(c.peer->sent, (std::vector<uint8_t>{'h', 'i'})) << baud;
        uint64_t ct = platform::char_time_ns(baud, 10);
        EXPECT_NEAR(double(c.peer->sent_at[0] - t0), double(ct), 3000.0);
        EXPECT_NEAR(double(c.peer->sent_at[1] - t0), double(2 * ct), 3000.0);
        EXPECT_EQ(c.in(BASE + 1) & (scu::TX_READY | scu::TX_EMPTY), scu::TX_READY | scu::TX_EMPTY);
    }
}

TEST(Scu, TwoStopBitsTakeElevenBitTimes) {
    Card c;
    c.out(BASE + 2, 0xCE);
    c.out(BASE + 1, 0x35);
    EXPECT_EQ(c.scu().bits_per_char(), 11);
    uint64_t t0 = c.now();
    c.out(BASE, 'q');
    c.wait(2 * MS);
    ASSERT_EQ(c.peer->sent.size(), 1u);
    EXPECT_NEAR(double(c.peer->sent_at[0] - t0), double(platform::char_time_ns(9600, 11)), 3000.0);
}

TEST(Scu, TheSerialConsoleGoesOutThroughIt) {
    Card c;
    c.m->device<platform::CardFirmware>()->route = 1;
    c.m->device<platform::CardFirmware>()->teletype('o', platform::Stream::Out);
    c.m->device<platform::CardFirmware>()->teletype('k', platform::Stream::Out);
    c.wait(5 * MS);
    EXPECT_EQ(c.peer->sent, (std::vector<uint8_t>{'o', 'k'}));
}

TEST(Scu, RegistersLastBetweenRuns) {
    Card c;
    c.out(scu::PORT_OPCN, 7);
    c.open(2);
    c.out(0xFFF8, 0x40);
    platform::State s;
    c.m->save(s);
    TestMachine n("QB20");
    n->load(s);
    auto* scu2 = n->device<V40Scu>();
    EXPECT_EQ(scu2->base(), 0xFF40);
    EXPECT_EQ(scu2->opcn(), 7);
    EXPECT_EQ(scu2->mode(), 0x4E);
    EXPECT_EQ(scu2->mask(), 2);
    n->reset();
    EXPECT_EQ(scu2->base(), 0xFF00);
    EXPECT_EQ(scu2->mask(), 3);
}

}  // namespace
