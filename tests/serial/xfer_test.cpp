// Packets, their checksum, sending and receiving on both links, and the
// client and server engines against the file server model and scripted peers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "kit_test.h"
#include "platform/card/v40_scu.h"
#include "platform/lines/scripted_peer.h"
#include "platform/machine/uart8250.h"
#include "platform/lines/echo_file_server.h"
#include "platform/dos.h"
#include "serial/serial_port.h"
#include "serial/xfer.h"

using kit_test::TestMachine;

namespace {

// The callable runs as the program on the test machine, so a test learns the outcome through
// variables captured by reference and through the exit code and output returned here.
platform::RunResult on(TestMachine& m, const std::function<void()>& f) { return m.run(f); }

// Holds the message of the last failure, since record_fail ends the program run and cannot return
// it. Tests that compare this text clear it before their first run.
std::string failed;
// The engine calls this when it gives up. Ending the program with exit code 2 is how a test tells
// a failed transfer from one that returned normally with code 0.
[[noreturn]] void record_fail(const char* msg) {
    failed = msg;
    dos::exit(2);
}

// Taking ints spares the callers a cast for each byte; only the low eight bits of each are kept.
std::vector<uint8_t> bytes(std::initializer_list<int> l) {
    std::vector<uint8_t> v;
    for (int b : l) v.push_back(uint8_t(b));
    return v;
}

// The packets a peer saw, split where the sender paused longer than `gap_ns`.
std::vector<std::vector<uint8_t>> packets_of(const platform::ScriptedPeer& p, uint64_t gap_ns = 3000000) {
    std::vector<std::vector<uint8_t>> out;
    // The first byte opens the first packet, so out.back() exists for every later byte, and a
    // silent sender gives an empty list. The pause is measured from the byte before and must
    // exceed gap_ns; one of exactly that length does not split.
    for (size_t i = 0; i < p.sent.size(); i++) {
        if (i == 0 || p.sent_at[i] - p.sent_at[i - 1] > gap_ns) out.emplace_back();
        out.back().push_back(p.sent[i]);
    }
    return out;
}

// One packet to send and the bytes expected on the line: checksum, kind, data size and param,
// which make a 7-byte header, then the data. The two-byte fields go low byte first.
struct WireCase {
    uint8_t kind;
    uint16_t param;
    std::string data;
    std::vector<uint8_t> wire;
};
class WireBytes : public ::testing::TestWithParam<WireCase> {};
// Supplies the test names, which must be unique within an instantiation. A kind without a name of
// its own is told apart by its number.
std::string kind_name(uint8_t kind) {
    switch (kind) {
    case PK_ACK: return "ack";
    case PK_END: return "end";
    case PK_END_QUIT: return "end_quit";
    case PK_NOT_AVAILABLE: return "not_available";
    case PK_DATA: return "data";
    default: return "kind" + std::to_string(kind);
    }
}

TEST_P(WireBytes, SentExactly) {
    const auto& c = GetParam();
    TestMachine m("PC");
    auto peer_p = std::make_shared<platform::ScriptedPeer>();
    auto& peer = *peer_p;
    platform::com_uart(*m, 1)->connect(peer_p);
    on(m, [&] {
        uart_open(0x3F8);
        uart_set_rate(0x3F8, 9600);
        xfer_engine e(xfer_link::plain_uart_client(0x3F8), record_fail);
        // send_packet is given only the size of the data, so the bytes have to be in the engine's
        // send record before the call.
        std::copy(c.data.begin(), c.data.end(), e.send_record().data());
        e.send_packet(c.kind, uint16_t(c.data.size()), c.param);
        // At ten bits a byte, the longest example of ten bytes takes about 10.4 ms at 9600 baud.
        ms_delay(20);  // until the last byte is out
    });
    EXPECT_EQ(peer.sent, c.wire);
}

// The checksum is 0xDEAD plus kind, size and param as whole numbers, plus each data byte. For
// "abc" that is 0xDEAD + 9 + 3 + 1 + 0x61 + 0x62 + 0x63 = 0xDFE0, sent as E0 DF. For the ACK it is
// 0xDEAD + 10 + 1 = 0xDEB8.
INSTANTIATE_TEST_SUITE_P(
    Examples, WireBytes,
    ::testing::Values(WireCase{PK_ACK, 1, "", bytes({0xB8, 0xDE, 0x0A, 0, 0, 1, 0})},
                      WireCase{PK_END, 0, "", bytes({0xB2, 0xDE, 0x05, 0, 0, 0, 0})},
                      WireCase{PK_END_QUIT, 0, "", bytes({0xB4, 0xDE, 0x07, 0, 0, 0, 0})},
                      WireCase{PK_NOT_AVAILABLE, 0, "", bytes({0xB1, 0xDE, 0x04, 0, 0, 0, 0})},
                      WireCase{PK_DATA, 1, "abc", bytes({0xE0, 0xDF, 0x09, 0x03, 0, 0x01, 0, 0x61, 0x62, 0x63})}),
                         kit_test::named([](const WireCase& c) { return kind_name(c.kind); }));

TEST(Wire, PullfilePausesFiveMillisecondsAfterTheFirstByte) {
    TestMachine m("PC");
    m->trace().enable(false);
    auto peer_p = std::make_shared<platform::ScriptedPeer>();
    auto& peer = *peer_p;
    platform::com_uart(*m, 1)->connect(peer_p);
    on(m, [&] {
        uart_open(0x3F8);
        uart_set_rate(0x3F8, 115200);
        xfer_engine e(xfer_link::plain_uart_client(0x3F8), record_fail);
        e.send_packet(PK_ACK, 0, 1);
        ms_delay(20);
    });
    ASSERT_EQ(peer.sent.size(), 7u);
    EXPECT_GE(peer.sent_at[1] - peer.sent_at[0], 5000000u);
    // At 115200 baud bytes follow each other about 87 us apart, so the five steps from the second
    // byte to the last take roughly 0.43 ms. A second 5 ms pause anywhere among them would break
    // the limit.
    EXPECT_LT(peer.sent_at[6] - peer.sent_at[1], 1000000u);  // then back to back
}

// Receiving on the plain link: a packet is what arrives until the gap.
struct ReceiveCase {
    // Becomes the test name as well as the note on a failure, so it has to differ from case to
    // case.
    std::string what;
    std::vector<uint8_t> wire;
    // What receive_packet must return: the kind of an accepted packet, otherwise the code for what
    // went wrong.
    uint8_t result;
};
class Receive : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(Receive, Classifies) {
    const auto& c = GetParam();
    TestMachine m("PC");
    m->trace().enable(false);
    auto peer_p = std::make_shared<platform::ScriptedPeer>();
    auto& peer = *peer_p;
    // The bytes arrive 100 us apart from 1 ms on, close enough to count as one packet, which the
    // silence after the last byte ends. An empty wire schedules nothing and so leads to the
    // timeout.
    for (size_t i = 0; i < c.wire.size(); i++) peer.send_at(1000000 + i * 100000, c.wire[i]);
    platform::com_uart(*m, 1)->connect(peer_p);
    // A marker that stays in place if the run ends before receive_packet returns.
    uint8_t got = 0xEE;
    on(m, [&] {
        xfer_engine e(xfer_link::plain_uart_client(0x3F8), record_fail);
        got = e.receive_packet();
    });
    EXPECT_EQ(got, c.result) << c.what;
}

// The "abc" packet with 0xDFE1 in its checksum field, where its contents add up to 0xDFE0.
std::vector<uint8_t> data_abc_off_by_one() {
    auto v = bytes({0xE1, 0xDF, 0x09, 0x03, 0, 0x01, 0, 0x61, 0x62, 0x63});
    return v;
}
// Works on its own copy, so the packet passed in stays as it was. The position must lie inside the
// packet, because operator[] does not check it.
std::vector<uint8_t> with(std::vector<uint8_t> v, size_t at, uint8_t b) {
    v[at] = b;
    return v;
}
std::vector<uint8_t> oversized() {
    // A well-formed header that claims 1024 bytes, followed by 1100: the excess is dropped.
    std::vector<uint8_t> v = {0, 0, PK_DATA, 0x00, 0x04, 1, 0};
    // Zero bytes add nothing to a sum, so the checksum below can be worked out from the header
    // fields alone.
    v.resize(7 + 1100, 0);
    // 1024 + 9 + 1 + 0xDEAD = 0xE2B7, stored as B7 E2. This is the right sum for the 1024 bytes
    // claimed, which leaves the excess as the reason to refuse the packet.
    uint16_t c = uint16_t(1024 + PK_DATA + 1 + 0xDEAD);
    v[0] = uint8_t(c);
    v[1] = uint8_t(c >> 8);
    return v;
}

// The checksum alone does not decide the result. Kind byte 1 comes back as PK_TIMEOUT although its
// checksum is wrong too, and kind 0 gives PK_BAD_CHECKSUM although 0xDEAD is its correct sum. The
// length must also fit exactly: an ACK with a correct checksum is refused when one byte follows
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Receive,
    ::testing::Values(
        ReceiveCase{"good", bytes({0xE0, 0xDF, 0x09, 0x03, 0, 0x01, 0, 0x61, 0x62, 0x63}), PK_DATA},
        ReceiveCase{"checksum off by one", data_abc_off_by_one(), PK_BAD_CHECKSUM},
        ReceiveCase{"kind byte 1", with(data_abc_off_by_one(), 2, 1), PK_TIMEOUT},
        ReceiveCase{"valid kind 0", bytes({0xAD, 0xDE, 0, 0, 0, 0, 0}), PK_BAD_CHECKSUM},
        ReceiveCase{"unused kind 6 travels", bytes({0xB3, 0xDE, 6, 0, 0, 0, 0}), 6},
        ReceiveCase{"nothing", {}, PK_TIMEOUT},
        ReceiveCase{"shorter than a header", bytes({0xB8, 0xDE, 0x0A}), PK_BAD_CHECKSUM},
        ReceiveCase{"data cut short", bytes({0xE0, 0xDF, 0x09, 0x03, 0, 0x01, 0, 0x61, 0x62}), PK_BAD_CHECKSUM},
        ReceiveCase{"a byte too many", bytes({0xB8, 0xDE, 0x0A, 0, 0, 1, 0, 0}), PK_BAD_CHECKSUM},
        ReceiveCase{"beyond the record", oversized(), PK_BAD_CHECKSUM}),
    kit_test::named([](const ReceiveCase& c) { return c.what; }));

