#include "vcard_live.h"

#include "cmd_screen.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/card/analog_inputs.h"
#include "platform/card/card_firmware.h"
#include "platform/host/card_dir.h"
#include "platform/host/host_main.h"
#include "platform/host/live_channel.h"
#include "platform/host/live_view.h"
#include "platform/host/sixel_image.h"

using namespace platform;

namespace {

// What to show: the running program's last published frame, else the LCD
// the card was saved with.
struct WatchedCard {
    explicit WatchedCard(std::string d) : dir(std::move(d)) {}
    bool update() {
        if (auto f = read_live_frame(dir)) {
            bool changed = !running || !f->same_picture(frame) || f->time_ns != frame.time_ns;
            frame = *f, running = true;
            return changed;
        }
        int64_t t = file_mtime_ns(dir + "/" + CardDir::STATE);
        if (!running && t == state_time) return false;
        running = false, state_time = t;
        auto m = CardDir(dir, CardDir::Access::Look).load();
        if (!m->device<CardFirmware>()) throw CardError("a PC has no LCD");
        frame = LcdFrame::of(m->device<CardFirmware>()->lcd(), &m->device<CardFirmware>()->console(), 0);
        return true;
    }
    std::string status() const {
        char b[160];
        if (running)
            snprintf(b, sizeof b, "%s: a program is running; its LCD as at %.1f s of virtual time", dir.c_str(), double(frame.time_ns) / 1e9);
        else
            snprintf(b, sizeof b, "%s: no program is running", dir.c_str());
        return b;
    }
    std::string dir;
    LcdFrame frame;
    bool running = false;
    int64_t state_time = -2;
};


}  // namespace

// vcard watch DIR [--once]: the card's LCD, live, until q (or Ctrl-C); with
// --once (or when standard output is no terminal) the picture once, as text.
int vcard_watch(const std::vector<std::string>& a) {
    if (std::find(a.begin(), a.end(), "--screen") != a.end()) return vcard_watch_screen(a);
    bool once = a.size() > 1 && a[1] == "--once";
    WatchedCard card(a[0]);
    card.update();
    auto term = host_terminal();
    int cols = 0, rows = 0;
    if (once || !isatty(1) || !term->size(cols, rows)) {
        TermRenderer r(ViewStyle::BRAILLE, isatty(1) ? view_colours_from_environment() : ViewColours::NONE);
        std::string out;
        for (int y = 0; y < r.rows_for(card.frame.height); y++) out += r.row(card.frame, y, true) + "\n";
        term->write(out + card.status() + "\n");
        return 0;
    }
    WatchScreen screen(term);
    std::unique_ptr<TermRenderer> r;
    // As the live view does: the terminal is asked whether it draws sixel images.
    std::string view = getenv("VORN_VIEW") ? getenv("VORN_VIEW") : "";
    bool sixel = view == "sixel";
    if (view.empty() || view == "term") term->write("\x1b[c");
    int sixel_scale = 0, sixel_lines = 0;
    std::string sixel_drawn, typed;
    auto start = std::chrono::steady_clock::now();
    int shown_cols = -1, shown_rows = -1, r_width = -1, r_height = -1;
    bool shown_sixel = false, laid_out = false;
    std::string shown_status;
    while (!WatchScreen::stopped()) {
        card.update();
        term->size(cols, rows);
        if (sixel && !shown_sixel) laid_out = false;  // the terminal has just said it draws them
        if (cols != shown_cols || rows != shown_rows || !laid_out || r_width != card.frame.width ||
            r_height != card.frame.height) {
            laid_out = true;
            // The true pixels where the terminal draws sixel images: the largest whole scale up
            // to 6 that fits with the status line (cells of 8 x 16 pixels where it says no size).
            sixel_scale = 0;
            sixel_drawn.clear();
            int pw = 0, ph = 0, cw = 8, ch = 16;
            if (term->pixel_size(pw, ph) && cols > 0 && rows > 0) cw = std::max(1, pw / cols), ch = std::max(1, ph / rows);
            for (int k = 6; sixel && k >= 1 && !sixel_scale; k--)
                if (card.frame.width * k <= cols * cw && (card.frame.height * k + ch - 1) / ch + 2 <= rows)
                    sixel_scale = k, sixel_lines = (card.frame.height * k + ch - 1) / ch;
            shown_sixel = sixel;
            // The terminal's size, followed as it changes: half blocks where they fit with the
            // status line, else braille, scaled down as far as it must be; nothing past the edges.
            TermRenderer half(ViewStyle::HALF, view_colours_from_environment());
            bool half_fits = cols >= half.cols_for(card.frame.width) && rows >= half.rows_for(card.frame.height) + 2;
            int k = half_fits ? 1 : TermRenderer::braille_scale_to_fit(card.frame.width, card.frame.height, cols, rows - 2);
            r = k ? std::make_unique<TermRenderer>(half_fits ? ViewStyle::HALF : ViewStyle::BRAILLE,
                                                  view_colours_from_environment(), k)
                  : nullptr;
            r_width = card.frame.width, r_height = card.frame.height;
            shown_cols = cols, shown_rows = rows;
            shown_status.clear();
            term->write("\x1b[H\x1b[2J");
        }
        auto wall = std::chrono::steady_clock::now() - start;
        bool blink = std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count() / BLINK_HALF_NS % 2 == 0;
        std::string out;
        if (sixel_scale) {
            std::string img = sixel_image(card.frame, sixel_scale, blink);
            if (img != sixel_drawn) out = "\x1b[1;1H" + img;
            sixel_drawn = std::move(img);
        } else if (r) {
            out = r->update(card.frame, blink, 1);
        }
        std::string status = card.status() + "  (q quits)";
        if (!sixel_scale && r && r->scale() > 1) status += "  (scaled to 1/" + std::to_string(r->scale()) + ")";
        if (status != shown_status || (sixel_scale && !out.empty())) {
            int line = sixel_scale ? sixel_lines + 2 : r ? std::min(r->rows_for(card.frame.height) + 2, rows) : 1;
            out += "\x1b[" + std::to_string(line) + ";1H\x1b[K" + status.substr(0, size_t(std::max(cols - 1, 0)));
            shown_status = status;
        }
        if (!out.empty()) term->write(out);
        struct pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 33) > 0) {
            char b[64];
            ssize_t n = ::read(0, b, sizeof b);
            if (n <= 0) break;
            typed.append(b, size_t(n));
            // The terminal's answer ("ESC [ ? 62 ; 4 c": 4 is sixel) is taken out; q, Q or Ctrl-C quit.
            for (size_t at; (at = typed.find("\x1b[?")) != std::string::npos;) {
                size_t end = typed.find_first_not_of("0123456789;", at + 3);
                if (end == std::string::npos) break;  // the rest of it is still to come
                if (typed[end] == 'c' && (";" + typed.substr(at + 3, end - at - 3) + ";").find(";4;") != std::string::npos)
                    sixel = view != "braille" && view != "half" && view != "scaled";
                typed.erase(at, end + 1 - at);
            }
            if (typed.find_first_of("qQ\x03") != std::string::npos) break;
            if (typed.find("\x1b[?") == std::string::npos) typed.clear();
        }
    }
    return 0;
}

