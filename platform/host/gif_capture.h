// The LCD over a run as an animated GIF (VORN_CAPTURE=run.gif), written with
// giflib: a frame whenever the picture changed, at most one per 20 ms of
// virtual time, each shown for the virtual time until the next. Pixels are
// 3 x 3 squares in the colours of lcd.png; blinking pixels blink.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/lcd_frame.h"
#include "platform/machine/device.h"

struct GifFileType;

namespace platform {

class Machine;

// How often and how long a capture records: VORN_CAPTURE_FPS (frames a second of virtual time,
// at most 50) and VORN_CAPTURE_MAX (seconds of virtual time; 0 for no limit).
struct CaptureLimits {
    uint64_t frame_ns = 20'000'000;
    uint64_t max_ns = 0;
    static CaptureLimits from_environment();  // throws std::invalid_argument for a bad setting
};

// What records the LCD over a run.
class Capture : public TimedDevice {
public:
    // The run has ended (or the length limit came): the end picture goes in, the file is put in place.
    virtual void finish() = 0;
    virtual int frames_written() const = 0;
};

// VORN_CAPTURE's recorder for its name: a .gif file, a .png file (the end picture), or a folder
// (a name ending in /: a PNG sequence). Throws std::invalid_argument for any other name.
std::unique_ptr<Capture> make_capture(Machine& m, const std::string& setting, const CaptureLimits& limits);

class GifCapture : public Capture {
public:
    static constexpr uint64_t FRAME_NS = 20'000'000;   // the shortest frame
    static constexpr uint64_t LAST_FRAME_NS = 1'000'000'000;  // how long the end picture stays before the loop
    static constexpr int SCALE = 3;

    // Starts the file (to `path`.new.PID until it is finished); throws
    // std::runtime_error when it cannot be written.
    GifCapture(Machine& m, std::string path, const CaptureLimits& limits = {});
    ~GifCapture() override;
    std::string name() const override { return "GIF capture"; }
    void advance(uint64_t now_ns) override;
    // The run has ended: the end picture as lcd.png shows it (after one blink
    // when something blinks), then the file is put in place.
    void finish() override;
    int frames_written() const override { return frames_; }

private:
    std::vector<uint8_t> picture(uint64_t now_ns, bool blink_shown) const;
    void add(std::vector<uint8_t> pic, uint64_t t_ns);
    void write(const std::vector<uint8_t>& pic, uint64_t cs);
    void fail(const char* what);

    Machine& m_;
    CaptureLimits limits_;
    uint64_t start_ns_ = 0;
    std::string path_, tmp_;
    GifFileType* gif_ = nullptr;
    int w_ = 0, h_ = 0, frames_ = 0;
    std::vector<uint8_t> pending_, canvas_;
    uint64_t pending_t_ = 0;
    bool have_pending_ = false, finished_ = false;
};

}  // namespace platform
