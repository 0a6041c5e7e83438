// pullfile on the PC: its command line, its messages and exit codes, against
// the file server model on COM1.
#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/lines/echo_file_server.h"
#include "platform/machine/uart8250.h"
#include "serial/xfer.h"

// Runs pullfile_main on a simulated PC against a file server model and checks screen text, exit
// codes, the UART's divisor and the files on the drive. Most tests build a Rig, which connects the
// server to the COM port at a given base, then place files or set faults and call run. That method
// also lets the line drain, so the server's record of received packets is complete when a test
// reads it. Expected screen texts are compared character by character, so any change to a progress
// mark shows up here.
int pullfile_main(const platform::Args&);

using kit_test::TestMachine;

namespace {

const std::string USAGE =
    "\nUSAGE: \nPULLFILE RF LF PORT [BR] [Q]\nRF is remote file\nLF is local file\nPORT is HEX port loc\n"
    "BR is opt baud rate\nQ opt aborts server\n";

struct Rig {
    TestMachine m{"PC"};
    std::string served = kit_test::temp_dir("served");
    std::shared_ptr<platform::EchoFileServer> server;
    explicit Rig(uint16_t base = 0x3F8) {
        m->trace().enable(false);
        // Built in the constructor body, after served exists, and then attached to whichever of
        // COM1 to COM4 has the wanted base. If none has it, the server stays unconnected and the
        // program meets a silent line.
        server = std::make_shared<platform::EchoFileServer>(served, 9600, false);
        for (int n = 1; n <= 4; n++)
            if (platform::com_uart(*m, n)->base() == base) platform::com_uart(*m, n)->connect(server);
        // Sixty seconds of simulated time from now, enough for the repeats after timeouts, yet a
        // hang still ends.
        m->clock().set_budget_ns(m->clock().now_ns() + 60'000'000'000ULL);
    }
    platform::RunResult run(const platform::Args& args) {
        auto r = m.run(pullfile_main, args);
        // what is left in the transmitter goes out after the program, as it would on a PC
        m->let_time_pass(100'000'000, 100'000'000);
        server->receive(m->clock().now_ns() + 1'000'000'000);  // the line falls silent
        return r;
    }
};

class Usage : public ::testing::TestWithParam<std::vector<std::string>> {};
TEST_P(Usage, PrintsTheUsageAndExitsTwo) {
    Rig rig;
    auto r = rig.run(GetParam());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, USAGE);
    // No packet reached the server, so the arguments are checked before anything goes out on the
    // line.
    EXPECT_TRUE(rig.server->received_kinds.empty());
}
// The port is required and must be plain hex from 100 to 3FF: FF and 400 fall just outside, and
// 3G8, an empty string and a 0x prefix are refused as well. The rate limits are tested from
// outside with 1199 and 116001.
INSTANTIATE_TEST_SUITE_P(
    Lines, Usage,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"A", "B"},
                      std::vector<std::string>{"A", "B", "3F8", "1199"},
                      std::vector<std::string>{"A", "B", "3F8", "116001"},
                      std::vector<std::string>{"A", "B", "FF", "9600"}, std::vector<std::string>{"A", "B", "400", "9600"},
                      std::vector<std::string>{"A", "B", "3G8"}, std::vector<std::string>{"A", "B", ""},
                      std::vector<std::string>{"A", "B", "0x3F8"}),
    kit_test::named([](const std::vector<std::string>& args) { return args; }));

struct RateCase {
    std::vector<std::string> extra;
    uint16_t divisor;
    bool quit;
};
class Rates : public ::testing::TestWithParam<RateCase> {};
TEST_P(Rates, RateAndQuitFromTheLastParameters) {
    Rig rig;
    kit_test::write_file(rig.served + "/A.TXT", "hello");
    // The port is given in lower case here, which has to work as well as 3F8.
    std::vector<std::string> args = {"A.TXT", "B.TXT", "3f8"};
    args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
    auto r = rig.run(args);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.stopped;
    // The divisor is 115200 over the rate, so 9600 gives 12 and 19200 gives 6. It is still in the
    // UART after the program has ended.
    EXPECT_EQ(platform::com_uart(*rig.m, 1)->divisor(), GetParam().divisor);
    EXPECT_EQ(kit_test::read_file(rig.m.drive_path("B.TXT")), "hello");
    ASSERT_FALSE(rig.server->received_kinds.empty());
    EXPECT_EQ(rig.server->received_kinds.back(), GetParam().quit ? PK_END_QUIT : PK_END);
}
// A last word starting with q in either case asks the server to quit, so "quit" counts and "x"
// does not. A rate that is no number, such as "fast", leaves 9600, and words after the quit option
// are ignored. 116000 is accepted and runs at divisor 1, although 115200 / 116000 in whole numbers
// would be 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, Rates,
    ::testing::Values(RateCase{{}, 12, false}, RateCase{{"Q"}, 12, true}, RateCase{{"19200", "Q"}, 6, false + true},
                      RateCase{{"19200", "quit"}, 6, true}, RateCase{{"19200", "x"}, 6, false},
                      RateCase{{"116000"}, 1, false}, RateCase{{"2400"}, 48, false},
                      RateCase{{"fast"}, 12, false}, RateCase{{"9600", "q", "extra"}, 12, true},
                      RateCase{{"57600", "Q"}, 2, true}),
    kit_test::named([](const RateCase& c) { return c.extra; }));