// A cut-short packet must not pass on the bytes an earlier packet left in the record.
TEST(Receive, ShortPacketNeverPassesOnStaleData) {
    TestMachine m("PC");
    m->trace().enable(false);
    auto peer_p = std::make_shared<platform::ScriptedPeer>();
    auto& peer = *peer_p;
    auto good = bytes({0xE0, 0xDF, 0x09, 0x03, 0, 0x01, 0, 0x61, 0x62, 0x63});
    // This packet ends at 1.9 ms and the next begins at 50 ms, so the silence between them makes
    // two packets.
    for (size_t i = 0; i < good.size(); i++) peer.send_at(1000000 + i * 100000, good[i]);
    // the same header and checksum again, without its last byte: the record still holds 'c'
    for (size_t i = 0; i + 1 < good.size(); i++) peer.send_at(50000000 + i * 100000, good[i]);
    uint8_t first = 0, second = 0;
    platform::com_uart(*m, 1)->connect(peer_p);
    on(m, [&] {
        // One engine has to receive both packets, since the leftover bytes are in its record. If
        // the stale 'c' were counted, the sum would come to 0xDFE0 again and match.
        xfer_engine e(xfer_link::plain_uart_client(0x3F8), record_fail);
        first = e.receive_packet();
        second = e.receive_packet();
    });
    EXPECT_EQ(first, PK_DATA);
    EXPECT_EQ(second, PK_BAD_CHECKSUM);
}

