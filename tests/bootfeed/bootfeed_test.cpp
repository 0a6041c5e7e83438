/*
 * Tests a program that sends a file over a serial port to a client that loads it, checking exit
 * codes, console text and the bytes that arrive. One group calls the program inside the test on a
 * modelled PC: Feed builds the machine, joins a client to a UART and writes the file, then run()
 * passes arguments and keys. Faults, client options and tracing have to be set between building
 * Feed and calling run(). Another group starts the built executables, with a pty pair or
 * environment variables supplying the serial line.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <random>

#include "kit_test.h"
#include "platform/host/com_lines.h"
#include "platform/machine/clock.h"
#include "platform/lines/ripl_client.h"
#include "platform/machine/uart8250.h"

// Called in process by Feed::run(). The pty and environment tests start the bootfeed executable
// instead.
int bootfeed_main(const platform::Args&);

using kit_test::TestMachine;
using namespace platform;

namespace {

// Comes out on standard output even when the arguments are refused, so exact comparisons of the
// output start with it.
const std::string BANNER = "\nBOOTFEED version 1.0\nVorn Systems RIPL server utility.\n";
// Compared byte for byte after BANNER, so a change to the program's help text has to be made here
// too.
const std::string USAGE =
    "\nBOOTFEED program usage:"
    "\nBOOTFEED filename[ /c?][ /b?][ /t?][ /a]"
    "\n\nWhere:"
    "\nfilename is the name of the file to be transmitted."
    "\n/c? specifies the COM port to be used.  ? is the COM port number, and can be"
    "\n  in the range 1...4.  Default is 1."
    "\n/b? specifies the baud rate to be used.  ? is the rate, and can be one of"
    "\n  1200, 1800, 2000, 2400, 3600, 4800, 7200, 9600, 19200, 38400, or 115200."
    "\n  Default is 9600."
    "\n/t? specifies the target paragraph in the client's memory at which the file"
    "\n  will be loaded.  ? is the hexadecimal paragraph number.  Default is 0x07C0."
    "\n/a toggles abort-on-error mode.  Default state is off."
    "\nPurpose: Remote initial program load service.\n";

// A host file as the PC's DOS names it: the host's root is C:\ (a name that
// starts with "/" would be a switch).
std::string dos_name(const std::string& host_path) {
    // For example "/tmp/x/image.bin" becomes "C:\tmp\x\image.bin". With no slash left at the front
    // or inside, the name can't be taken for a switch.
    std::string n = "C:" + host_path;
    for (auto& c : n)
        if (c == '/') c = '\\';
    return n;
}

// The same size and seed give the same bytes on each run, so a failure can be repeated. The
// content covers the whole byte range, including zeros and control characters.
std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string s(n, 0);
    for (auto& c : s) c = char(g());
    return s;
}

// A PC with the RIPL client on COM1 and a file on its drive.
struct Feed {
    // The size also seeds the file's content. client_com only chooses the UART the client is
    // joined to; the program still has to be told of a port other than COM1 with /c.
    explicit Feed(size_t file_bytes = 500, int client_com = 1) {
        // Off during setup; a test that reads the trace turns it on just before its run, so that
        // the setup's own accesses stay out of it.
        m->trace().enable(false);
        client = std::make_shared<RiplClient>();
        com_uart(*m, client_com)->connect(client);
        file = random_bytes(file_bytes, unsigned(file_bytes));
        kit_test::write_file(m.drive_path("image.bin"), file);
        // Allows 300 seconds on the machine's clock from now, so a search that never finds a
        // client still ends. The ULL suffixes matter: the product, 300000000000, doesn't fit in 32
        // bits.
        m->clock().set_budget_ns(m->clock().now_ns() + 300ULL * 1000000000ULL);
    }
    RunResult run(const Args& args, const std::string& keys = "") { return m.run(bootfeed_main, args, keys); }
    std::string image() const { return std::string(client->image.begin(), client->image.end()); }
    // Looks for " 03F" in the trace, which matches ports 03F0 to 03FF and so COM1's registers at
    // 03F8 to 03FF. Tracing must be on before the run, or the answer is false whatever the program
    // did.
    bool serial_touched() {
        for (auto& l : m->trace().lines())
            if (l.find(" 03F") != std::string::npos) return true;
        return false;
    }

    // Declared first, so it is built before the constructor body uses it and destroyed after the
    // other members.
    TestMachine m{"PC"};
    std::shared_ptr<RiplClient> client;
    // The bytes written to image.bin, kept so that a test can compare them with image().
    std::string file;
};

// The usage text is ordinary output, not an error message: it goes to standard output, though the
// exit code is 1.
TEST(Bootfeed, NoArgumentsShowsUsage) {
    Feed f;
    auto r = f.run({});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, BANNER + USAGE);
    EXPECT_EQ(r.err, "");
}

// The expected stamp is fixed text, so one taken from the compiler's date at each build would fail
// here.
TEST(Bootfeed, BuildStamp) {
    Feed f;
    auto r = f.run({"/."});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, BANNER + "\nProgram built Feb 07 1994 - 22:55:33.\n");
}

// One refused command line, with its exit code and the whole of standard error, including the
// leading newline and bell.
struct ArgCase {
    std::vector<std::string> args;
    int code;
    std::string err;
};
class BootfeedArgs : public ::testing::TestWithParam<ArgCase> {};

// Command-line and file errors: the message on standard error, the exit code,
// and no serial activity.
TEST_P(BootfeedArgs, Refused) {
    auto c = GetParam();
    Feed f;
    kit_test::write_file(f.m.drive_path("empty.bin"), "");
    // Empties the COM3 slot for the /C3 case, whose number is in range but has no port behind it.
    com_uart(*f.m, 3)->set_fitted(false);
    // Turned on after the UART has been altered, so that serial_touched() judges the program's run
    // alone.
    f.m->trace().enable(true);
    auto r = f.run(c.args);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, BANNER);
    EXPECT_EQ(f.client->breaks_seen, 0);
    // Only the presence test of /c touches a UART.
    bool has_c = false;
    // The size test passes over one-character arguments such as the lone "-". Both cases of the
    // letter count, as the program accepts both.
    for (auto& a : c.args) has_c |= a.size() > 1 && (a[1] == 'c' || a[1] == 'C');
    if (!has_c) {
        EXPECT_FALSE(f.serial_touched());
    }
}
// Several values sit just past a limit. 65537 is 0x10001, which would pass for port 1 if cut to 16
// bits, and /t10000 is hexadecimal, one more than the highest paragraph, FFFF. A switch without
// its value is refused with nothing after the colon.
INSTANTIATE_TEST_SUITE_P(
    Table, BootfeedArgs,
    ::testing::Values(ArgCase{{"image.bin", "/b57600"}, 1, "\n\aInvalid baud rate: 57600\n"},
                      ArgCase{{"/b", "image.bin"}, 1, "\n\aInvalid baud rate: \n"},
                      ArgCase{{"image.bin", "/bfast"}, 1, "\n\aInvalid baud rate: fast\n"},
                      ArgCase{{"image.bin", "/c5"}, 1, "\n\aInvalid COM port number: 5\n"},
                      ArgCase{{"image.bin", "/c0"}, 1, "\n\aInvalid COM port number: 0\n"},
                      ArgCase{{"image.bin", "/C3"}, 1, "\n\aInvalid COM port number: 3\n"},  // empty slot
                      ArgCase{{"image.bin", "/c65537"}, 1, "\n\aInvalid COM port number: 65537\n"},
                      ArgCase{{"image.bin", "/rx"}, 1, "\n\aInvalid RIPL point specifier: x\n"},
                      ArgCase{{"image.bin", "/r"}, 1, "\n\aInvalid RIPL point specifier: \n"},
                      ArgCase{{"image.bin", "/tzz"}, 1, "\n\aInvalid target paragraph: zz\n"},
                      ArgCase{{"image.bin", "/t10000"}, 1, "\n\aInvalid target paragraph: 10000\n"},
                      ArgCase{{"image.bin", "/x"}, 1, "\n\aInvalid switch: /x\n"},
                      ArgCase{{"image.bin", "-"}, 1, "\n\aInvalid switch: -\n"},
                      ArgCase{{"image.bin", "image.bin"}, 1, "\n\aOnly one file name may be specified.\n"},
                      ArgCase{{"missing.bin"}, 1, "\n\aCan't open file: missing.bin\n"},
                      ArgCase{{"empty.bin"}, 1, "\n\aFile has zero length.\n"},
                      ArgCase{{"/a", "/b9600"}, 1, "\n\aA file name must be specified.\n"},
                      // arguments are taken in order: the bad switch ends the run before the file is opened
                      ArgCase{{"/b300", "missing.bin"}, 1, "\n\aInvalid baud rate: 300\n"}),
                         kit_test::named([](const ArgCase& c) { return c.args; }));

TEST(Bootfeed, FileLargerThanTheFarHeap) {
    Feed f;
    // Measured on this machine, not written as a number, so the test still holds if the heap's
    // size changes.
    uint32_t room = f.m->heap().largest_free();
    // One byte more than the largest free block is the smallest file that can't fit in it.
    kit_test::write_file(f.m.drive_path("big.bin"), std::string(room + 1, 'x'));
    f.m->trace().enable(true);
    auto r = f.run({"big.bin"});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.err, "\n\aInsufficent memory to load file.\n");
    // The file is loaded before the port is used, so a file that doesn't fit leaves the UART
    // alone.
    EXPECT_FALSE(f.serial_touched());
}

// Builds the text expected from the start of the search up to the transmission. The rate is the
// one the program prints, which can differ from the one asked for.
const std::string served_text(size_t bytes, uint32_t rate, const std::string& sysid = "Vorn QB10 RIPL client 1.2",
                              const std::string& addr = "0x07C0:0000") {
    return "\nSearching for RIPL client...\nRIPL Client found.\n\nClient system I.D.:  " + sysid +
           "\nTarget load address: " + addr + "\nNumber of bytes:     " + std::to_string(bytes) +
           "\nBaud rate:           " + std::to_string(rate) + "\n\nTransmitting...\n";
}

// The code is the value expected in byte 8 of the client's header, and the rate is the figure
// printed on the console.
struct ServeCase {
    std::vector<std::string> extra;
    size_t bytes;
    uint8_t code;
    uint32_t rate;
};
class BootfeedServes : public ::testing::TestWithParam<ServeCase> {};

// The file reaches the client byte for byte at the rate asked for.
TEST_P(BootfeedServes, FileDelivered) {
    auto c = GetParam();
    Feed f(c.bytes);
    // The file name goes first and the switches follow; FileOver64KBServed uses the opposite
    // order.
    Args args{"image.bin"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = f.run(args);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err << r.stopped;
    EXPECT_EQ(f.image(), f.file);
    EXPECT_TRUE(f.client->image_ok);
    EXPECT_EQ(f.client->header[8], c.code);
    EXPECT_EQ(f.client->rate(), 1200u);  // back to listening after the exchange
    EXPECT_EQ(r.out.substr(0, BANNER.size()), BANNER);
    EXPECT_NE(r.out.find(served_text(c.bytes, c.rate)), std::string::npos) << r.out;
    // The carriage return goes back to the start of the line, and the six spaces after the 0 blank
    // out longer text left there.
    EXPECT_NE(r.out.find("\r0      \nRIPL completed successfully.\n\nThat's all, folks.\n"), std::string::npos);
    EXPECT_EQ(r.err, "");
}
// No switch means 9600. For /b2000 the UART's divisor is 115200 / 2000 = 57.6, rounded to 58, and
// 115200 / 58 gives the 1986 printed. The codes follow the usage text's list counted from 0,
// except that 115200 stands at 10 and has code 11. Text after the digits, as in /b19200xyz, is
// ignored.
INSTANTIATE_TEST_SUITE_P(Rates, BootfeedServes,
                         ::testing::Values(ServeCase{{}, 800, 7, 9600}, ServeCase{{"/b115200"}, 5000, 11, 115200},
                                           ServeCase{{"/b2000"}, 100, 2, 1986}, ServeCase{{"-B38400"}, 2000, 9, 38400},
                                           ServeCase{{"/b1200"}, 40, 0, 1200},
                                           ServeCase{{"/b19200xyz"}, 1000, 8, 19200}),
                         kit_test::named([](const ServeCase& c) { return c.extra; }));

TEST(Bootfeed, FileOver64KBServed) {
    Feed f(70000);
    auto r = f.run({"/b115200", "image.bin"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.stopped;
    EXPECT_EQ(f.image(), f.file);
    // Byte 6 holds bits 16 to 23 of the length, the 01 in that number. A length cut to 16 bits
    // would leave 0 here.
    EXPECT_EQ(f.client->header[6], 1);  // 70000 = 0x00011170
}

// Polling only: IER and the FIFO control register are never written, MCR only
// by the presence test of /c, and the divisor latch only with DLAB set.
TEST(Bootfeed, DrivesTheUartByPollingOnly) {
    // Both runs are needed: without /c there must be no MCR write at all, and with it just those
    // of the presence test.
    for (bool with_c : {false, true}) {
        Feed f(20);
        f.m->trace().enable(true);
        Args args{"image.bin", "/b115200"};
        if (with_c) args.push_back("/c1");
        auto r = f.run(args);
        ASSERT_EQ(r.exit_code, 0);
        // Follows the DLAB bit through the trace, because the same port number means a different
        // register while it is set.
        bool dlab = false;
        int mcr_writes = 0;
        for (auto& l : f.m->trace().lines()) {
            unsigned port, v;
            // Keeps only lines that record a port write; reads and other trace lines don't give
            // two values and are skipped.
            if (sscanf(l.c_str(), "out %X <- %X", &port, &v) != 2) continue;
            // 3FB is the line control register and its bit 7 is DLAB. The lines have to be taken
            // in order, since each write decides how later writes to 3F9 are judged.
            if (port == 0x3FB) dlab = v & 0x80;
            // With DLAB set this port is the high byte of the divisor, which may be written; with
            // DLAB clear it is IER, which may not.
            if (port == 0x3F9) {
                EXPECT_TRUE(dlab) << "IER written";
            }
            EXPECT_NE(port, 0x3FAu) << "FIFO control written";
            if (port == 0x3FC) mcr_writes++;
        }
        EXPECT_EQ(mcr_writes, with_c ? 2 : 0);
    }
}

TEST(Bootfeed, TargetParagraphInTheHeader) {
    Feed f(50);
    auto r = f.run({"image.bin", "-T1000", "/b115200"});
    EXPECT_EQ(r.exit_code, 0);
    // The value is read as hexadecimal and stored low byte first: 0x1000 gives 00 in byte 2 and 10
    // in byte 3.
    EXPECT_EQ(f.client->header[2], 0x00);
    EXPECT_EQ(f.client->header[3], 0x10);
    EXPECT_NE(r.out.find("Target load address: 0x1000:0000"), std::string::npos);
}

TEST(Bootfeed, ManufacturingPoint) {
    RiplClient::Options o;
    o.point = "Vorn RIPL mfg.";
    Feed f(50);
    // The options replace the client's defaults and must be in place before the run. The program
    // has to be given /rM to look for this point.
    f.client->options = o;
    auto r = f.run({"image.bin", "/rM", "/b115200"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(f.image(), f.file);
}

TEST(Bootfeed, OtherComPort) {
    Feed f(50, 2);
    auto r = f.run({"image.bin", "/c2", "/b115200"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(f.image(), f.file);
}

// A fault for the client, extra switches, and the text the program must print when the first
// attempt fails.
struct RetryCase {
    std::string faults;
    std::vector<std::string> extra;
    std::string message;
};
class BootfeedRetries : public ::testing::TestWithParam<RetryCase> {};

// With abort-on-error off (also after two /a), a failed attempt goes back to
// the search and the file is served on the next one.
TEST_P(BootfeedRetries, ServedOnTheNextAttempt) {
    auto c = GetParam();
    Feed f(600);
    f.client->faults = RiplClientFaults::parse(c.faults);
    Args args{"image.bin", "/b115200"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = f.run(args);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.stopped;
    EXPECT_EQ(f.image(), f.file);
    // The position of the failure message is the starting point for the next two searches. Without
    // it, the "Searching" line of the first attempt would satisfy them.
    size_t msg = r.out.find(c.message);
    ASSERT_NE(msg, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nSearching for RIPL client...", msg), std::string::npos);
    EXPECT_NE(r.out.find("RIPL completed successfully.", msg), std::string::npos);
}
// The second case gives /a twice: the first turns abort-on-error on and the second turns it off
// again, so the run must retry as if neither were there.
INSTANTIATE_TEST_SUITE_P(
    Faults, BootfeedRetries,
    ::testing::Values(RetryCase{"silent-at=100", {}, "\n\n\aClient connection lost.\n"},
                      RetryCase{"silent-at=100", {"/a", "/A"}, "\n\n\aClient connection lost.\n"},
                      RetryCase{"bad-echo=0", {}, "\n\n\aClient echo bad.\n"},
                      RetryCase{"bad-echo=300", {}, "\n\n\aClient echo bad.\n"},
                      RetryCase{"late-switch", {}, "\n\n\aClient echo bad.\n"},
                      RetryCase{"silent-at=2", {}, "\n\n\aClient connection lost.\n"}),
                         kit_test::named([](const RetryCase& c) {
                             // The switches are part of the name because two cases share the fault
                             // silent-at=100, and GoogleTest needs a different name for each case.
                             std::vector<std::string> words{c.faults};
                             words.insert(words.end(), c.extra.begin(), c.extra.end());
                             return words;
                         }));

TEST(Bootfeed, WrongReplyAndSilenceAreSearchedThrough) {
    Feed f(50);
    f.client->faults = RiplClientFaults::parse("wrong-reply=0x15,silent-searches=2");
    auto r = f.run({"image.bin", "/b115200"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(f.client->breaks_seen, 4);  // two unanswered, one wrong reply, then found
    // Silence or a wrong reply during the search isn't a lost connection: the program just sends
    // another break, without an error message.
    EXPECT_EQ(r.out.find("Client connection lost"), std::string::npos);
}

// The message must be the very end of standard output, which shows that no new search followed it.
struct AbortCase {
    std::string faults;
    std::string message;
};
class BootfeedAborts : public ::testing::TestWithParam<AbortCase> {};
TEST_P(BootfeedAborts, ExitEight) {
    auto c = GetParam();
    Feed f(300);
    f.client->faults = RiplClientFaults::parse(c.faults);
    // A single /a turns abort-on-error on, so the kind of failure that BootfeedRetries recovers
    // from ends this run with code 8.
    auto r = f.run({"/a", "image.bin"});
    EXPECT_EQ(r.exit_code, 8);
    // Compares just the tail. If the output were shorter than the message, the subtraction would
    // wrap and substr would throw, which also fails the test.
    EXPECT_EQ(r.out.substr(r.out.size() - c.message.size()), c.message);
    EXPECT_EQ(f.client->completed, 0);
}
INSTANTIATE_TEST_SUITE_P(Faults, BootfeedAborts,
                         ::testing::Values(AbortCase{"silent-at=20", "\n\n\aClient connection lost.\n"},
                                           AbortCase{"bad-echo=4", "\n\n\aClient echo bad.\n"}),
                         kit_test::named([](const AbortCase& c) { return c.faults; }));

TEST(Bootfeed, TransmitterFailure) {
    Feed f(30);
    com_uart(*f.m, 1)->set_transmitter_stuck(true);
    auto r = f.run({"image.bin", "/a"});
    EXPECT_EQ(r.exit_code, 7);
    // The whole output is compared, so this also proves that the search was started once and that
    // the failure is reported before any client is found.
    EXPECT_EQ(r.out, BANNER + "\nSearching for RIPL client...\n\aTransmitter failure.\n");
}

TEST(Bootfeed, DefaultPortUsedUntested) {
    // No /c: COM1 is not tested, so an empty slot is searched without end.
    Feed f(30);
    com_uart(*f.m, 1)->set_fitted(false);
    // Replaces the 300 seconds set by Feed with 3. The search runs until the budget is used up, so
    // a longer one would only lengthen the test.
    f.m->clock().set_budget_ns(f.m->clock().now_ns() + 3000000000ULL);
    auto r = f.run({"image.bin"});
    EXPECT_EQ(r.exit_code, stop_code::BUDGET);
    EXPECT_NE(r.out.find("Searching for RIPL client..."), std::string::npos);
}

class BootfeedBreaks : public ::testing::TestWithParam<std::string> {};
// Ctrl+C or Ctrl+Break while no client answers ends the program through DOS.
TEST_P(BootfeedBreaks, DuringTheSearch) {
    Feed f(30);
    // Far more silent searches than fit in the run, so the key press is what ends it.
    f.client->faults.silent_searches = 1000000;
    auto r = f.run({"image.bin"}, "{wait:2000}" + GetParam());
    EXPECT_EQ(r.exit_code, stop_code::CTRL_C);
    // Proves that the search was really repeating when the key arrived, and that the program
    // hadn't stopped earlier for another reason.
    EXPECT_GE(f.client->searches_seen, 5);
    EXPECT_EQ(f.client->completed, 0);
}
INSTANTIATE_TEST_SUITE_P(Keys, BootfeedBreaks, ::testing::Values("{ctrl-c}", "{break}"),
                         kit_test::named([](const std::string& keys) { return keys; }));

// --- end to end over a pty pair, as a user would run it ---

struct PtyCase {
    // The complete switch, such as "/b2000", passed on as it stands and also used as the name of
    // the case.
    std::string rate;
    size_t bytes;  // the run keeps to the wall clock: small at the slow rate
};
class BootfeedPty : public ::testing::TestWithParam<PtyCase> {};

TEST_P(BootfeedPty, ServesTheStandAloneClient) {
    // The pair acts as a serial cable: the program opens end a and the client opens end b.
    kit_test::PtyPair pty;
    ASSERT_TRUE(pty.ready()) << "socat made no pty pair";
    std::string dir = kit_test::temp_dir("e2e");
    std::string file = random_bytes(GetParam().bytes, 77);
    kit_test::write_file(dir + "/image.bin", file);
    // Started before the program and left running beside it. With --once it ends after a completed
    // exchange, so the test can wait for it.
    kit_test::Background client("riplcard", {pty.b, "--once", "--out", dir + "/got.bin"});
    auto r = kit_test::run_exe("bootfeed", {dos_name(dir + "/image.bin"), GetParam().rate},
                               {{"VORN_COM1", "tty:" + pty.a}, {"VORN_BUDGET", "60"}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("RIPL completed successfully."), std::string::npos) << r.out;
    // Waiting comes before reading got.bin, as the client process writes that file and has to be
    // finished with it.
    EXPECT_EQ(client.wait(5), 0);
    EXPECT_EQ(kit_test::read_file(dir + "/got.bin"), file);
}
INSTANTIATE_TEST_SUITE_P(Rates, BootfeedPty, ::testing::Values(PtyCase{"/b115200", 3000}, PtyCase{"/b2000", 150}),
                         kit_test::named([](const PtyCase& c) { return c.rate; }));

TEST(BootfeedPty, DeviceThatCannotBeOpenedIsNamed) {
    // The test creates no x.bin, yet the exit code is 122 and not the 1 of a missing file: the
    // device is dealt with first. It is also on COM2, a port this command line doesn't ask for.
    auto r = kit_test::run_exe("bootfeed", {"x.bin"}, {{"VORN_COM2", "tty:/nonexistent/ttyS9"}});
    EXPECT_EQ(r.code, 122);
    EXPECT_NE(r.err.find("serial device /nonexistent/ttyS9: cannot open it"), std::string::npos) << r.err;
}

TEST(BootfeedPty, LockedDeviceIsRefused) {
    kit_test::PtyPair pty;
    ASSERT_TRUE(pty.ready());
    // Opens the same end that bootfeed is given below, so the two compete for one device.
    kit_test::Background holder("riplcard", {pty.a});
    // Wait until the holder has its lock.
    bool locked = false;
    // Up to 500 tries with 10 ms between them, so about 5 seconds before giving up.
    for (int i = 0; i < 500 && !locked; i++) {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK
        // keeps the open from waiting.
        int fd = ::open(pty.a.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            // LOCK_NB makes flock fail at once when another process holds the lock, and
            // EWOULDBLOCK tells that from other errors. If the test gets the lock itself, closing
            // the descriptor gives it up again, so the holder can still take it.
            locked = flock(fd, LOCK_EX | LOCK_NB) < 0 && errno == EWOULDBLOCK;
            ::close(fd);
        } else {
            locked = errno == EBUSY;  // held for itself alone (not root: the exclusive mode holds)
        }
        if (!locked) usleep(10000);
    }
    // Stops here if the lock was never seen, since the refusal checked below depends on it.
    ASSERT_TRUE(locked);
    auto r = kit_test::run_exe("bootfeed", {"x.bin"}, {{"VORN_COM1", "tty:" + pty.a}, {"VORN_BUDGET", "5"}});
    EXPECT_EQ(r.code, 122);
    // "... has it locked", or for a user other than root "... has it open for itself alone"
    EXPECT_NE(r.err.find("serial device " + pty.a + ": another program has it "), std::string::npos) << r.err;
}

// Wrong options and a device that can't be opened share exit code 2, so the message is what tells
// them apart.
TEST(Riplcard, UsageAndDeviceErrors) {
    std::string rc = kit_test::bin_dir() + "/riplcard";
    auto none = kit_test::run_exe(rc, {});
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("usage: riplcard DEVICE"), std::string::npos);
    auto point = kit_test::run_exe(rc, {"/dev/null", "--point", "x"});
    EXPECT_EQ(point.code, 2);
    EXPECT_NE(point.err.find("--point is boot or mfg, not x"), std::string::npos);
    auto faults = kit_test::run_exe(rc, {"/dev/null", "--faults", "nonsense"});
    EXPECT_EQ(faults.code, 2);
    auto dev = kit_test::run_exe(rc, {"/nonexistent/tty0"});
    EXPECT_EQ(dev.code, 2);
    EXPECT_NE(dev.err.find("serial device /nonexistent/tty0: cannot open it"), std::string::npos) << dev.err;
}

// The stand-alone client with a fault: bootfeed restarts the search and serves
// the file on the next attempt, through the pty as through the model.
TEST(BootfeedPty, RestartAfterABadEcho) {
    kit_test::PtyPair pty;
    ASSERT_TRUE(pty.ready());
    std::string dir = kit_test::temp_dir("e2e");
    std::string file = random_bytes(500, 78);
    kit_test::write_file(dir + "/image.bin", file);
    // The bad echo spoils the first attempt. --once doesn't end the client there: it must stay for
    // the second attempt and then exit with 0.
    kit_test::Background client("riplcard", {pty.b, "--once", "--out", dir + "/got.bin", "--faults", "bad-echo=20"});
    auto r = kit_test::run_exe("bootfeed", {dos_name(dir + "/image.bin"), "/b115200"},
                               {{"VORN_COM1", "tty:" + pty.a}, {"VORN_BUDGET", "60"}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Client echo bad."), std::string::npos) << r.out;
    EXPECT_EQ(client.wait(5), 0);
    EXPECT_EQ(kit_test::read_file(dir + "/got.bin"), file);
}

TEST(ComLines, UnknownSpecIsRefused) {
    TestMachine m("PC");
    EXPECT_THROW(connect_com_port(*m, 1, "modem"), std::invalid_argument);
    EXPECT_THROW(connect_com_port(*m, 1, "ripl:nonsense"), std::invalid_argument);
    // Both specs are accepted without an exception but give a false result; the lines below check
    // what each did to its port.
    EXPECT_FALSE(connect_com_port(*m, 2, "loopback"));
    EXPECT_FALSE(connect_com_port(*m, 3, "none"));
    // "none" takes the UART out of its slot, which is how the executable can be shown a missing
    // port.
    EXPECT_FALSE(com_uart(*m, 3)->fitted());
    EXPECT_EQ(com_uart(*m, 2)->line_end()->name(), "loopback");
    // On this machine even the plain "ripl" spec, which a PC accepts, is refused.
    TestMachine card("QB10");
    EXPECT_THROW(connect_com_port(*card, 1, "ripl"), std::invalid_argument);
}

TEST(ComLines, InRunClientFromTheEnvironmentServesTheExecutable) {
    std::string dir = kit_test::temp_dir("env");
    kit_test::write_file(dir + "/image.bin", random_bytes(400, 5));
    // The client runs inside the bootfeed process here, so neither a pty nor a second program is
    // needed. The port in the variable's name and the number after /c have to agree.
    auto r = kit_test::run_exe("bootfeed", {dos_name(dir + "/image.bin"), "/c4", "/b115200"}, {{"VORN_COM4", "ripl"}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("RIPL completed successfully."), std::string::npos);
    // Text after the colon is a fault for the client. With /a the first bad echo ends the run with
    // 8, as in BootfeedAborts.
    auto bad = kit_test::run_exe("bootfeed", {dos_name(dir + "/image.bin"), "/a"}, {{"VORN_COM1", "ripl:bad-echo=0"}});
    EXPECT_EQ(bad.code, 8);
    // The slot is empty, so the presence test of /c refuses a number that is otherwise in range.
    auto empty = kit_test::run_exe("bootfeed", {dos_name(dir + "/image.bin"), "/c2"}, {{"VORN_COM2", "none"}});
    EXPECT_EQ(empty.code, 1);
    EXPECT_EQ(empty.err, "\n\aInvalid COM port number: 2\n");
}

}  // namespace