// vcard input DIR KEY=SCRIPT...: new scripts for the analog inputs of the
// program running on the card, from the next reading on.
int vcard_input(const std::vector<std::string>& a) {
    if (a.size() < 2) throw std::invalid_argument("vcard input DIR adc.N=SCRIPT|temp=SCRIPT...");
    auto m = CardDir(a[0], CardDir::Access::Look).load();
    AnalogInputs* check = m->device<AnalogInputs>();
    if (!check) throw std::invalid_argument("a PC has no analog inputs");
    for (size_t i = 1; i < a.size(); i++) {
        auto eq = a[i].find('=');
        if (eq == std::string::npos) throw std::invalid_argument("expected adc.N=SCRIPT or temp=SCRIPT, not " + a[i]);
        check->set(a[i].substr(0, eq), a[i].substr(eq + 1));  // names the input and the fault
    }
    for (size_t i = 1; i < a.size(); i++) {
        std::string why;
        if (!send_live(a[0], a[i], why)) throw CardError(why);
    }
    return 0;
}

// vcard keys DIR SCRIPT: keys (and keypad presses) for the running program.
int vcard_keys(const std::vector<std::string>& a) {
    if (a.size() != 2) throw std::invalid_argument("vcard keys DIR SCRIPT");
    parse_key_script(a[1]);
    std::string why;
    if (!send_live(a[0], "keys=" + a[1], why)) throw CardError(why);
    return 0;
}

volatile sig_atomic_t watch_stopped = 0;

struct WatchScreen::Saved {
    struct termios tio;
    bool raw = false;
};

WatchScreen::WatchScreen(std::shared_ptr<Terminal> term) : term_(std::move(term)), saved_(std::make_unique<Saved>()) {
    saved_->raw = tcgetattr(0, &saved_->tio) == 0;
    if (saved_->raw) {
        struct termios t = saved_->tio;
        t.c_lflag &= ~tcflag_t(ICANON | ECHO);
        tcsetattr(0, TCSANOW, &t);
    }
    signal(SIGINT, [](int) { watch_stopped = 1; });
    signal(SIGTERM, [](int) { watch_stopped = 1; });
    term_->write("\x1b[?1049h\x1b[?25l");
}

WatchScreen::~WatchScreen() {
    term_->write("\x1b[?25h\x1b[?1049l");
    if (saved_->raw) tcsetattr(0, TCSANOW, &saved_->tio);
}

bool WatchScreen::stopped() { return watch_stopped; }
