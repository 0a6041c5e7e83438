/*
 * Holds requests made from the host until the running program reaches a point where it can act on
 * them. command only records a stop, reset or pause, while pace, png and screen are done at once.
 * advance, called as virtual time passes, hands a recorded end to act, which leaves the run by
 * throwing RunStopped or CardRestart. While paused, advance does not return: it keeps calling the
 * registered looks, and a command given from one of these is what ends the wait.
 */
#include "platform/host/run_control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/card/card_firmware.h"
#include "platform/host/card_dir.h"
#include "platform/host/lcd_png.h"
#include "platform/host/live_run.h"
#include "platform/machine/machine.h"

namespace platform {

namespace {

RunControl* the_control = nullptr;
constexpr uint64_t LOOK_NS = 1'000'000;           // virtual time between looks
constexpr useconds_t PAUSED_LOOK_US = 10'000;     // wall time between looks while paused

}  // namespace

RunControl::RunControl(Machine& m, std::string program) : m_(m), program_(std::move(program)) {
    the_control = this;
}

RunControl::~RunControl() {
    // A control made later may have taken the place already; it must stay registered when this one
    // goes.
    if (the_control == this) the_control = nullptr;
}

RunControl* RunControl::current() { return the_control; }

bool RunControl::is_command(const std::string& line) {
    // Without a space find gives npos, and substr then takes the whole line.
    std::string word = line.substr(0, line.find(' '));
    for (const char* w : {"stop", "reset", "pause", "go", "pause-go", "pace", "png", "screen"})
        if (word == w) return true;
    return false;
}

std::string RunControl::command(const std::string& line) {
    auto sp = line.find(' ');
    std::string word = line.substr(0, sp), arg = sp == std::string::npos ? "" : line.substr(sp + 1);
    if (word != "pace" && word != "png" && !arg.empty()) throw std::invalid_argument(word + " takes nothing after it");
    if (word == "stop" || word == "reset") {
        if (!running_) throw std::invalid_argument("the run has ended");
        end_ = word == "stop" ? End::STOP : End::RESET;
        // Makes the next look due at once instead of up to a millisecond of virtual time later.
        wake_ns = 0;
        return word == "stop" ? "stopping" : "resetting";
    }
    // Turned into a plain pause or go first, so the check for an ended run below covers it too.
    if (word == "pause-go") word = paused_ ? "go" : "pause";
    if ((word == "pause" || word == "go") && !running_) throw std::invalid_argument("the run has ended");
    if (word == "pause") {
        paused_ = true;
        wake_ns = 0;
        return "paused";
    }
    if (word == "go") {
        // No wake time is needed here: the waiting loop in advance tests paused_ itself.
        paused_ = false;
        return "going on";
    }
    if (word == "screen") {
        // The video display's 80 x 25 text screen: "screen ", the characters row by row, their
        // attributes, then the cursor's row and column (a byte each).
        const VideoDisplay& v = m_.video();
        std::string out = "screen ";
        // 7 bytes of heading, 2000 characters, 2000 attributes and 2 for the cursor: 4009 in all.
        out.reserve(7 + 2 * VideoDisplay::COLS * VideoDisplay::ROWS + 2);
        for (int r = 0; r < VideoDisplay::ROWS; r++)
            for (int c = 0; c < VideoDisplay::COLS; c++) out += char(v.at(r, c));
        for (int r = 0; r < VideoDisplay::ROWS; r++)
            for (int c = 0; c < VideoDisplay::COLS; c++) out += char(v.attr(r, c));
        out += char(v.row()), out += char(v.col());
        return out;
    }
    if (word == "pace") {
        double f = parse_pace(arg);  // names a bad factor
        m_.clock().set_pace(f);
        return "pace " + arg;
    }
    if (word == "png") {
        if (arg.empty()) throw std::invalid_argument("png takes a file name");
        auto* fw = m_.device<CardFirmware>();
        if (!fw) throw std::invalid_argument("a PC has no LCD");
        try {
            write_file_atomic(arg, lcd_png(fw->lcd(), &fw->console()));
        } catch (const std::exception& e) {
            // Callers then have a single exception type to handle for a command that could not be
            // done.
            throw std::invalid_argument(e.what());
        }
        return "saved the LCD as " + arg;
    }
    throw std::invalid_argument("the commands are stop, reset, pause, go, pace FACTOR, png FILE and screen, not " + line);
}

void RunControl::advance(uint64_t now_ns) {
    // Set before act, which may leave by an exception.
    wake_ns = now_ns + LOOK_NS;
    act();
    if (!paused_ || !running_) return;
    // Paused: virtual time stands; the wall clock goes on, heard every 10 ms.
    while (paused_ && end_ == End::NONE) {
        // A look may call command and so change paused_ or end_; both are tested again before the
        // sleep, so that a go or stop takes effect without another 10 ms.
        for (auto& look : looks_) look();
        if (paused_ && end_ == End::NONE) usleep(PAUSED_LOOK_US);
    }
    // Going on: the pace starts again from here, with nothing to catch up.
    m_.clock().set_pace(m_.clock().real_time() ? m_.clock().pace_factor() : 0.0);
    // A stop or reset that ended the pause is thrown from here.
    act();
}

void RunControl::act() {
    if (!running_ || end_ == End::NONE) return;
    End e = end_;
    // The request is used up before the throw, so it cannot end a following run as well, and the
    // pause is lifted with it.
    end_ = End::NONE;
    paused_ = false;
    if (e == End::STOP) throw RunStopped{"stopped from the host", stop_code::HOST_STOP};
    throw CardRestart{};
}

std::string next_picture_name(const std::string& program) {
    for (int n = 1;; n++) {
        std::string name = program + "-lcd-" + std::to_string(n) + ".png";
        struct stat st;
        // lstat looks at the name itself, so a link that points nowhere still counts as taken.
        if (::lstat(name.c_str(), &st) != 0) return name;
    }
}

}  // namespace platform
