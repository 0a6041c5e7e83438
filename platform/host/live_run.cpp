/*
 * Ties one run to the host around it. The constructor adds a run control to the machine, then a
 * view, a capture and a channel as the environment and the kind of machine ask. The machine takes
 * them over and bare pointers stay here, so it must outlive the LiveRun. Escape keys and the
 * channel's command lines both end at that one run control. At the end run_ended() comes before
 * card_saved(), the order the destructor keeps too.
 */
#include "platform/host/live_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/card/card_firmware.h"
#include "platform/host/gif_capture.h"
#include "platform/host/live_channel.h"
#include "platform/host/live_view.h"
#include "platform/host/run_control.h"
#include "platform/host/terminal.h"
#include "platform/machine/machine.h"

namespace platform {

namespace {

std::string env(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

}  // namespace

// strtod must use up the whole text, so "4x" is refused, as is an empty string. The test !(f > 0)
// turns away NaN along with 0 and negatives; 0 comes only from "virtual".
double parse_pace(const std::string& s) {
    if (s == "real") return 1.0;
    if (s == "virtual") return 0.0;
    char* end = nullptr;
    double f = strtod(s.c_str(), &end);
    if (s.empty() || *end || !(f > 0) || f > 1e6)
        throw std::invalid_argument("VORN_PACE is real, virtual or a factor of the card's speed (4, 0.25), not " + s);
    return f;
}

// The escape's commands on the terminal, said on standard error.
void escape_command(RunControl& c, const std::string& program, unsigned char key) {
    std::string said;
    // A command that throws becomes the message instead of ending the run. A reset that works
    // leaves `said` empty, so nothing is printed.
    try {
        switch (key) {
        case '?': said = ESCAPE_HELP; break;
        case 'r': case 'R': c.command("reset"); break;
        case 'p': case 'P': said = c.command("pause-go") == "paused" ? "paused (Ctrl-] p goes on)" : "going on"; break;
        case 's': case 'S': said = c.command("png " + next_picture_name(program)); break;
        default: return;
        }
    } catch (const std::exception& e) {
        said = e.what();
    }
    if (!said.empty()) fprintf(stderr, "\r\n%s: %s\r\n", program.c_str(), said.c_str());
}

LiveRun::LiveRun(Machine& m, const std::string& program, const std::string* card_dir, bool tty) {
    control_ = &m.add_device(std::make_unique<RunControl>(m, program));
    if (isatty(0)) {
        RunControl* c = control_;
        // The handler outlives this constructor, so it holds copies of the pointer and the name;
        // the destructor takes it away.
        set_host_escape([c, program](unsigned char key) {
            if (!strchr("?rRpPsS", key)) return false;
            escape_command(*c, program, key);
            return true;
        });
        c->while_paused(pump_host_keys);
        if (env("VORN_QUIET").empty())
            fprintf(stderr, "%s: Ctrl-] q ends the run; Ctrl-] ? lists the rest\n", program.c_str());
    }
    if (!m.device<CardFirmware>()) {
        // The PC has no card folder: its channel (keys and commands) goes where VORN_LIVE says.
        if (std::string dir = env("VORN_LIVE"); !dir.empty()) {
            channel_ = &m.add_device(std::make_unique<LivePublisher>(m, dir));
            channel_->set_control(control_);
            LivePublisher* ch = channel_;
            control_->while_paused([ch, &m] { ch->take_inputs(m.clock().now_ns()); });
        }
        // The view draws the firmware's LCD, so without firmware VORN_VIEW and VORN_CAPTURE are
        // not read.
        return;
    }
    std::string view = env("VORN_VIEW");
    std::string term = env("TERM");
    // A VORN_VIEW that is set wins even on a dumb terminal; only the default looks at the
    // terminal.
    if (view.empty()) view = tty && term != "dumb" ? "term" : "off";
    if (view != "off") {
        LiveView::Options o;
        o.program = program;
        o.colours = view_colours_from_environment();
        if (view == "braille") o.style = LiveView::Style::BRAILLE;
        else if (view == "half") o.style = LiveView::Style::HALF;
        else if (view == "scaled") o.style = LiveView::Style::SCALED;
        else if (view == "sixel") o.style = LiveView::Style::SIXEL;
        else if (view != "term") throw std::invalid_argument("VORN_VIEW is off, term, braille, half, scaled or sixel, not " + view);
        o.ask_graphics = view == "term";
        auto v = std::make_unique<LiveView>(m, host_terminal(), host_video_sink(), o);
        // The sink must be taken before the next line, whose move empties v.
        m.video().set_sink(v->sink());
        view_ = &m.add_device(std::move(v));
    }
    if (std::string to = env("VORN_CAPTURE"); !to.empty())
        capture_ = &m.add_device(make_capture(m, to, CaptureLimits::from_environment()));
    if (card_dir) {
        channel_ = &m.add_device(std::make_unique<LivePublisher>(m, *card_dir));
        channel_->set_control(control_);
        LivePublisher* ch = channel_;
        control_->while_paused([ch, &m] { ch->take_inputs(m.clock().now_ns()); });
    }
}

LiveRun::~LiveRun() {
    // Covers a run left early. After a normal end, the view's finish() and the channel's close()
    // return at once when called again.
    run_ended();
    card_saved();
    set_host_escape({});
}

void LiveRun::run_ended() {
    control_->run_ended();
    if (view_) view_->finish();
    if (capture_) capture_->finish();
}

void LiveRun::card_saved() {
    if (channel_) channel_->close();
}

}  // namespace platform
