/*
 * Runs a program on a pseudo-terminal so that a test can type to it, watch its screen and check
 * the terminal settings it leaves. The test holds the master end, without blocking, and also keeps
 * the slave open so that the settings can still be read after the program has ended. Output is
 * gathered in screen_ whenever shows or exit_code polls, and standard error goes to a file of its
 * own.
 */
#include "on_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "kit_test.h"

namespace kit_test {

namespace {
// The settings `stty -g` shows: the flags, the speeds and the control characters.
std::string settings_of(const struct termios& t) {
    std::string s = std::to_string(t.c_iflag) + ":" + std::to_string(t.c_oflag) + ":" + std::to_string(t.c_cflag) +
                    ":" + std::to_string(t.c_lflag) + ":" + std::to_string(cfgetispeed(&t)) + ":" +
                    std::to_string(cfgetospeed(&t));
    for (cc_t c : t.c_cc) s += ":" + std::to_string(c);
    return s;
}
}  // namespace

OnTerminal::OnTerminal(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& env) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    struct termios cooked;
    // Read before the fork, so the program cannot have changed the settings yet.
    tcgetattr(slave_, &cooked);
    cooked_lflag_ = cooked.c_lflag, cooked_iflag_ = cooked.c_iflag;
    cooked_all_ = settings_of(cooked);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    err_ = temp_dir("onterm") + "/err";
    std::string path = program_path(program);
    pid_ = fork();
    if (pid_ == 0) {
        setsid();
        dup2(slave_, 0);
        dup2(slave_, 1);
        dup2(open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        close(master_);
        exec_program(path, args, env);
    }
}

OnTerminal::~OnTerminal() {
    if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

bool OnTerminal::read_screen(int wait_ms) {
    struct pollfd p{master_, POLLIN, 0};
    // A timeout counts as success: false means the terminal can no longer be read, and shows then
    // stops waiting.
    if (poll(&p, 1, wait_ms) <= 0) return true;
    char b[4096];
    ssize_t n = read(master_, b, sizeof b);
    if (n > 0) screen_.append(b, size_t(n));
    return n > 0 || errno == EAGAIN;
}

bool OnTerminal::shows(const std::string& text, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        // An empty text never ends the wait early, so shows("", 200) gathers output for 200 ms and
        // returns true. Text from earlier output also counts.
        if (!text.empty() && screen_.find(text) != std::string::npos) break;
        if (!read_screen(10)) break;
    }
    return screen_.find(text) != std::string::npos;
}

void OnTerminal::type(const std::string& keys) {
    for (size_t done = 0; done < keys.size();) {
        ssize_t n = write(master_, keys.data() + done, keys.size() - done);
        // The pty may take only part of the keys, so the next write goes on from done.
        if (n > 0) done += size_t(n);
        else if (errno != EAGAIN) return;
        else usleep(1000);
    }
}

void OnTerminal::signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

int OnTerminal::exit_code(int ms) {
    for (int i = 0; i < ms / 10; i++) {
        // A program blocked on a full pty could never reach its exit.
        read_screen(0);  // keep the pty drained
        int st;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            pid_ = -1;
            // SIGTERM, 15, gives 143, while -1 is left for a program still running.
            return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        usleep(10000);
    }
    return -1;
}

bool OnTerminal::restored() const {
    struct termios now;
    tcgetattr(slave_, &now);
    // Compares the local and input flags only; settings_unchanged also covers the other flags,
    // speeds and control characters.
    return now.c_lflag == cooked_lflag_ && now.c_iflag == cooked_iflag_;
}

bool OnTerminal::settings_unchanged() const {
    struct termios now;
    return tcgetattr(slave_, &now) == 0 && settings_of(now) == cooked_all_;
}

std::string OnTerminal::err() const { return read_file(err_); }

}  // namespace kit_test