TEST(Receive, OverflowIsReportedAndTheRecordKeepsItsSize) {
    TestMachine m("PC");
    m->trace().enable(false);
    auto peer_p = std::make_shared<platform::ScriptedPeer>();
    auto& peer = *peer_p;
    auto v = oversized();
    for (size_t i = 0; i < v.size(); i++) peer.send_at(1000000 + i * 100000, v[i]);
    platform::com_uart(*m, 1)->connect(peer_p);
    receive_stats st;
    on(m, [&] {
        xfer_engine e(xfer_link::plain_uart_client(0x3F8), record_fail);
        e.receive_packet();
        // The engine is gone once the lambda ends, so its counters are copied out first.
        st = e.last_receive();
    });
    EXPECT_TRUE(st.overflow);
    // 7 header bytes plus all 1100 that follow: what does not fit in the record is dropped but
    // still counted.
    EXPECT_EQ(st.bytes, 1107u);
}

// The echoed link: each byte sent waits for 0x55; anything else stops the packet.
TEST(Echoed, APeerAnsweringOtherThan55StopsThePacket) {
    TestMachine m("QB20");
    m->trace().enable(false);
    std::string dir = kit_test::temp_dir("srv");
    auto server_p = std::make_shared<platform::EchoFileServer>(dir);
    auto& server = *server_p;
    // Each byte now gets a wrong answer, so a packet ends after its first byte, half of the
    // checksum. The kind is the third byte, so the server never learns one.
    server.faults.answer_byte = 0xAA;
    m->device<platform::V40Scu>()->connect(server_p);
    on(m, [&] {
        scu_open();
        xfer_engine e(xfer_link::echoed_scu_client(), record_fail);
        e.send_packet(PK_END, 0, 0);
        e.send_packet(PK_ACK, 0, 3);
    });
    // Two packets of one byte each reached the server: it holds them as damaged (no kind)
    EXPECT_TRUE(server.received_kinds.empty());
}

