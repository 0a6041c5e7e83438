// The tinyterm executable as a user runs it: its COM1 a pty joined by socat to
// the far end that this test plays, and, for interactive mode, its keyboard
// and screen a pty of its own that the test types into and reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "kit_test.h"
#include "on_terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads what `fd` gives for `ms`, or until `until` has appeared in it.
std::string read_for(int fd, int ms, const std::string& until = "", std::string* into = nullptr) {
    std::string local;
    std::string& got = into ? *into : local;
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (!until.empty() && got.find(until) != std::string::npos) break;
        struct pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char b[4096];
        ssize_t n = read(fd, b, sizeof b);
        if (n > 0) got.append(b, size_t(n));
        else if (n == 0 || errno != EAGAIN) break;
    }
    return got;
}

void write_all(int fd, const std::string& s) {
    for (size_t done = 0; done < s.size();) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n > 0) done += size_t(n);
        else if (errno != EAGAIN) return;
        else usleep(1000);
    }
}

// The far end of COM1: the socat pty pair's other side.
struct FarEnd {
    kit_test::PtyPair pty;
    int fd = -1;
    FarEnd() { fd = open(pty.b.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK); }
    ~FarEnd() {
        if (fd >= 0) close(fd);
    }
    std::vector<std::pair<std::string, std::string>> env() const { return {{"VORN_COM1", "tty:" + pty.a}}; }
};

size_t count(const std::string& s, char c) { return size_t(std::count(s.begin(), s.end(), c)); }

const std::string BANNER_END = "Type F9 to exit, F10 to send CR then exit";
const std::string F1 = "\x1bOP", F9 = "\x1b[20~", F10 = "\x1b[21~";

TEST(TinytermPty, SendModeBytesReachThePeerAndTheReplyIsShown) {
    FarEnd far;
    ASSERT_GE(far.fd, 0);
    kit_test::Background term("tinyterm", {"COM1", "9600", "DIR"}, far.env());
    std::string got;
    read_for(far.fd, 5000, "DIR \r", &got);
    EXPECT_EQ(got, "\b\b\b\rDIR \r");
    write_all(far.fd, "DIR \r\r\n Volume in drive C is CARD\r\nC>");
    ASSERT_EQ(term.wait(10), 0);
    std::string out = kit_test::read_file(term.out);
    EXPECT_NE(out.find("TinyTerm Communication program\nSending command line parameters...\n\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(" Volume in drive C is CARD\nC>"), std::string::npos) << out;
    EXPECT_EQ(read_for(far.fd, 200), "") << "nothing after the command line";
}

TEST(TinytermPty, F9EndsAndSendsNothing) {
    FarEnd far;
    kit_test::OnTerminal t("tinyterm", {"COM1", "115200"}, far.env());
    ASSERT_TRUE(t.shows(BANNER_END)) << t.screen();
    t.type(F9);
    EXPECT_EQ(t.exit_code(5000), 0);
    EXPECT_EQ(read_for(far.fd, 200), "");
    EXPECT_TRUE(t.restored());
}

TEST(TinytermPty, KeysGoOutBytesComeInF10SendsCrAndEnds) {
    FarEnd far;
    kit_test::OnTerminal t("tinyterm", {"COM1", "115200"}, far.env());
    ASSERT_TRUE(t.shows(BANNER_END)) << t.screen();
    t.type("dir");
    EXPECT_EQ(read_for(far.fd, 3000, "dir"), "dir");
    // The PC's screen: CR, LF (down, same column), backspace and bell act; an
    // escape is its glyph, so nothing from the line drives the host terminal.
    // (The pty's own output processing makes the LF after a CR a CR LF.)
    write_all(far.fd, "A\r\nB\nC\bD\a\x1b[2J\x01\xB0");
    ASSERT_TRUE(t.shows("\xE2\x98\xBA\xE2\x96\x91")) << t.screen();
    std::string shown = t.screen().substr(t.screen().find(BANNER_END));
    EXPECT_NE(shown.find("A\r\r\nB\x1b" "DC\bD\a\xE2\x86\x90[2J\xE2\x98\xBA\xE2\x96\x91"), std::string::npos) << shown;
    t.type(F10);
    EXPECT_EQ(t.exit_code(5000), 0);
    EXPECT_EQ(read_for(far.fd, 300), "\r");
    EXPECT_TRUE(t.restored());
}

TEST(TinytermPty, F1AndCtrlBreakOnlySoundTheTones) {
    FarEnd far;
    kit_test::OnTerminal t("tinyterm", {"COM1", "9600"}, far.env());
    ASSERT_TRUE(t.shows(BANNER_END)) << t.screen();
    size_t bells = count(t.screen(), '\a');
    t.type(F1);
    t.watch(500);
    EXPECT_EQ(count(t.screen(), '\a'), bells + 2) << "two tones, two bells";
    t.signal(SIGINT);  // Ctrl-Break
    t.watch(500);
    EXPECT_EQ(count(t.screen(), '\a'), bells + 4);
    EXPECT_EQ(t.exit_code(300), -1) << "still running";
    EXPECT_EQ(read_for(far.fd, 200), "") << "tones are not sent";
    t.type("x" + F9);
    EXPECT_EQ(t.exit_code(5000), 0);
    EXPECT_EQ(read_for(far.fd, 300), "x");
    EXPECT_TRUE(t.restored());
}

TEST(TinytermPty, StoppedFromTheHostTheTerminalIsRestored) {
    FarEnd far;
    kit_test::OnTerminal t("tinyterm", {"COM1", "9600"}, far.env());
    ASSERT_TRUE(t.shows(BANNER_END)) << t.screen();
    EXPECT_FALSE(t.restored()) << "raw while it runs";
    t.signal(SIGTERM);
    EXPECT_EQ(t.exit_code(5000), 143);
    EXPECT_TRUE(t.restored());
}

// A stream at 115200 baud from the far end, shown whole (standard output a file).
TEST(TinytermPty, StreamAt115200IsShownWithoutLoss) {
    FarEnd far;
    std::string stream, expect;
    for (int i = 0; i < 320; i++) {
        char line[80];
        snprintf(line, sizeof line, "line %05d of the stream: the quick brown fox jumps over the dog", i);
        stream += std::string(line) + "\r\n";
        expect += std::string(line) + "\n";
    }
    auto env = far.env();
    env.push_back({"VORN_KEYS", "{wait:6000}{f9}"});
    kit_test::Background term("tinyterm", {"COM1", "115200"}, env);
    usleep(300000);
    write_all(far.fd, stream);
    ASSERT_EQ(term.wait(20), 0);
    std::string out = kit_test::read_file(term.out);
    auto at = out.find(BANNER_END + "\n\n");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at + BANNER_END.size() + 2), expect);
}

}  // namespace
