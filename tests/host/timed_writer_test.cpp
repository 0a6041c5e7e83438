// The line end's writer process: its writes, their times, its going.
#include <gtest/gtest.h>

#include <errno.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/host/host_wait.h"
#include "platform/host/timed_writer.h"

namespace {

using platform::host::monotonic_ns;
using platform::host::TimedWriter;

struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int p[2];
        if (pipe(p) == 0) r = p[0], w = p[1];
    }
    ~Pipe() {
        if (r >= 0) close(r);
        if (w >= 0) close(w);
    }
    // Reads until `n` bytes have come (or end of file, or 10 s of nothing), noting when each read got some.
    std::string read(size_t n, std::vector<uint64_t>* when = nullptr) {
        std::string got;
        while (got.size() < n) {
            struct pollfd pf{r, POLLIN, 0};
            if (poll(&pf, 1, 10000) <= 0) break;
            char b[64];
            ssize_t k = ::read(r, b, sizeof b);
            if (k <= 0) break;
            if (when) when->push_back(monotonic_ns());
            got.append(b, size_t(k));
        }
        return got;
    }
    bool at_end() {
        struct pollfd pf{r, POLLIN, 0};
        char b;
        return poll(&pf, 1, 10000) == 1 && ::read(r, &b, 1) == 0;
    }
};

bool give(TimedWriter& w, uint64_t at, const std::string& s) {
    return w.write_at(at, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(TimedWriter, WritesInOrderNoEarlierThanEachTime) {
    Pipe p;
    auto w = TimedWriter::start(p.w, 0);
    ASSERT_TRUE(w);
    uint64_t t0 = monotonic_ns();
    // The second is due at once but waits behind the first; the third keeps its distance.
    ASSERT_TRUE(give(*w, t0 + 30'000'000, "one "));
    ASSERT_TRUE(give(*w, t0, "two "));
    ASSERT_TRUE(give(*w, t0 + 60'000'000, "three"));
    EXPECT_FALSE(w->idle());
    std::vector<uint64_t> when;
    EXPECT_EQ(p.read(13, &when), "one two three");
    ASSERT_GE(when.size(), 2u);
    EXPECT_GE(when.front(), t0 + 30'000'000);
    EXPECT_GE(when.back(), t0 + 60'000'000);
    w->wait_idle();
    EXPECT_TRUE(w->idle());
    EXPECT_EQ(w->finish(), 0);
}

// In a session of its own (so a scheduling group of its own), named for what it is, and
// holding nothing of the program's but what it writes to: a pipe of the program's closes
// when the program closes it.
TEST(TimedWriter, RunsInItsOwnSessionHoldingNoOtherDescriptor) {
    Pipe out, other;
    auto w = TimedWriter::start(out.w, 0);
    ASSERT_TRUE(w);
    EXPECT_EQ(getsid(w->pid()), w->pid());
    EXPECT_NE(getsid(w->pid()), getsid(0));
    std::ifstream comm("/proc/" + std::to_string(w->pid()) + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(name, "line writer");
    close(other.w), other.w = -1;
    EXPECT_TRUE(other.at_end());
}

// Let go with bursts still to come: they are written, then the process ends.
TEST(TimedWriter, WritesAllItWasGivenBeforeItEnds) {
    Pipe p;
    auto w = TimedWriter::start(p.w, 0);
    ASSERT_TRUE(w);
    pid_t pid = w->pid();
    uint64_t t0 = monotonic_ns();
    ASSERT_TRUE(give(*w, t0 + 20'000'000, "last "));
    ASSERT_TRUE(give(*w, t0 + 40'000'000, "words"));
    EXPECT_EQ(w->finish(), 0);
    EXPECT_GE(monotonic_ns(), t0 + 40'000'000);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "the process is ended and reaped";
    close(p.w), p.w = -1;
    EXPECT_EQ(p.read(10), "last words");
    EXPECT_TRUE(p.at_end());
}

// A program that goes without letting it go (killed, say): what it gave is written, and
// the process does not outlive it for longer.
TEST(TimedWriter, EndsWhenTheProgramGoes) {
    Pipe p;
    pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        auto w = TimedWriter::start(p.w, 0);
        if (!w || !give(*w, monotonic_ns() + 30'000'000, "goodbye")) _exit(1);
        w.release();  // no farewell: the process sees the program go
        _exit(0);
    }
    close(p.w), p.w = -1;
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(p.read(7), "goodbye");
    EXPECT_TRUE(p.at_end()) << "the writer process still holds the descriptor";
}

// A write that fails stops it; the error is told and nothing more is taken.
TEST(TimedWriter, AFailedWriteIsTold) {
    Pipe p;
    close(p.r), p.r = -1;
    auto w = TimedWriter::start(p.w, 0);
    ASSERT_TRUE(w);
    ASSERT_TRUE(give(*w, monotonic_ns(), "nobody reads this"));
    w->wait_idle();
    EXPECT_EQ(w->failed_errno(), EPIPE);
    EXPECT_FALSE(give(*w, monotonic_ns(), "nor this"));
    EXPECT_EQ(w->finish(), EPIPE);
}

}  // namespace