TEST(Echoed, EveryReceivedByteIsAnswered) {
    TestMachine m("QB20");
    m->trace().enable(false);
    auto peer_p = std::make_shared<platform::ScriptedPeer>();
    auto& peer = *peer_p;
    auto good = bytes({0xB2, 0xDE, 0x05, 0, 0, 0, 0});
    // The bytes come 2 ms apart, twenty times the spacing used on the plain link, and must still
    // be taken as one packet.
    for (size_t i = 0; i < good.size(); i++) peer.send_at(1000000 + i * 2000000, good[i]);
    m->device<platform::V40Scu>()->connect(peer_p);
    uint8_t got = 0;
    on(m, [&] {
        scu_open();
        xfer_engine e(xfer_link::echoed_scu_client(), record_fail);
        got = e.receive_packet();
    });
    EXPECT_EQ(got, PK_END);
    // One 0x55 for each of the seven bytes, those of the checksum included.
    EXPECT_EQ(peer.sent, std::vector<uint8_t>(7, 0x55));
}

// The client engine against a server that never answers: first request and its repeats.
struct SilentCase {
    bool card;
    // Counts the first request and its repeats together: 7 means six repeats, 22 means twenty-one.
    size_t requests;
};
class SilentServer : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentServer, RequestsThenFails) {
    const auto& c = GetParam();
    TestMachine m(c.card ? "QB20" : "PC");
    m->trace().enable(false);
    auto peer_p = std::make_shared<platform::ScriptedPeer>();
    auto& peer = *peer_p;  // hears all, says nothing
    if (c.card) m->device<platform::V40Scu>()->connect(peer_p);
    else platform::com_uart(*m, 1)->connect(peer_p);
    failed.clear();
    auto r = on(m, [&] {
        xfer_link link = c.card ? xfer_link::echoed_scu_client() : xfer_link::plain_uart_client(0x3F8);
        if (c.card) {
            scu_open();
        } else {
            uart_open(0x3F8);
            uart_set_rate(0x3F8, 9600);
        }
        xfer_engine e(link, record_fail);
        // This call is not expected to return, as record_fail ends the program once the repeats
        // are used up.
        e.receive_file("A.TXT", "B.TXT", false, false);
    });
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(failed, "Receive failed!");
    // on the echoed link only the first byte of each request goes (no answer comes)
    auto packets = packets_of(peer, 20000000);
    // The split at 20 ms is well above the 5 ms pause after a packet's first byte, so that pause
    // does not cut a request in two, while the wait before each repeat does separate them.
    EXPECT_EQ(packets.size(), c.requests);
    if (!c.card) {
        // Nothing is awaited between bytes on the plain link, so the request goes out whole: a
        // 7-byte header and 133 bytes of data.
        EXPECT_EQ(packets[0].size(), 7u + 133u);
    }
    // One mark appears for each request: S for the first, then T with the repeat's number from 0.
    // S with T0 to T5 makes 7, and S with T0 to T20 makes 22.
    std::string marks = c.card ? "\rS\rT0\rT1\rT2\rT3\rT4\rT5\rT6\rT7\rT8\rT9\rT10\rT11\rT12\rT13\rT14\rT15\rT16\rT17\rT18\rT19\rT20"
                               : "\rS\rT0\rT1\rT2\rT3\rT4\rT5";
    EXPECT_EQ(r.out, marks);
}
INSTANTIATE_TEST_SUITE_P(Links, SilentServer, ::testing::Values(SilentCase{false, 7}, SilentCase{true, 22}),
                         kit_test::named([](const SilentCase& c) { return c.card ? "card" : "pc"; }));

