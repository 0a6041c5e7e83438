/*
 * Runs the server side of the RIPL protocol on a simulated PC and checks it down to port writes,
 * tick counts and result codes. A Line ties COM1 to a peer: ModelLine to the client model, which
 * answers the protocol and can be told to misbehave, ScriptLine to one that records what it gets
 * and sends what a test schedules. serve() takes the steps in the order the client needs: search,
 * identification, header, rate switch, data. It adds a different hundred to the result of the step
 * that fails, so one number tells both where and how an exchange ended.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "kit_test.h"
#include "platform/dos.h"
#include "platform/lines/scripted_peer.h"
#include "platform/machine/clock.h"
#include "platform/lines/ripl_client.h"
#include "platform/machine/uart8250.h"
#include "ripl/ripl.h"

using kit_test::TestMachine;
using namespace platform;

namespace {

constexpr uint16_t COM1 = 0x3F8;

// The same seed gives the same bytes on every run, as the standard fixes the sequence of mt19937,
// so a failing image can be reproduced.
std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(g());
    return v;
}

// A PC whose COM1 ends at a peer; code runs on it as a program would.
struct Line {
    explicit Line(std::shared_ptr<LineEnd> end) : peer(std::move(end)) {
        // The port trace is off unless a test turns it on again; the tests that compare port
        // accesses do so first.
        m->trace().enable(false);
        // Connects the member, not the argument: `end` was moved from in the initializer and is
        // empty by now.
        com_uart(*m, 1)->connect(peer);
        // The budget counts from the present time and is 600 seconds of the machine's clock. The
        // 64K image needs at least 11 of them at 115200 baud: 65536 bytes, each sent and echoed,
        // at about 87 us a character.
        m->clock().set_budget_ns(m->clock().now_ns() + 600ULL * 1000000000ULL);
    }
    RunResult run(const std::function<int()>& f) { return m.run(f); }
    uint64_t now() { return m->clock().now_ns(); }
    // The image in the far heap.
    FarPtr load(const std::vector<uint8_t>& data) {
        FarPtr p = farmalloc(uint32_t(data.size()));
        put(p, data);
        return p;
    }
    // Writes by linear address, so an image that runs past offset FFFF of its segment is still
    // laid down in one piece, whatever the code under test makes of the pointer.
    void put(FarPtr p, const std::vector<uint8_t>& data) {
        for (size_t i = 0; i < data.size(); i++) m->memory().write(p.linear() + uint32_t(i), data[i]);
    }

    TestMachine m{"PC"};
    std::shared_ptr<LineEnd> peer;
};

struct ModelLine : Line {
    explicit ModelLine(RiplClient::Options o = {}) : Line(std::make_shared<RiplClient>(o)) {}
    // The cast is unchecked. It holds because the constructor put a RiplClient there, so `peer`
    // must not be replaced by another kind of line end.
    RiplClient& client() { return static_cast<RiplClient&>(*peer); }
};

struct ScriptLine : Line {
    ScriptLine() : Line(std::make_shared<ScriptedPeer>()) {}
    ScriptedPeer& script() { return static_cast<ScriptedPeer&>(*peer); }
};

// A whole exchange as a server runs it; the result of the first step that fails.
int serve(uint16_t port, FarPtr image, uint32_t n, uint8_t code, const char* point = RIPL_POINT_BOOT,
          std::string* sysid_out = nullptr) {
    // The search has to go out at 1200 baud (code 0), the rate the client listens at; it does not
    // see one sent at another rate.
    set_baud(port, 0);
    int r = LINK_NO_REPLY;
    // A wrong reply is retried just like silence, and the result of the last of the five tries is
    // the one reported.
    for (int tries = 0; tries < 5 && r != LINK_OK; tries++) r = search_client(port, point);
    if (r != LINK_OK) return 100 + r;
    // Room for 256 characters and the terminating zero.
    char sysid[257];
    if ((r = rcvsysid(port, sysid, 256)) != LINK_OK) return 200 + r;
    if (sysid_out) *sysid_out = sysid;
    ripl_header h;
    h.byte_count = n;
    h.baud_code = code;
    if ((r = xmitriplheader(port, h)) != LINK_OK) return 300 + r;
    // The header is still sent at 1200 baud, so the port may change rate only once its last echo
    // is in.
    set_baud(port, code);
    // The client switches within three ticks of its last header echo. Without the wait the first
    // image byte could reach it at the old rate.
    wait_ticks(3);
    // The last argument is the number of bytes between progress reports: 12 at code 0, 1152 at
    // code 11.
    if ((r = xmitripldata(port, image, n, uint16_t(baud_rate(code) / 100))) != LINK_OK) return 400 + r;
    return LINK_OK;
}

TEST(RiplHeader, ExampleBytes) {
    ripl_header h;
    h.load_segment = 0x07C0;
    h.byte_count = 4660;
    h.baud_code = 7;
    uint8_t b[11];
    h.bytes(b);
    // Words go low byte first: 07C0 as C0 07, 4660 (1234 hex) as 34 12. The first nine bytes add
    // up to 114 hex, and its negative, FEEC, follows as EC FE.
    EXPECT_EQ(hex_bytes(b, 11), "00 00 C0 07 34 12 00 00 07 EC FE");
    EXPECT_EQ(h.check_word, 0xFEEC);
}

TEST(RiplHeader, LengthOf64KAndClampedCode) {
    ripl_header h;
    h.byte_count = 65536;
    h.baud_code = 10;
    h.load_segment = 0x1000;
    uint8_t b[11];
    h.bytes(b);
    // From the third byte on: the segment 1000, the length as four bytes (65536 is 00 00 01 00, so
    // it needs the third of them), and code 10 sent as 9, which has the same divisor.
    EXPECT_EQ(hex_bytes(b + 2, 7), "00 10 00 00 01 00 09");
    uint16_t sum = 0;
    for (int i = 0; i < 11; i += 1) sum = uint16_t(sum + (i < 9 ? b[i] : 0));
    EXPECT_EQ(uint16_t(sum + (b[9] | b[10] << 8)), 0);
}

TEST(RiplCheckWord, TwosComplementOfTheSum) {
    std::vector<uint8_t> zero_sum(257, 0xFF);  // 257 x 255 = 65535; one more makes 65536
    zero_sum.push_back(1);
    EXPECT_EQ(check_word_of(zero_sum.data(), uint32_t(zero_sum.size())), 0x0000);
    uint8_t one = 1;
    EXPECT_EQ(check_word_of(&one, 1), 0xFFFF);
    // An empty image has the sum 0 and so the check word 0; with length 0 a null pointer is
    // accepted.
    EXPECT_EQ(check_word_of(nullptr, 0), 0x0000);
}

struct CodeCase {
    int code;
    uint16_t divisor;
    uint32_t rate;
};
class RiplBaudCodes : public ::testing::TestWithParam<CodeCase> {};
TEST_P(RiplBaudCodes, DivisorAndPrintedRate) {
    auto c = GetParam();
    EXPECT_EQ(baud_divisor(uint8_t(c.code)), c.divisor);
    EXPECT_EQ(baud_rate(uint8_t(c.code)), c.rate);
    EXPECT_EQ(RiplClient::code_rate(uint8_t(c.code)), c.rate);  // the client's table agrees
}
// The rate is 115200 over the divisor, rounded down: 115200 / 58 gives 1986. Codes 9 and 10 share
// a divisor, and the codes above 11 tried here fall back to 9600.
INSTANTIATE_TEST_SUITE_P(Table, RiplBaudCodes,
                         ::testing::Values(CodeCase{0, 96, 1200}, CodeCase{1, 64, 1800}, CodeCase{2, 58, 1986},
                                           CodeCase{3, 48, 2400}, CodeCase{4, 32, 3600}, CodeCase{5, 24, 4800},
                                           CodeCase{6, 16, 7200}, CodeCase{7, 12, 9600}, CodeCase{8, 6, 19200},
                                           CodeCase{9, 3, 38400}, CodeCase{10, 3, 38400}, CodeCase{11, 1, 115200},
                                           CodeCase{12, 12, 9600}, CodeCase{255, 12, 9600}),
                         kit_test::named([](const CodeCase& c) { return "code" + std::to_string(c.code); }));

TEST(RiplPort, PresenceTestReadsMcrBackAndRestoresIt) {
    ModelLine l;
    com_uart(*l.m, 2)->set_fitted(false);
    // Both start as the opposite of what is expected, so a call that never ran cannot pass for a
    // right answer.
    bool com1 = false, com2 = true;
    l.run([&] {
        outp(COM1 + 4, 0x03);
        com1 = com_port_present(COM1);
        com2 = com_port_present(0x2F8);
        return inp(COM1 + 4);
    });
    EXPECT_TRUE(com1);
    EXPECT_FALSE(com2);
    EXPECT_EQ(com_uart(*l.m, 1)->mcr(), 0x03);
    // Interrupts must be enabled again when the test of the ports is over.
    EXPECT_TRUE(l.m->iflag());
}

TEST(RiplPort, PresenceTestSequence) {
    ModelLine l;
    l.m->trace().enable(true);
    bool present = false;
    l.run([&] {
        outp(COM1 + 4, 0x0B);
        // Drops the setup write above from the trace, leaving just the accesses of the presence
        // test.
        l.m->trace().clear();
        present = com_port_present(COM1);
        return 0;
    });
    EXPECT_TRUE(present);
    std::vector<std::string> ports;
    for (auto& s : l.m->trace().lines())
        if (s.find(" 03FC ") != std::string::npos) ports.push_back(s);
    EXPECT_EQ(ports, (std::vector<std::string>{"in 03FC -> 0B", "out 03FC <- 04", "in 03FC -> 04", "out 03FC <- 0B"}));
}

TEST(RiplPort, SetBaudWritesTheLatchThenWaitsTwoTicks) {
    ScriptLine l;
    l.m->trace().enable(true);
    uint64_t t0 = 0, t1 = 0;
    l.run([&] {
        t0 = l.now();
        set_baud(COM1, 7);
        t1 = l.now();
        return 0;
    });
    std::vector<std::string> outs;
    for (auto& s : l.m->trace().lines())
        if (s.rfind("out", 0) == 0) outs.push_back(s);
    // 83 opens the divisor latch while keeping 8 data bits, no parity and one stop bit; the
    // divisor 12 goes in low byte first; 03 closes the latch, so that 03F8 is the data register
    // again.
    EXPECT_EQ(outs, (std::vector<std::string>{"out 03FB <- 83", "out 03F8 <- 0C", "out 03F9 <- 00", "out 03FB <- 03"}));
    // The wait counts tick edges and may start anywhere inside a tick, so two ticks last more than
    // one period and at most two. The 10000 ns allow for the port accesses themselves.
    EXPECT_GT(t1 - t0, ns_for_ticks(1));
    EXPECT_LE(t1 - t0, ns_for_ticks(2) + 10000);
}

TEST(RiplPort, BreakHeldTwoTicks) {
    ScriptLine l;
    uint8_t lcr = 0;
    l.run([&] {
        outp(COM1 + 3, 0x03);
        send_break(COM1);
        lcr = inp(COM1 + 3);
        return 0;
    });
    auto& b = l.script().breaks;
    ASSERT_EQ(b.size(), 2u);
    EXPECT_TRUE(b[0].first);
    EXPECT_FALSE(b[1].first);
    EXPECT_GT(b[1].second - b[0].second, ns_for_ticks(1));
    EXPECT_LE(b[1].second - b[0].second, ns_for_ticks(2) + 10000);
    // The line settings from before the break are back, with the break bit off.
    EXPECT_EQ(lcr, 0x03);
}

struct SearchCase {
    int reply;  // -1: none
    int result;
};
class RiplSearch : public ::testing::TestWithParam<SearchCase> {};

// The search bytes, and what each kind of reply makes of the search.
TEST_P(RiplSearch, ReplyDecides) {
    auto c = GetParam();
    ScriptLine l;
    int r = -1;
    uint64_t t_end = 0;
    l.run([&] {
        set_baud(COM1, 0);
        uint64_t t = l.now();
        // Five ticks fall into the wait for a reply: the break takes up to two, and the 17 search
        // bytes at 1200 baud about 142 ms, or 2.6 more. A byte due much earlier would arrive while
        // the search is still being sent.
        if (c.reply >= 0) l.script().send_at(t + ns_for_ticks(5), uint8_t(c.reply));
        r = search_client(COM1, RIPL_POINT_BOOT);
        t_end = l.now();
        return 0;
    });
    EXPECT_EQ(r, c.result);
    std::string sent(l.script().sent.begin(), l.script().sent.end());
    EXPECT_EQ(sent, "\x05Vorn RIPL boot.\x1F");
    if (c.reply < 0) {
        // The wait after the US byte is 2 ticks at most.
        EXPECT_LE(t_end - l.script().sent_at.back(), ns_for_ticks(2) + ns_for_ticks(1));
    }
}
INSTANTIATE_TEST_SUITE_P(Replies, RiplSearch,
                         ::testing::Values(SearchCase{-1, LINK_NO_REPLY}, SearchCase{0x16, LINK_OK},
                                           SearchCase{0x15, LINK_BAD_ECHO}, SearchCase{0x00, LINK_BAD_ECHO}),
                         kit_test::named([](const SearchCase& c) { return c.reply < 0 ? std::string("no_reply") : "reply" + kit_test::hex(c.reply); }));

TEST(RiplSearch, WrongReplyIsSearchedAgainWithANewBreak) {
    ModelLine l;
    // Without a `sessions` item the fault spoils one search only, so the second one is answered
    // properly.
    l.client().faults = RiplClientFaults::parse("wrong-reply=0x15");
    int first = -1, second = -1;
    l.run([&] {
        set_baud(COM1, 0);
        first = search_client(COM1, RIPL_POINT_BOOT);
        second = search_client(COM1, RIPL_POINT_BOOT);
        return 0;
    });
    EXPECT_EQ(first, LINK_BAD_ECHO);
    EXPECT_EQ(second, LINK_OK);
    // The client needs a break before it listens for a search, so the retry must send its own.
    EXPECT_EQ(l.client().breaks_seen, 2);
    EXPECT_EQ(l.client().searches_seen, 2);
}

TEST(RiplSearch, OtherPointIsNotAnswered) {
    ModelLine l;
    int r = -1;
    l.run([&] {
        set_baud(COM1, 0);
        r = search_client(COM1, RIPL_POINT_MFG);
        return 0;
    });
    EXPECT_EQ(r, LINK_NO_REPLY);
    // The client compares the whole search text; one for another point is not even counted.
    EXPECT_EQ(l.client().searches_seen, 0);
}

TEST(RiplSearch, StuckTransmitterFailsWithinThreeTicks) {
    ModelLine l;
    com_uart(*l.m, 1)->set_transmitter_stuck(true);
    int r = -1, b = 0;
    uint64_t t = 0;
    l.run([&] {
        set_baud(COM1, 0);
        r = search_client(COM1, RIPL_POINT_BOOT);
        // Times a single byte apart from the search, to show that send_byte itself gives up, with
        // -1, after two to three ticks.
        uint64_t t0 = l.now();
        b = send_byte(COM1, 0x41);
        t = l.now() - t0;
        return 0;
    });
    EXPECT_EQ(r, LINK_TX_FAIL);
    EXPECT_EQ(b, -1);
    EXPECT_GT(t, ns_for_ticks(2));
    EXPECT_LE(t, ns_for_ticks(3) + 10000);
}

struct SysidCase {
    std::string sent;
    std::string stored;
};
class RiplSysid : public ::testing::TestWithParam<SysidCase> {};

// The identification is echoed in full (the header step then works) and
// stored up to 256 characters.
TEST_P(RiplSysid, EchoedAndStored) {
    auto c = GetParam();
    RiplClient::Options o;
    o.sysid = c.sent;
    ModelLine l(o);
    std::string got;
    int r = -1;
    auto data = random_bytes(20, 1);
    l.run([&] {
        r = serve(COM1, l.load(data), uint32_t(data.size()), 11, RIPL_POINT_BOOT, &got);
        return 0;
    });
    EXPECT_EQ(r, LINK_OK);
    EXPECT_EQ(got, c.stored);
    EXPECT_EQ(l.client().image, data);
}
// Covers empty, short, exactly full, 44 over and one over. Characters past 256 are dropped from
// the stored text but must still be echoed, or the client would not go on to the header.
INSTANTIATE_TEST_SUITE_P(Lengths, RiplSysid,
                         ::testing::Values(SysidCase{"", ""}, SysidCase{"QB10 client", "QB10 client"},
                                           SysidCase{std::string(256, 'a'), std::string(256, 'a')},
                                           SysidCase{std::string(256, 'b') + std::string(44, 'c'), std::string(256, 'b')},
                                           SysidCase{std::string(257, 'd'), std::string(256, 'd')}),
                         kit_test::named([](const SysidCase& c) { return "length" + std::to_string(c.sent.size()); }));

TEST(RiplHeaderStep, BadFirstEchoStopsBeforeTheSecondByte) {
    ModelLine l;
    l.client().faults = RiplClientFaults::parse("bad-echo=0");
    int r = -1;
    auto data = random_bytes(10, 2);
    l.run([&] {
        r = serve(COM1, l.load(data), 10, 7);
        return 0;
    });
    EXPECT_EQ(r, 300 + LINK_BAD_ECHO);
    // Echoes are numbered from 0 at the first header byte. One received byte proves that the
    // server checks an echo before it sends the next byte.
    EXPECT_EQ(l.client().header.size(), 1u);
}

struct RateCase {
    uint8_t code;
    size_t bytes;
};
class RiplExchange : public ::testing::TestWithParam<RateCase> {};

// A whole exchange delivers the image byte for byte, with both check words good.
TEST_P(RiplExchange, DeliversTheImage) {
    auto c = GetParam();
    ModelLine l;
    auto data = random_bytes(c.bytes, c.code);
    int r = -1;
    l.run([&] {
        r = serve(COM1, l.load(data), uint32_t(data.size()), c.code);
        return 0;
    });
    ASSERT_EQ(r, LINK_OK);
    EXPECT_TRUE(l.client().header_ok);
    EXPECT_TRUE(l.client().image_ok);
    EXPECT_EQ(l.client().completed, 1);
    EXPECT_EQ(l.client().image, data);
    EXPECT_EQ(l.client().header[8], clamp_baud_code(c.code));
    // The UART is left at the exchange's rate; nothing sets it back to 1200 afterwards.
    EXPECT_EQ(com_uart(*l.m, 1)->baud(), baud_rate(c.code));
}
INSTANTIATE_TEST_SUITE_P(Rates, RiplExchange,
                         ::testing::Values(RateCase{0, 60}, RateCase{2, 100}, RateCase{7, 1000}, RateCase{9, 3000},
                                           RateCase{11, 6000}),
                         kit_test::named([](const RateCase& c) { return "code" + std::to_string(c.code); }));

TEST(RiplExchange, ImageOf64KAcrossSegments) {
    ModelLine l;
    auto data = random_bytes(65536, 9);
    int r = -1;
    FarPtr at;
    l.run([&] {
        // The image starts inside a paragraph, so its pointer must carry into the segment.
        FarPtr block = farmalloc(uint32_t(data.size()) + 16);
        // The 16 spare bytes make room for this shift by 9. With a nonzero offset, 65536 bytes
        // cannot be reached through one segment value.
        at = {block.seg, uint16_t(block.off + 9)};
        l.put(at, data);
        r = serve(COM1, at, uint32_t(data.size()), 11);
        return 0;
    });
    ASSERT_EQ(r, LINK_OK);
    EXPECT_NE(at.off, 0);
    // Byte 6 is the third byte of the length, which is 1 for 65536; a length cut to 16 bits would
    // be sent as 0.
    EXPECT_EQ(l.client().header[6], 1);
    EXPECT_EQ(l.client().image, data);
    EXPECT_TRUE(l.client().image_ok);
}

TEST(RiplExchange, ImageSummingToZeroEndsWithZeroCheckBytes) {
    ModelLine l;
    std::vector<uint8_t> data(257, 0xFF);
    data.push_back(1);
    int r = -1;
    l.run([&] {
        r = serve(COM1, l.load(data), uint32_t(data.size()), 11);
        return 0;
    });
    ASSERT_EQ(r, LINK_OK);
    // The sum is 65536, which is 0 in 16 bits. The two check bytes are sent all the same, and the
    // client waits for them.
    EXPECT_EQ(l.client().check, (std::vector<uint8_t>{0, 0}));
    EXPECT_TRUE(l.client().image_ok);
}

struct FaultCase {
    std::string faults;
    int result;
    int completed;  // exchanges the client received to the end
};
class RiplClientFaultsTest : public ::testing::TestWithParam<FaultCase> {};

// What each client fault makes of the exchange.
TEST_P(RiplClientFaultsTest, EndsTheExchange) {
    auto c = GetParam();
    ModelLine l;
    l.client().faults = RiplClientFaults::parse(c.faults);
    auto data = random_bytes(200, 3);
    int r = -1;
    l.run([&] {
        r = serve(COM1, l.load(data), uint32_t(data.size()), 7);
        return 0;
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(l.client().completed, c.completed);
}
// Positions count on from the header: 0 to 10 are its bytes, 11 to 210 the 200 image bytes, 211
// and 212 the check word. So 5 fails in the header step and 11 on the first image byte. Nine
// silent searches outlast the five tries of serve(), and so do five wrong replies.
INSTANTIATE_TEST_SUITE_P(Faults, RiplClientFaultsTest,
                         ::testing::Values(FaultCase{"late-switch", 400 + LINK_BAD_ECHO, 0},
                                           FaultCase{"silent-at=5", 300 + LINK_NO_REPLY, 0},
                                           FaultCase{"silent-at=50", 400 + LINK_NO_REPLY, 0},
                                           FaultCase{"bad-echo=11", 400 + LINK_BAD_ECHO, 0},
                                           // the last check byte: the client has it all, its echo is wrong
                                           FaultCase{"bad-echo=212", 400 + LINK_BAD_ECHO, 1},
                                           FaultCase{"silent-searches=9", 100 + LINK_NO_REPLY, 0},
                                           FaultCase{"wrong-reply=0x06,sessions=5", 100 + LINK_BAD_ECHO, 0}),
                         kit_test::named([](const FaultCase& c) { return c.faults; }));

TEST(RiplClientFaultsParse, RefusesUnknownItems) {
    EXPECT_THROW(RiplClientFaults::parse("bogus"), std::invalid_argument);
    EXPECT_THROW(RiplClientFaults::parse("bad-echo=x"), std::invalid_argument);
    auto f = RiplClientFaults::parse("bad-echo=3,sessions=2,late-switch");
    EXPECT_EQ(f.bad_echo_at, 3);
    EXPECT_EQ(f.sessions, 2);
    EXPECT_TRUE(f.late_switch);
}

// Takes the steps by hand instead of through serve(), so that the one byte left without an echo
// can be timed alone.
TEST(RiplExchange, SilentClientIsLostWithinSixTicks) {
    ModelLine l;
    l.client().faults = RiplClientFaults::parse("silent-at=3");
    int r = -1;
    uint64_t waited = 0;
    l.run([&] {
        set_baud(COM1, 0);
        while (search_client(COM1, RIPL_POINT_BOOT) != LINK_OK) {
        }
        char id[257];
        rcvsysid(COM1, id, 256);
        ripl_header h;
        h.byte_count = 5;
        uint8_t b[11];
        h.bytes(b);
        // Bytes 0 to 2 are still echoed; the client falls silent at byte 3, sent below.
        for (int i = 0; i < 3; i++) send_echoed(COM1, b[i], 6);
        uint64_t t0 = l.now();
        r = send_echoed(COM1, b[3], 6);
        waited = l.now() - t0;
        return 0;
    });
    EXPECT_EQ(r, LINK_NO_REPLY);
    // The limit of six ticks starts inside a tick, so the loss is noticed after more than five
    // periods and at most six, plus a little for the port accesses.
    EXPECT_GT(waited, ns_for_ticks(5));
    EXPECT_LE(waited, ns_for_ticks(6) + 20000);
}

TEST(RiplData, ProgressEveryIntervalBytes) {
    ModelLine l;
    auto data = random_bytes(30, 4);
    std::string out;
    auto res = l.run([&] {
        set_baud(COM1, 0);
        while (search_client(COM1, RIPL_POINT_BOOT) != LINK_OK) {
        }
        char id[257];
        rcvsysid(COM1, id, 256);
        ripl_header h;
        h.byte_count = 30;
        h.baud_code = 7;
        xmitriplheader(COM1, h);
        set_baud(COM1, 7);
        wait_ticks(3);
        // Clears what was printed so far, so that the comparison below sees the progress output
        // alone.
        l.m->out_text.clear();
        return xmitripldata(COM1, l.load(data), 30, 12);
    });
    EXPECT_EQ(res.exit_code, LINK_OK);
    // The count is of bytes left, printed at the start and after every 12: 30, 18, 6, then 0 at
    // the end. Blanks wipe the old number before a new one, as 6 would otherwise leave the 8 of 18
    // standing; the final 0 carries its blanks behind it.
    EXPECT_EQ(res.out, "\r       \r30\r       \r18\r       \r6\r0      ");
    EXPECT_EQ(l.client().image, data);
}

}  // namespace