// Bases 100 and 3FF are in range: the program goes on to the transfer (there is no UART there).
TEST(Pullfile, BaseRangeEndsAreAccepted) {
    for (std::string base : {"100", "3FF"}) {
        TestMachine m("PC");
        m->trace().enable(false);
        // With no UART to answer, the program would wait on, so 200 ms of simulated time are
        // enough. Being stopped by the budget, with no usage text, is the proof that the base was
        // accepted.
        m->clock().set_budget_ns(m->clock().now_ns() + 200'000'000);
        auto r = m.run(pullfile_main, {"A", "B", base});
        EXPECT_EQ(r.exit_code, platform::stop_code::BUDGET) << base;
        EXPECT_EQ(r.out.find("USAGE"), std::string::npos) << base;
    }
}

TEST(Pullfile, FetchesAndSaysReceiveOk) {
    Rig rig;
    std::string data(2500, 'x');
    // 13 is odd, so the low byte takes all 256 values in turn (i = 20 gives 260, stored as 4), and
    // a transfer that altered control characters would be caught.
    for (size_t i = 0; i < data.size(); i++) data[i] = char(i * 13);
    kit_test::write_file(rig.served + "/DATA.BIN", data);
    auto r = rig.run({"DATA.BIN", "COPY.BIN", "3F8", "115200"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(kit_test::read_file(rig.m.drive_path("COPY.BIN")), data);
    // the start mark, a spinner mark for the file information and each of 3 blocks, the closing CR
    EXPECT_EQ(r.out, "\rS\r/ \r- \r\\ \r| \rReceive OK\n");
}

TEST(Pullfile, ConShowsTheFileAndNothingElse) {
    Rig rig;
    kit_test::write_file(rig.served + "/NOTE.TXT", "line one\r\nline two\r\n");
    for (std::string con : {"CON", "con:", "Con"}) {
        auto r = rig.run({"NOTE.TXT", con, "3F8"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "line one\r\nline two\r\n\r") << con;
        // The machine gathers screen text over all its runs, so without clearing it the second
        // round would still hold the first round's output.
        rig.m->out_text.clear();
    }
}

// The local file is created before the request goes out, which is why a refused fetch leaves it
// behind, empty.
TEST(Pullfile, MissingFileLeavesAnEmptyFile) {
    Rig rig;
    auto r = rig.run({"NOPE.TXT", "LOCAL.TXT", "3F8"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "\rS\n\aFile not available\n");
    EXPECT_EQ(kit_test::read_file(rig.m.drive_path("LOCAL.TXT")), "");
}

TEST(Pullfile, LocalFileThatCannotBeCreated) {
    Rig rig;
    kit_test::write_file(rig.served + "/A", "a");
    auto r = rig.run({"A", "NODIR\\B", "3F8"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "\n\aCan't write file!\n");
    // The local file is tried first: when it cannot be created, neither the start mark nor a
    // single packet is sent.
    EXPECT_TRUE(rig.server->received_kinds.empty());
}

TEST(Pullfile, SilentServerFailsAfterSixRepeats) {
    Rig rig;
    rig.server->faults.silent = true;
    auto r = rig.run({"A", "B", "3F8"});
    EXPECT_EQ(r.exit_code, 2);
    // The marks count timeouts from 0, so T0 to T5 are six of them before the program gives up.
    EXPECT_EQ(r.out, "\rS\rT0\rT1\rT2\rT3\rT4\rT5\n\aReceive failed!\n");
}

TEST(Pullfile, DamagedBlocksAreFetchedAgain) {
    Rig rig;
    std::string data(4000, 'z');
    kit_test::write_file(rig.served + "/Z", data);
    // Sends are counted from 0, the file information, and repeats count too. Block 1 is send 1,
    // and block 2 goes out as sends 2, 3 and 4, all hit, before send 5 gets through.
    rig.server->faults.corrupt = {{2, 100}, {3, 3}};
    rig.server->faults.drop = {4};
    auto r = rig.run({"Z", "Y", "3F8"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(kit_test::read_file(rig.m.drive_path("Y")), data);
    // block 2 damaged, damaged again when repeated, then lost: the count runs on until a block arrives
    EXPECT_EQ(r.out, "\rS\r/ \r- \r#0\r#1\rT2\r\\ \r| \r/ \rReceive OK\n");
}

TEST(Pullfile, NamesAreCutTo128Characters) {
    Rig rig;
    std::string longname(200, 'N');
    auto r = rig.run({longname, "B", "3F8"});
    EXPECT_EQ(r.exit_code, 2);
    // The size is asserted before the first entry is read, since indexing an empty list would be
    // undefined.
    ASSERT_EQ(rig.server->requested.size(), 1u);
    EXPECT_EQ(rig.server->requested[0], std::string(128, 'N'));
}

}  // namespace