// Whole exchanges against the file server model, on both links.
struct FetchCase {
    bool echoed;
    size_t size;
    int32_t rate;
};
class Fetch : public ::testing::TestWithParam<FetchCase> {};

// The term i / 251 grows by one every 251 bytes and so keeps the 1024-byte blocks from being
// alike. i * 7 alone repeats every 256 bytes: byte 0 and byte 1024 would both be 0, but here byte
// 1024 is 4. A block repeated, lost or out of order therefore shows in the comparison.
std::string pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++) s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

TEST_P(Fetch, ArrivesByteForByte) {
    const auto& c = GetParam();
    TestMachine m(c.echoed ? "QB20" : "PC");
    m->trace().enable(false);
    std::string dir = kit_test::temp_dir("srv");
    kit_test::write_file(dir + "/DATA.BIN", pattern(c.size));
    // The model gets the same rate and link type that the client sets up below; the two have to be
    // changed together.
    auto server_p = std::make_shared<platform::EchoFileServer>(dir, uint32_t(c.rate), c.echoed);
    auto& server = *server_p;
    if (c.echoed) m->device<platform::V40Scu>()->connect(server_p);
    else platform::com_uart(*m, 1)->connect(server_p);
    failed.clear();
    auto r = on(m, [&] {
        if (c.echoed) {
            scu_open();
            scu_set_rate(c.rate);
        } else {
            uart_open(0x3F8);
            uart_set_rate(0x3F8, c.rate);
        }
        xfer_engine e(c.echoed ? xfer_link::echoed_scu_client() : xfer_link::plain_uart_client(0x3F8), record_fail);
        e.receive_file("DATA.BIN", "OUT.BIN", false, false);
        ms_delay(20);  // the final packet leaves the transmitter
    });
    ASSERT_EQ(r.exit_code, 0) << failed << r.stopped << r.out;
    // The server takes a packet as finished only after a silence. Its time is moved on by one
    // second here, or the closing PK_END would not yet be in received_kinds.
    server.receive(m->clock().now_ns() + 1000000000);  // the line falls silent after the final packet
    EXPECT_EQ(kit_test::read_file(m.drive_path("OUT.BIN")), pattern(c.size));
    // request, then one ACK per block plus the one answered by PK_END, then the final PK_END
    size_t blocks = (c.size + 1023) / 1024;
    std::vector<uint8_t> kinds = {PK_REQUEST};
    // For 1025 bytes there are 2 blocks and 3 ACKs: one after the file information and one after
    // each block, the last of them answered by PK_END. An empty file has no block and a single
    // ACK.
    for (size_t i = 0; i <= blocks; i++) kinds.push_back(PK_ACK);
    kinds.push_back(PK_END);
    EXPECT_EQ(server.received_kinds, kinds);
    std::vector<uint8_t> sent = {PK_FILE_INFO};
    // A size that is an exact multiple of 1024 is not followed by an empty block: 2048 bytes make
    // two PK_DATA packets.
    for (size_t i = 0; i < blocks; i++) sent.push_back(PK_DATA);
    sent.push_back(PK_END);
    EXPECT_EQ(server.sent_kinds, sent);
}
INSTANTIATE_TEST_SUITE_P(Sizes, Fetch,
                         ::testing::Values(FetchCase{false, 0, 9600}, FetchCase{false, 1, 9600},
                                           FetchCase{false, 1024, 115200}, FetchCase{false, 1025, 57600},
                                           FetchCase{false, 2048, 115200}, FetchCase{true, 0, 9600},
                                           FetchCase{true, 1025, 9600}, FetchCase{true, 2048, 19200}),
                         kit_test::named([](const FetchCase& c) {
                             return dos::format("%s size %zu at %d", c.echoed ? "echoed" : "plain", c.size, int(c.rate));
                         }));

