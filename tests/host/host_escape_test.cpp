// The host's escape on a terminal: programs on a pty of their own, typed at as a user types.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "kit_test.h"

namespace {

// A kit program whose standard input and output are a new pty; standard error goes to a file.
class OnTerminal {
public:
    OnTerminal(const std::string& program, const std::vector<std::pair<std::string, std::string>>& env) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        fcntl(master_, F_SETFL, O_NONBLOCK);
        std::string path = kit_test::bin_dir() + "/" + program;
        err_ = kit_test::temp_dir("escerr") + "/err";
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            dup2(slave_, 0);
            dup2(slave_, 1);
            dup2(open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            execl(path.c_str(), path.c_str(), nullptr);
            _exit(127);
        }
    }
    ~OnTerminal() {
        if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
        close(master_);
        close(slave_);
    }
    // Reads the screen until `text` is on it (or 5 s have passed).
    bool shows(const std::string& text) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (screen_.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
            struct pollfd p{master_, POLLIN, 0};
            char b[4096];
            if (poll(&p, 1, 10) > 0)
                if (ssize_t n = read(master_, b, sizeof b); n > 0) screen_.append(b, size_t(n));
        }
        return screen_.find(text) != std::string::npos;
    }
    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
    int exit_code() {
        for (int i = 0; i < 500; i++, usleep(10000)) {
            shows("");  // keep the pty drained
            int st;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
        }
        return -1;
    }
    std::string err() const { return kit_test::read_file(err_); }
    const std::string& screen() const { return screen_; }

private:
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    std::string err_, screen_;
};

// sioecho only ends at a reset, and disables the keyboard: the escape still ends the run.
TEST(HostEscape, CtrlBracketQEndsEvenSioecho) {
    std::string card = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", card, "--model", "QB20"}).code, 0);
    OnTerminal t("sioecho", {{"VORN_CARD", card}});
    ASSERT_TRUE(t.shows("The system must be reset to quit.")) << t.screen();
    t.type("\x1d");
    t.type("q");
    EXPECT_EQ(t.exit_code(), 143);
    EXPECT_NE(t.err().find("sioecho: stopped from the host"), std::string::npos) << t.err();
}

// Ctrl-] twice is one Ctrl-] for the program (its code 1Dh); any other key after one is the program's.
TEST(HostEscape, CtrlBracketTwiceTypesItOnce) {
    OnTerminal t("scanview", {});
    ASSERT_TRUE(t.shows("Press a key 5 times.")) << t.screen();
    t.type("\x1d\x1d");
    EXPECT_TRUE(t.shows("Cnt ]")) << t.screen();
    t.type("\x1d" "a");
    EXPECT_TRUE(t.shows("Scancode = 1E61")) << t.screen();
    t.type("\x1dq");
    EXPECT_EQ(t.exit_code(), 143);
}

}  // namespace
