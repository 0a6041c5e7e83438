#include "platform/host/live_run.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/card/card_firmware.h"
#include "platform/host/gif_capture.h"
#include "platform/host/live_channel.h"
#include "platform/host/live_view.h"
#include "platform/host/terminal.h"
#include "platform/machine/machine.h"

namespace platform {

namespace {

std::string env(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

}  // namespace

double parse_pace(const std::string& s) {
    if (s == "real") return 1.0;
    if (s == "virtual") return 0.0;
    char* end = nullptr;
    double f = strtod(s.c_str(), &end);
    if (s.empty() || *end || !(f > 0) || f > 1e6)
        throw std::invalid_argument("VORN_PACE is real, virtual or a factor of the card's speed (4, 0.25), not " + s);
    return f;
}

LiveRun::LiveRun(Machine& m, const std::string& program, const std::string* card_dir, bool tty) {
    if (!m.device<CardFirmware>()) return;
    std::string view = env("VORN_VIEW");
    std::string term = env("TERM");
    if (view.empty()) view = tty && term != "dumb" ? "term" : "off";
    if (view != "off") {
        LiveView::Options o;
        o.program = program;
        o.colours = view_colours_from_environment();
        if (view == "braille") o.style = LiveView::Style::BRAILLE;
        else if (view == "half") o.style = LiveView::Style::HALF;
        else if (view != "term") throw std::invalid_argument("VORN_VIEW is off, term, braille or half, not " + view);
        auto v = std::make_unique<LiveView>(m, host_terminal(), host_video_sink(), o);
        m.video().set_sink(v->sink());
        view_ = &m.add_device(std::move(v));
    }
    if (std::string to = env("VORN_CAPTURE"); !to.empty())
        capture_ = &m.add_device(make_capture(m, to, CaptureLimits::from_environment()));
    if (card_dir) channel_ = &m.add_device(std::make_unique<LivePublisher>(m, *card_dir));
}

LiveRun::~LiveRun() {
    run_ended();
    card_saved();
}

void LiveRun::run_ended() {
    if (view_) view_->finish();
    if (capture_) capture_->finish();
}

void LiveRun::card_saved() {
    if (channel_) channel_->close();
}

}  // namespace platform