// Damage on the line: retries recover; past the limit the client gives up.
struct DamageCase {
    bool echoed;
    // Pairs of packet number and byte offset within that packet. The server's packets count from
    // 0, the file information, so data block 1 is packet 1.
    std::set<std::pair<int, int>> corrupt;
    // Numbers of server packets that get lost. An undamaged transfer of the 3000-byte file takes
    // five packets, 0 to 4; the longer ranges go beyond that because resent packets are numbered
    // on.
    std::set<int> drop;
    bool recovers;
};
class Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damage, RetriesRecoverOrFail) {
    const auto& c = GetParam();
    TestMachine m(c.echoed ? "QB20" : "PC");
    m->trace().enable(false);
    std::string dir = kit_test::temp_dir("srv");
    // 3000 bytes make two full blocks and a last one of 952 bytes, so damage can strike a first, a
    // middle and a partly filled block.
    kit_test::write_file(dir + "/F", pattern(3000));
    auto server_p = std::make_shared<platform::EchoFileServer>(dir, 9600, c.echoed);
    auto& server = *server_p;
    server.faults.corrupt = c.corrupt;
    server.faults.drop = c.drop;
    if (c.echoed) m->device<platform::V40Scu>()->connect(server_p);
    else platform::com_uart(*m, 1)->connect(server_p);
    failed.clear();
    auto r = on(m, [&] {
        if (c.echoed) {
            scu_open();
        } else {
            uart_open(0x3F8);
            uart_set_rate(0x3F8, 9600);
        }
        xfer_engine e(c.echoed ? xfer_link::echoed_scu_client() : xfer_link::plain_uart_client(0x3F8), record_fail);
        e.receive_file("F", "G", false, false);
    });
    // A clean exit is not enough for recovery: the contents are compared too, as a resent block
    // could have been written twice or in the wrong place.
    if (c.recovers) {
        EXPECT_EQ(r.exit_code, 0) << failed;
        EXPECT_EQ(kit_test::read_file(m.drive_path("G")), pattern(3000));
    } else {
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(failed, "Receive failed!");
    }
}

// The end is left out: range(2, 8) holds 2 to 7, six packets in a row.
std::set<int> range(int from, int to) {
    std::set<int> s;
    for (int i = from; i < to; i++) s.insert(i);
    return s;
}
INSTANTIATE_TEST_SUITE_P(
    Faults, Damage,
    ::testing::Values(DamageCase{false, {{1, 500}}, {}, true},           // a data byte of block 1
                      DamageCase{false, {{0, 2}}, {}, true},             // the kind of the file information
                      DamageCase{false, {}, {2}, true},                  // block 2 lost: the ACK is repeated
                      DamageCase{false, {}, {3}, true},                  // the last block lost, also resent
                      DamageCase{false, {}, range(2, 8), false},         // past 5 retries
                      DamageCase{true, {{2, 100}}, {}, true}, DamageCase{true, {}, {1}, true},
                      DamageCase{true, {}, range(1, 23), false}),
                         kit_test::named([](const DamageCase& c) {
        std::string n = c.echoed ? "echoed" : "plain";
        for (auto [block, at] : c.corrupt) n += dos::format(" corrupt %d at %d", block, at);
        if (!c.drop.empty()) n += " drop " + std::to_string(*c.drop.begin());
        // A std::set is ordered, so its first and last elements are the lowest and highest
        // numbers. They describe the whole set because the cases drop consecutive packets.
        if (c.drop.size() > 1) n += " to " + std::to_string(*c.drop.rbegin());
        return n;
    }));

