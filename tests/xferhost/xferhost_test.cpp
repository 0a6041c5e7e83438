// xferhost on a V40 card, served to a client model on its serial unit's line;
// and, across two processes joined by a socat pty pair, to pullfile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>

#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/card/v40_scu.h"
#include "platform/lines/line_end.h"
#include "serial/xfer.h"

// Drives the server through its main entry point on a simulated card and judges it by exit code,
// screen text, cursor and keyboard state, and what a scripted client received. The client does its
// work when the serial unit polls it for a byte: it cuts the server's output into packets at
// silences, answers them and queues its reply. A test must fill in the client's jobs and switches
// before the run starts, and reads its records afterwards. The last test replaces the simulated
// client with a real pullfile process, so both programs must agree on the protocol.
int xferhost_main(const platform::Args&);

using kit_test::TestMachine;

namespace {

// A plain-link client: asks for each file in turn, acknowledges each block,
// and ends each exchange with PK_END (PK_END_QUIT after the last when told).
class ClientPeer : public platform::LineEnd {
public:
    struct Job {
        Job(std::string n, bool q = false) : name(std::move(n)), quit(q) {}
        std::string name;
        bool quit = false;
        std::string got;
        bool available = true;
        bool done = false;
    };
    // May stay empty: the client then makes no request, which suits tests that end the server by a
    // key.
    std::deque<Job> jobs;
    std::vector<Job> finished;
    std::vector<uint8_t> sent_kinds_by_server;
    uint32_t baud = 9600;
    uint64_t start_at = 20'000'000;
    // An acknowledgement to send twice (the server must resend the block unchanged).
    int repeat_ack = -1;
    // Starts with an acknowledgement in place of a request.
    bool ack_first = false;
    // Bytes sent as a packet of their own before the first request.
    std::vector<uint8_t> noise_first;
    // Whole packets with their headers, repeats included, so a resent block can be compared byte
    // for byte with the first sending.
    std::vector<std::vector<uint8_t>> data_packets;

