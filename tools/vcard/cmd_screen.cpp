/*
 * Shows the PC text screen of a card folder in the terminal, either once or redrawn as it changes.
 * Both commands fetch the picture through one helper that prefers a running program's live screen
 * to the files the last run left, and both turn it into terminal text with the same call. The
 * watching command repeats this in a loop that also reads the keyboard, so one wait sets both the
 * redraw rate and how soon a key is noticed.
 */
#include "cmd_screen.h"
#include "vcard_live.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/host/card_dir.h"
#include "platform/host/live_channel.h"
#include "platform/host/live_view.h"
#include "platform/host/screen_file.h"

using namespace platform;

namespace {

// The search starts behind the card folder in a[0], so the list must hold at least that element.
bool has(const std::vector<std::string>& a, const char* flag) { return std::find(a.begin() + 1, a.end(), flag) != a.end(); }

// The running program's screen, else the one the last run left; `running` says which.
ScreenFiles screen_of(const std::string& dir, bool& running) {
    if (auto live = read_live_screen(dir)) {
        running = true;
        return *live;
    }
    running = false;
    if (auto f = read_screen_files(dir)) return *f;
    throw CardError("no screen at " + dir + " (a run leaves screen.txt and screen.attr in the card folder, or in VORN_PC)");
}

// A NO_COLOR that is set turns colours off even when its value is empty. Output to a pipe or a
// file has none either.
bool colours_wanted() { return isatty(1) && !getenv("NO_COLOR"); }


}  // namespace

int vcard_screen(const std::vector<std::string>& a) {
    for (size_t i = 1; i < a.size(); i++)
        if (a[i] != "--plain") throw std::invalid_argument("vcard screen DIR [--plain]");
    bool running = false;
    ScreenFiles s = screen_of(a[0], running);
    host_terminal()->write(screen_for_terminal(s, colours_wanted() && !has(a, "--plain")));
    return 0;
}

int vcard_watch_screen(const std::vector<std::string>& a) {
    for (size_t i = 1; i < a.size(); i++)
        if (a[i] != "--screen" && a[i] != "--once") throw std::invalid_argument("vcard watch DIR --screen [--once]");
    auto term = host_terminal();
    bool running = false;
    // This first fetch stands outside the loop's try, so a folder without a screen ends the
    // command with an error instead of an endless wait.
    ScreenFiles s = screen_of(a[0], running);
    // The lambda reads running by reference, so each call tells the state of the latest fetch.
    // When a fetch fails, screen_of has already set it to false, and the status changes while the
    // old picture stays.
    auto status = [&] {
        return a[0] + (running ? ": a program is running; its screen" : ": no program is running");
    };
    if (has(a, "--once") || !isatty(1)) {
        term->write(screen_for_terminal(s, colours_wanted()) + status() + "\n");
        return 0;
    }
    WatchScreen screen(term);
    std::string shown;
    while (!WatchScreen::stopped()) {
        try {
            s = screen_of(a[0], running);
        } catch (const CardError&) {
            // between a run's end and its files: the last picture stays
        }
        std::string now = screen_for_terminal(s, colours_wanted()) + status() + "  (q quits)";
        if (now != shown) {
            std::string out = "\x1b[H";
            // Each line is erased from its end to the right edge, since the new text overwrites
            // the old from the top left corner without clearing the screen. Otherwise the tail of
            // a longer old line would remain.
            for (char c : now) out += c == '\n' ? std::string("\x1b[K\r\n") : std::string(1, c);
            term->write(out + "\x1b[K");
            shown = now;
        }
        struct pollfd p{0, POLLIN, 0};
        // The 33 ms wait gives about 30 looks a second. Byte 3 is Ctrl-C arriving as a plain
        // character, and a read that returns nothing means the input has ended.
        if (poll(&p, 1, 33) > 0) {
            char c = 0;
            if (::read(0, &c, 1) <= 0 || c == 'q' || c == 'Q' || c == 3) break;
        }
    }
    return 0;
}
