// A kit executable on a terminal of its own: a pty for its keyboard and
// screen, as a user at a terminal runs it; its standard error goes to a file.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kit_test {

class OnTerminal {
public:
    OnTerminal(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env = {});
    ~OnTerminal();  // still running: it is killed
    OnTerminal(const OnTerminal&) = delete;
    OnTerminal& operator=(const OnTerminal&) = delete;

    // Reads the screen until `text` is on it, or `ms` have passed.
    bool shows(const std::string& text, int ms = 5000);
    // Reads the screen for `ms`, whatever comes.
    void watch(int ms) { shows("", ms); }
    void type(const std::string& keys);
    // Sends the program a signal (SIGINT is what Ctrl-Break or Ctrl-C sends).
    void signal(int sig);
    // Its exit code, or -1 while it still runs after `ms` (the screen is read meanwhile).
    int exit_code(int ms = 5000);
    // The terminal's line editing and echo are as the program found them.
    bool restored() const;
    // Every setting of the terminal (as `stty -g` gives them) is as the program found it.
    bool settings_unchanged() const;
    std::string err() const;
    const std::string& screen() const { return screen_; }

private:
    bool read_screen(int wait_ms);  // false when the pty has closed
    int master_ = -1, slave_ = -1;
    int pid_ = -1;
    unsigned cooked_lflag_ = 0, cooked_iflag_ = 0;
    std::string cooked_all_;
    std::string err_, screen_;
};

}  // namespace kit_test
