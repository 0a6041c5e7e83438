// Control of a running program from the host: stop it, reset the card, pause
// it and go on, set its pace, picture its LCD. The live channel's commands and
// the terminal's escape ask; the run acts at its next look (about every
// millisecond of virtual time), and while paused it waits in wall time with
// the channel and the terminal still heard.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/device.h"

namespace platform {

class Machine;

class RunControl : public TimedDevice {
public:
    RunControl(Machine& m, std::string program);
    ~RunControl() override;
    std::string name() const override { return "run control"; }
    void advance(uint64_t now_ns) override;

    // One command: "stop", "reset", "pause", "go", "pause-go" (whichever it is not),
    // "pace FACTOR" (as VORN_PACE takes it), "png FILE", "screen" (the video
    // display's text screen, as bytes). Gives what was done ("paused", "saved
    // the LCD as FILE"); throws std::invalid_argument for a command it does not
    // know or cannot do.
    std::string command(const std::string& line);
    static bool is_command(const std::string& line);  // a control word, not KEY=VALUE

    bool paused() const { return paused_; }
    // What is looked at while the run is paused (the live channel, the terminal).
    void while_paused(std::function<void()> look) { looks_.push_back(std::move(look)); }
    // The run has ended: later commands no longer end it.
    void run_ended() { running_ = false; }

    // The control of the run in this process, if any (the terminal's escape asks it).
    static RunControl* current();

private:
    void act();
    Machine& m_;
    std::string program_;
    bool running_ = true, paused_ = false;
    enum class End { NONE, STOP, RESET } end_ = End::NONE;
    std::vector<std::function<void()>> looks_;
};

// A free name for a picture of the LCD in the current folder: PROGRAM-lcd-N.png.
std::string next_picture_name(const std::string& program);

}  // namespace platform
