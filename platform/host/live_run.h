// What watches a run from the host, as the environment asks: the live LCD
// view in the terminal (VORN_VIEW), the animated capture (VORN_CAPTURE) and,
// on a card, the live channel in the card folder.
#pragma once

#include <string>

namespace platform {

class Machine;
class LiveView;
class Capture;
class LivePublisher;
class RunControl;

class LiveRun {
public:
    // `card_dir` is null for the PC. Throws std::invalid_argument for a bad
    // VORN_VIEW, std::runtime_error when the capture cannot be written.
    LiveRun(Machine& m, const std::string& program, const std::string* card_dir, bool stdout_is_terminal);
    ~LiveRun();
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    void run_ended();   // the view leaves the terminal, the capture is written
    void card_saved();  // the live channel goes
    bool showing_lcd() const { return view_ != nullptr; }  // the live view had the LCD in the terminal
    RunControl& control() { return *control_; }

private:
    LiveView* view_ = nullptr;
    Capture* capture_ = nullptr;
    LivePublisher* channel_ = nullptr;
    RunControl* control_ = nullptr;
};

// The host escape's commands after Ctrl-], as Ctrl-] ? lists them.
constexpr const char* ESCAPE_HELP =
    "Ctrl-] q ends the run, r resets the card, p pauses and goes on, s saves the LCD as a PNG, "
    "Ctrl-] again types Ctrl-]";

// VORN_PACE: "real" (1), "virtual" (0: as fast as it goes) or a factor of the card's speed.
double parse_pace(const std::string& setting);

}  // namespace platform