    std::string name() const override { return "client"; }
    void transmit(uint8_t byte, uint64_t at_ns) override {
        rx_.push_back(byte);
        last_rx_ = at_ns;
    }
    // Starts the script once, when the clock reaches start_at. A packet from the server counts as
    // complete when more than 20 ms have passed since its last byte; length and checksum are not
    // consulted.
    std::optional<platform::SerialByte> receive(uint64_t now) override {
        if (!started_ && now >= start_at) {
            started_ = true;
            if (ack_first) {
                send(PK_ACK, {}, 1, now);
            } else if (!noise_first.empty()) {
                for (uint8_t b : noise_first) out_.send({b, 0}, now, baud, 11);
                // The 50 ms gap keeps the request apart from the noise, so the two do not run
                // together as one packet.
                request(now + 50'000'000);
            } else {
                request(now);
            }
        }
        if (!rx_.empty() && now > last_rx_ + 20'000'000) packet(now);
        return out_.take(now);
    }

private:
    // Builds a 7-byte header, low bytes first: checksum, kind, data length, parameter; the data
    // follows. The checksum is 0xDEAD plus length, kind, parameter and every data byte, cut to 16
    // bits. Sending starts 1 ms after the given time.
    void send(uint8_t kind, std::vector<uint8_t> data, uint16_t param, uint64_t now) {
        std::vector<uint8_t> p(7);
        p[2] = kind;
        p[3] = uint8_t(data.size()), p[4] = uint8_t(data.size() >> 8);
        p[5] = uint8_t(param), p[6] = uint8_t(param >> 8);
        p.insert(p.end(), data.begin(), data.end());
        uint32_t sum = uint32_t(data.size()) + kind + param + 0xDEAD;
        for (uint8_t d : data) sum += d;
        p[0] = uint8_t(sum), p[1] = uint8_t(sum >> 8);
        for (uint8_t b : p) out_.send({b, 0}, now + 1'000'000, baud, 11);
    }
    void request(uint64_t now) {
        if (jobs.empty()) return;
        // The request has a fixed size: a length byte, then the name, then zeros. The copy is
        // unchecked, so a name must fit in the 132 bytes after the length.
        std::vector<uint8_t> field(133, 0);
        field[0] = uint8_t(jobs.front().name.size());
        std::copy(jobs.front().name.begin(), jobs.front().name.end(), field.begin() + 1);
        block_ = 0;
        send(PK_REQUEST, field, 0, now);
    }
    void packet(uint64_t now) {
        // Moving the bytes out and clearing the buffer lets the next packet start afresh, even
        // when this one is dropped as shorter than a header.
        std::vector<uint8_t> p = std::move(rx_);
        rx_.clear();
        if (p.size() < 7) return;
        uint8_t kind = p[2];
        sent_kinds_by_server.push_back(kind);
        // Any packet with a full header needs a job at the front of the queue. The reference dies
        // at pop_front(), so the job is copied to the finished list before that.
        Job& job = jobs.front();
        switch (kind) {
        // An acknowledgement carries the number of the block wanted next, so 1 asks for the first
        // block.
        case PK_FILE_INFO: block_ = 1, send(PK_ACK, {}, 1, now); break;
        case PK_DATA:
            data_packets.push_back(p);
            job.got.append(p.begin() + 7, p.end());
            block_++;
            // With repeat_ack at 3, block 2 raises block_ to 3; it is put back to 2, the bytes
            // just added are removed, and 2 is acknowledged again. Without the removal, the resent
            // block would appear twice in the result.
            if (repeat_ack == block_) {
                repeat_ack = -1;
                block_--;
                job.got.resize(job.got.size() - (p.size() - 7));
            }
            send(PK_ACK, {}, uint16_t(block_), now);
            break;
        case PK_NOT_AVAILABLE:
            job.available = false;
            [[fallthrough]];
        case PK_END:
            // A refused file also ends with this reply, so the server sees the same close of an
            // exchange whether or not the file existed.
            send(job.quit ? PK_END_QUIT : PK_END, {}, 0, now);
            job.done = true;
            finished.push_back(job);
            jobs.pop_front();
            if (!jobs.empty()) request(now + 50'000'000);
            break;
        default: break;
        }
    }
    bool started_ = false;
    std::vector<uint8_t> rx_;
    uint64_t last_rx_ = 0;
    platform::ArrivalQueue out_;
    int block_ = 0;
};

struct Rig {
    TestMachine m;
    std::shared_ptr<ClientPeer> client = std::make_shared<ClientPeer>();
    explicit Rig(const std::string& model = "3T50") : m(model) {
        m->trace().enable(false);
        // The check lets a Rig be built for a card without this serial unit; the client is then
        // left unconnected.
        if (auto* scu = m->device<platform::V40Scu>()) scu->connect(client);
        // Limits the run to 60 seconds of machine time from now, so a server that fails to stop
        // cannot hang the test.
        m->clock().set_budget_ns(m->clock().now_ns() + 60'000'000'000ULL);
    }
    // Keys after the client has done: the operator ends the server.
    platform::RunResult run(const platform::Args& args, const std::string& keys = "") {
        return m.run(xferhost_main, args, keys);
    }
    std::string screen() { return m->video().screen_text(); }
};



TEST(Xferhost, UsageEndsWithZero) {
    for (std::string bad : {"1100", "FAST", "116001", "", "9600x"}) {
        // A new machine for each argument, so the text found on screen cannot be left over from
        // the previous one.
        Rig rig;
        auto r = rig.run({bad});
        EXPECT_EQ(r.exit_code, 0) << bad;
        EXPECT_NE(rig.screen().find("USAGE: XFERHOST [BR]"), std::string::npos) << bad;
        EXPECT_NE(rig.screen().find("BR is a optional baud rate"), std::string::npos);
        EXPECT_NE(rig.screen().find("FUNCTION: Sends files to PULLFILE client"), std::string::npos);
    }
}

TEST(Xferhost, OnlyOnV40Cards) {
    Rig rig("QB10");
    auto r = rig.run({});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(rig.screen().find("XFERHOST only runs on VORN V40 CPU's!"), std::string::npos);
    EXPECT_TRUE(rig.m->device<platform::CardFirmware>()->console().cursor_shown);
}

// 1300 gets past the check that answers 1100 with the usage text, and fails later with its own
// message and exit code 2.
TEST(Xferhost, RateNotInTheTableIsAnScuProblem) {
    Rig rig;
    auto r = rig.run({"1300"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(rig.screen().find("SCU problem"), std::string::npos);
}

TEST(Xferhost, AKeyWhileIdleAbortsTheServer) {
    Rig rig;
    // The pause lets the server reach its idle state before the key comes. A key already waiting
    // at the start takes another path, with exit code 0.
    auto r = rig.run({}, "{wait:500}x");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(rig.screen().find("XFERHOST server"), std::string::npos);
    EXPECT_NE(rig.screen().find("Sends files to PULLFILE client"), std::string::npos);
    EXPECT_NE(rig.screen().find("Send aborted by user"), std::string::npos);
    EXPECT_FALSE(rig.m->keyboard().available());  // the key was consumed
    EXPECT_TRUE(rig.m->device<platform::CardFirmware>()->console().cursor_shown);
}

struct ServeCase {
    std::string rate;
    uint32_t baud;
};
class Serves : public ::testing::TestWithParam<ServeCase> {};

TEST_P(Serves, TwoClientsThenQuit) {
    Rig rig;
    // The sizes test block edges: 2048 bytes make exactly two blocks of 1024 with no empty one
    // after them, while 1025 need a second block for one byte.
    std::string a(2048, 'a'), b(1025, 'b');
    for (size_t i = 0; i < a.size(); i++) a[i] = char(i * 3);
    kit_test::write_file(rig.m.drive_path("A.BIN"), a);
    kit_test::write_file(rig.m.drive_path("B.BIN"), b);
    kit_test::write_file(rig.m.drive_path("EMPTY"), "");
    rig.client->baud = GetParam().baud;
    rig.client->jobs = {{"A.BIN"}, {"NOPE"}, {"EMPTY"}, {"B.BIN", true}};
    platform::Args args;
    // With no rate given the argument is left out altogether, which tests the default of 9600.
    if (!GetParam().rate.empty()) args.push_back(GetParam().rate);
    auto r = rig.run(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(rig.m->device<platform::V40Scu>()->baud(), GetParam().baud);
    // Stops the test here if a job is missing, since the lines below index the list.
    ASSERT_EQ(rig.client->finished.size(), 4u);
    EXPECT_EQ(rig.client->finished[0].got, a);
    EXPECT_FALSE(rig.client->finished[1].available);
    EXPECT_EQ(rig.client->finished[2].got, "");
    EXPECT_EQ(rig.client->finished[3].got, b);
    // One line of exchange per job: a missing file gets a single refusal, and an empty file gets
    // its information and an end with no data between.
    std::vector<uint8_t> kinds = {PK_FILE_INFO, PK_DATA, PK_DATA, PK_END, PK_NOT_AVAILABLE, PK_FILE_INFO, PK_END,
                                  PK_FILE_INFO, PK_DATA, PK_DATA, PK_END};
    EXPECT_EQ(rig.client->sent_kinds_by_server, kinds);
    std::string s = rig.screen();
    // once per exchange ended with PK_END; the quitting one ends the server
    size_t complete = 0;
    for (size_t at = s.find("File send complete"); at != std::string::npos; at = s.find("File send complete", at + 1))
        complete++;
    // A.BIN, NOPE and EMPTY count, the refused file included; B.BIN ends with PK_END_QUIT and does
    // not.
    EXPECT_EQ(complete, 3u);
    EXPECT_NE(s.find("File sends aborted"), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(Rates, Serves,
                         ::testing::Values(ServeCase{"", 9600}, ServeCase{"57600", 57600},
                                           ServeCase{"115200", 115200}),
                         [](const auto& info) { return "rate" + std::to_string(info.param.baud); });

TEST(Xferhost, RepeatedAckGetsTheSameBlockAgain) {
    Rig rig;
    std::string a(3000, 0);
    for (size_t i = 0; i < a.size(); i++) a[i] = char(i * 7);
    kit_test::write_file(rig.m.drive_path("A"), a);
    rig.client->jobs = {{"A", true}};
    rig.client->repeat_ack = 3;  // block 2 comes; the client acknowledges 2 again, not 3
    auto r = rig.run({});
    EXPECT_EQ(r.exit_code, 2);
    // 3000 bytes make three blocks, of 1024, 1024 and 952; the repeat of block 2 makes four
    // packets.
    ASSERT_EQ(rig.client->data_packets.size(), 4u);
    EXPECT_EQ(rig.client->data_packets[1], rig.client->data_packets[2]);
    EXPECT_EQ(rig.client->finished[0].got, a);
}

TEST(Xferhost, KeyWaitingBetweenPacketsEndsWithZeroAndStaysInTheBuffer) {
    Rig rig;
    rig.client->start_at = 10'000'000'000ULL;  // no client comes before the key
    auto r = rig.run({}, "x");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(rig.screen().find("Send aborted"), std::string::npos);
    EXPECT_TRUE(rig.m->keyboard().available());
    EXPECT_TRUE(rig.m->device<platform::CardFirmware>()->console().cursor_shown);
}

TEST(Xferhost, AnAcknowledgementWithNoFileOpenStopsWithTheErrorNumber) {
    Rig rig;
    rig.client->ack_first = true;
    auto r = rig.run({});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_NE(rig.screen().find("I/O error 6"), std::string::npos);
    EXPECT_FALSE(rig.m->device<platform::CardFirmware>()->console().cursor_shown);  // not shown again on this path
}

// For the noise bytes the right sum is 0xDEAD + 0x0A + 1 = 0xDEB8, sent as B8 DE; the first byte
// here is B9. The list of kinds at the end shows that only the real request was answered.
TEST(Xferhost, DamagedPacketsAreIgnored) {
    Rig rig;
    kit_test::write_file(rig.m.drive_path("A"), "abc");
    rig.client->jobs = {{"A", true}};
    rig.client->start_at = 10'000'000;
    // a damaged acknowledgement (checksum off by one) before the request: the server says nothing
    rig.client->noise_first = {0xB9, 0xDE, 0x0A, 0, 0, 1, 0};
    auto r = rig.run({});
    EXPECT_EQ(r.exit_code, 2);
    ASSERT_EQ(rig.client->finished.size(), 1u);
    EXPECT_EQ(rig.client->finished[0].got, "abc");
    EXPECT_EQ(rig.client->sent_kinds_by_server, (std::vector<uint8_t>{PK_FILE_INFO, PK_DATA, PK_END}));
}

TEST(Xferhost, NamesNeverReachOutsideTheDrives) {
    Rig rig;
    std::string secret_dir = kit_test::temp_dir("outside");
    kit_test::write_file(secret_dir + "/SECRET", "secret");
    // Keeps only the last part of the directory path, so /tmp/outside1 gives ..\outside1\SECRET, a
    // climb out of the drive into a neighbouring directory.
    std::string rel = "..\\" + secret_dir.substr(secret_dir.rfind('/') + 1) + "\\SECRET";
    rig.client->jobs = {{rel}, {"\\..\\SECRET"}, {secret_dir + "/SECRET", true}};
    auto r = rig.run({});
    EXPECT_EQ(r.exit_code, 2);
    ASSERT_EQ(rig.client->finished.size(), 3u);
    for (auto& j : rig.client->finished) EXPECT_FALSE(j.available) << j.name;
}

// Links planted in the served drive: only what stays inside is served, and a
// request for a device is no file; the server goes on serving after each.
TEST(Xferhost, LinksOutAndDevicesAreNotAvailableAndServingGoesOn) {
    Rig rig;
    kit_test::PlantedLinks links(rig.m.drive);
    // Besides the links, the device names vary in case, colon, extension, drive letter and
    // directory, since none of these may turn a device into a file.
    const std::vector<std::string> refused = {"FILELINK.TXT", "DIRLINK\\SECRET.TXT", "RELOUT\\SECRET.TXT", "CHAIN.TXT",
                                              "DANGLEOUT.TXT", "DANGLING.TXT", "SUB\\HOP.TXT",
                                              "CON", "con:", "NUL", "PRN.TXT", "C:AUX", "\\SUB\\COM1", "lpt1.dat", "CLOCK$"};
    for (auto& n : refused) rig.client->jobs.push_back({n});
    // These two come after all the refusals, so their contents prove that the server still serves,
    // and that a link staying inside the drive is followed.
    rig.client->jobs.push_back({"INLINK.TXT"});
    rig.client->jobs.push_back({"IN.TXT", true});
    auto r = rig.run({});
    EXPECT_EQ(r.exit_code, 2) << rig.screen();
    ASSERT_EQ(rig.client->finished.size(), refused.size() + 2) << rig.screen();
    for (size_t i = 0; i < refused.size(); i++) EXPECT_FALSE(rig.client->finished[i].available) << refused[i];
    EXPECT_EQ(rig.client->finished[refused.size()].got, "sub b");
    EXPECT_EQ(rig.client->finished[refused.size() + 1].got, "inside");
    EXPECT_EQ(links.outside_now(), links.outside_before);
}

}  // namespace

// --- two machines in two processes: pullfile on the PC, xferhost on a card, joined by a pty pair ---

namespace {

// Turns /tmp/got/F1 into C:\tmp\got\F1, the form pullfile is given for its output file.
std::string dos_name(const std::string& host_path) {
    std::string n = "C:" + host_path;
    for (auto& c : n)
        if (c == '/') c = '\\';
    return n;
}

}  // namespace

TEST(TwoProcesses, PullfileFetchesFromXferhostByteForByte) {
    kit_test::PtyPair pty;
    ASSERT_TRUE(pty.ready()) << "socat made no pty pair";
    std::string card = kit_test::temp_dir("card") + "/c";
    auto made = kit_test::run_exe("vcard", {"make", card, "--model", "3T50"});
    ASSERT_EQ(made.code, 0) << made.out << made.err;
    std::string drive = kit_test::temp_dir("cdrive"), got = kit_test::temp_dir("got");
    // Small files: the edges of a block. Long fetches, under load, are bench/serial_lines_bench.
    const std::vector<size_t> sizes = {0, 1, 1024, 1025, 3000};
    for (size_t n : sizes) {
        std::string data(n, 0);
        // Adding i / 1024 makes the blocks differ: bytes 0, 1024 and 2048 are 0, 1 and 2. Without
        // it every block would start the same pattern again, and swapped blocks would pass.
        for (size_t i = 0; i < n; i++) data[i] = char((i * 31 + i / 1024) & 0xFF);
        kit_test::write_file(drive + "/F" + std::to_string(n), data);
    }
    // One server process stays up for all the fetches below, holding one end of the pty pair while
    // each pullfile run opens the other.
    kit_test::Background host("xferhost", {"115200"},
                {{"VORN_CARD", card}, {"VORN_DRIVE_C", drive}, {"VORN_SCU", "tty:" + pty.b}, {"VORN_BUDGET", "120"}});
    for (size_t i = 0; i < sizes.size(); i++) {
        std::string name = "F" + std::to_string(sizes[i]);
        std::vector<std::string> args = {name, dos_name(got + "/" + name), "3F8", "115200"};
        // Only the last fetch asks the server to quit; an earlier Q would leave the remaining ones
        // without a server.
        if (i + 1 == sizes.size()) args.push_back("Q");
        auto r = kit_test::run_exe("pullfile", args, {{"VORN_COM1", "tty:" + pty.a}, {"VORN_BUDGET", "60"}});
        EXPECT_EQ(r.code, 0) << name << r.out << r.err;
        EXPECT_NE(r.out.find("Receive OK"), std::string::npos) << r.out;
        EXPECT_EQ(kit_test::read_file(got + "/" + name), kit_test::read_file(drive + "/" + name)) << name;
    }
    // The wait comes before the output is read, so the closing message has been written by then.
    EXPECT_EQ(host.wait(10), 2);  // the last client's Q ends the server
    std::string said = kit_test::read_file(host.out);
    EXPECT_NE(said.find("File sends aborted"), std::string::npos) << said;
}
