// The LCD over a run as PNG pictures: VORN_CAPTURE=DIR/ writes a picture of every change (at most
// one a frame time) as DIR/000001.png, DIR/000002.png, ... with DIR/frames.txt naming each and
// the virtual time it appeared at; VORN_CAPTURE=run.png writes the end picture alone, as lcd.png
// shows it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/gif_capture.h"
#include "platform/host/lcd_frame.h"

namespace platform {

class PngCapture : public Capture {
public:
    enum class Kind { SEQUENCE, LAST };
    // Throws std::runtime_error when the folder or file cannot be written.
    PngCapture(Machine& m, std::string path, Kind kind, const CaptureLimits& limits);
    std::string name() const override { return "PNG capture"; }
    void advance(uint64_t now_ns) override;
    void finish() override;
    int frames_written() const override { return frames_; }

private:
    void take(uint64_t now_ns);
    void put(const LcdFrame& f);

    Machine& m_;
    std::string path_;
    Kind kind_;
    CaptureLimits limits_;
    uint64_t start_ns_ = 0;
    LcdFrame last_;
    bool have_last_ = false, finished_ = false;
    int frames_ = 0;
    std::string list_;
};

}  // namespace platform
