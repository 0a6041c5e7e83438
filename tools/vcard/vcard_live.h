// vcard's commands for a card while a program runs on it, through the card's
// live channel: watch its LCD, turn its analog inputs, press its keys.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Terminal;
}

int vcard_watch(const std::vector<std::string>& args);
int vcard_input(const std::vector<std::string>& args);
int vcard_keys(const std::vector<std::string>& args);

// The terminal while vcard watches a card: keys read one by one without echo, the alternate
// screen without the cursor, and SIGINT or SIGTERM ending the watch (stopped()); all of it
// put back when the watch ends.
class WatchScreen {
public:
    explicit WatchScreen(std::shared_ptr<platform::Terminal> term);
    ~WatchScreen();
    WatchScreen(const WatchScreen&) = delete;
    WatchScreen& operator=(const WatchScreen&) = delete;
    static bool stopped();

private:
    std::shared_ptr<platform::Terminal> term_;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};