TEST(Fetch, MissingFileKeepsAnExistingLocalFileAndLeavesANewOneEmpty) {
    TestMachine m("PC");
    m->trace().enable(false);
    std::string dir = kit_test::temp_dir("srv");
    auto server_p = std::make_shared<platform::EchoFileServer>(dir, 9600, false);
    auto& server = *server_p;
    platform::com_uart(*m, 1)->connect(server_p);
    failed.clear();
    kit_test::write_file(m.drive_path("OLD"), "old contents");
    auto r = on(m, [&] {
        uart_open(0x3F8);
        uart_set_rate(0x3F8, 9600);
        xfer_engine e(xfer_link::plain_uart_client(0x3F8), record_fail);
        e.receive_file("NOPE.TXT", "OLD", false, false);
    });
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(failed, "File not available");
    EXPECT_EQ(kit_test::read_file(m.drive_path("OLD")), "old contents");
    // The refusal is the server's whole reply: no file information and no data come before it.
    EXPECT_EQ(server.sent_kinds, std::vector<uint8_t>{PK_NOT_AVAILABLE});
    r = on(m, [&] {
        xfer_engine e(xfer_link::plain_uart_client(0x3F8), record_fail);
        e.receive_file("NOPE.TXT", "NEW", false, false);
    });
    EXPECT_EQ(failed, "File not available");
    struct stat st;
    // stat fills st only when it succeeds, so the test has to stop here if the file is missing
    // rather than read a size that was not set.
    ASSERT_EQ(stat(m.drive_path("NEW").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST(FileServer, NeverServesOutsideItsFolder) {
    std::string dir = kit_test::temp_dir("srv");
    kit_test::write_file(dir + "/IN.TXT", "x");
    mkdir((dir + "/SUB").c_str(), 0755);
    kit_test::write_file(dir + "/SUB/B.TXT", "y");
    std::string outside = kit_test::temp_dir("secret");
    kit_test::write_file(outside + "/S.TXT", "secret");
    // The link itself lies inside the folder while its target lies outside.
    symlink((outside + "/S.TXT").c_str(), (dir + "/LINK.TXT").c_str());
    auto server_p = std::make_shared<platform::EchoFileServer>(dir);
    auto& server = *server_p;
    // Returns up to 16 bytes of the file, or "-" when the server refuses the name. None of the
    // files written above contains just "-", so the two cannot be confused.
    auto served = [&](const std::string& name) {
        FILE* f = server.open_served(name);
        if (!f) return std::string("-");
        char buf[16];
        size_t n = fread(buf, 1, sizeof buf, f);
        fclose(f);
        return std::string(buf, n);
    };
    // Either slash works, lower case finds the file, and a leading backslash counts from the
    // served folder. Going up is accepted while the path stays inside: SUB\..\IN.TXT comes back to
    // IN.TXT.
    for (const char* good : {"IN.TXT", "in.txt", "SUB\\B.TXT", "SUB/B.TXT", "\\IN.TXT", "SUB\\..\\IN.TXT"})
        EXPECT_NE(served(good), "-") << good;
    // The explicit length 8 keeps the NUL and the x behind it in the last name. Built from the
    // bare literal, the string would stop at IN.TXT, which is served.
    for (const std::string& bad : std::vector<std::string>{"../secret0/S.TXT", "SUB\\..\\..\\x", "/etc/passwd", "C:IN.TXT",
                                                           "LINK.TXT", "SUB", "", std::string("IN.TXT\0x", 8)})
        EXPECT_EQ(served(bad), "-") << bad;
}

}  // namespace
