// The LCD over a run as an animated GIF (VORN_CAPTURE=run.gif), written with
// giflib: a frame whenever the picture changed, at most one per 20 ms of
// virtual time, each shown for the virtual time until the next. Pixels are
// 3 x 3 squares in the colours of lcd.png; blinking pixels blink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/lcd_frame.h"
#include "platform/machine/device.h"

struct GifFileType;

namespace platform {

class Machine;

class GifCapture : public TimedDevice {
public:
    static constexpr uint64_t FRAME_NS = 20'000'000;   // the shortest frame
    static constexpr uint64_t LAST_FRAME_NS = 1'000'000'000;  // how long the end picture stays before the loop
    static constexpr int SCALE = 3;

    // Starts the file (to `path`.new.PID until it is finished); throws
    // std::runtime_error when it cannot be written.
    GifCapture(Machine& m, std::string path);
    ~GifCapture() override;
    std::string name() const override { return "GIF capture"; }
    void advance(uint64_t now_ns) override;
    // The run has ended: the end picture as lcd.png shows it (after one blink
    // when something blinks), then the file is put in place.
    void finish();
    int frames_written() const { return frames_; }

private:
    std::vector<uint8_t> picture(uint64_t now_ns, bool blink_shown) const;
    void add(std::vector<uint8_t> pic, uint64_t t_ns);
    void write(const std::vector<uint8_t>& pic, uint64_t cs);
    void fail(const char* what);

    Machine& m_;
    std::string path_, tmp_;
    GifFileType* gif_ = nullptr;
    int w_ = 0, h_ = 0, frames_ = 0;
    std::vector<uint8_t> pending_, canvas_;
    uint64_t pending_t_ = 0;
    bool have_pending_ = false, finished_ = false;
};

}  // namespace platform
