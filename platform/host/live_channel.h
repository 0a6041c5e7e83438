// The live channel of a card folder, while a program runs on the card:
//
//   live.lcd   the LCD as last published (LcdFrame's file form), replaced
//              atomically at most ~30 times a second when the picture changes;
//              removed when the run ends
//   live.screen the PC text screen, published with it (screen_file.h)
//   live.sock  a datagram socket (owner only) that takes one line a datagram:
//              "adc.3=ramp 0 65535 2s", "temp=0.58V", "keys={pad:1,2}" or
//              "pad=1,2,down" (then "pad=1,2,up": held as long as wanted), or a
//              command for the run ("reset", "stop", "pause", "go", "pace 4",
//              "png FILE"). A sender with an address of its own is answered:
//              "ok: WHAT WAS DONE" for a command, "error: WHY" for any line
//              that could not be taken.
//
// The program keeps the card's lock; readers (vcard watch, show, png) and
// senders (vcard input, vcard keys) need no lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/host/lcd_frame.h"
#include "platform/host/screen_file.h"
#include "platform/machine/device.h"

namespace platform {

class Machine;
class RunControl;

constexpr const char* LIVE_LCD = "live.lcd";
constexpr const char* LIVE_SOCKET = "live.sock";

class LivePublisher : public TimedDevice {
public:
    // Opens the channel of the card at `dir` (what a killed run left is cleared first).
    LivePublisher(Machine& m, const std::string& dir);
    ~LivePublisher() override;
    std::string name() const override { return "live channel"; }
    void advance(uint64_t now_ns) override;
    // Publishes and takes what has arrived, whatever the wall clock says.
    void publish(uint64_t now_ns);
    void take_inputs(uint64_t now_ns);
    // The run has ended (and the card is saved): the channel goes.
    void close();
    // Where the commands go (none: they are refused).
    void set_control(RunControl* c) { control_ = c; }

private:
    void answer(const void* to, unsigned to_len, const std::string& text);
    RunControl* control_ = nullptr;
    Machine& m_;
    std::string dir_;
    int dir_fd_ = -1, sock_ = -1;
    LcdFrame last_;
    bool published_ = false;
    void publish_screen();
    ScreenFiles last_screen_;
    bool screen_published_ = false;
    uint64_t next_publish_wall_ = 0, next_poll_wall_ = 0, last_write_wall_ = 0;
    static constexpr uint64_t RETELL_WALL_NS = 1'000'000'000;  // an unchanged picture, once a second
};

// The frame a running program last published, when it is newer than the
// card's state file; nothing otherwise.
std::optional<LcdFrame> read_live_frame(const std::string& dir);

// Sends one line to the program running on the card. Returns false, with the
// reason in `why`, when no program takes it. A program whose queue is full is
// given a moment (`patience_ms`) to read it before it is said not to be reading.
bool send_live(const std::string& dir, const std::string& line, std::string& why, int patience_ms = 2000);
// Sends one line from an address of its own and waits as long for the answer
// ("ok: ..." or "error: ..."), which it gives in `answer`.
bool ask_live(const std::string& dir, const std::string& line, std::string& answer, std::string& why,
              int patience_ms = 3000);

// A file's modification time in nanoseconds, -1 when it is not there.
int64_t file_mtime_ns(const std::string& path);
// The host's steady clock, in nanoseconds.
uint64_t wall_clock_ns();

// Applies one line of the channel to a running machine; throws
// std::invalid_argument naming the input and the fault.
void apply_live_line(Machine& m, const std::string& line);

}  // namespace platform
