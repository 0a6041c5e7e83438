/*
 * Samples the LCD at frame boundaries of virtual time and turns what it sees into PNG files. The
 * constructor takes the first picture and sets the first wake time, advance takes the later ones,
 * and take drops a picture equal to the one before. In a sequence put writes each file at once and
 * gathers its line of the list, which finish writes at the end. For a single picture nothing is
 * written until finish.
 */
#include "platform/host/png_capture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/card/card_firmware.h"
#include "platform/host/card_dir.h"
#include "platform/host/lcd_png.h"
#include "platform/machine/machine.h"

namespace platform {

PngCapture::PngCapture(Machine& m, std::string path, Kind kind, const CaptureLimits& limits)
    : m_(m), path_(std::move(path)), kind_(kind), limits_(limits) {
    // Checked once here, because take and finish use the firmware pointer without testing it.
    if (!m_.device<CardFirmware>()) throw std::runtime_error("VORN_CAPTURE: a PC has no LCD to record");
    if (kind_ == Kind::SEQUENCE) {
        if (::mkdir(path_.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("VORN_CAPTURE: cannot make the folder " + path_ + ": " + strerror(errno));
        struct stat st;
        if (::stat(path_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw std::runtime_error("VORN_CAPTURE: " + path_ + " is not a folder");
    }
    start_ns_ = m_.clock().now_ns();
    take(start_ns_);
    // The next whole multiple of the frame time, strictly after now: with 40 ms frames a start at
    // 100 ms wakes at 120 ms, and one at 120 ms wakes at 160 ms.
    wake_ns = (start_ns_ / limits_.frame_ns + 1) * limits_.frame_ns;
}

void PngCapture::take(uint64_t now_ns) {
    auto* fw = m_.device<CardFirmware>();
    LcdFrame f = LcdFrame::of(fw->lcd(), &fw->console(), now_ns);
    if (have_last_ && f.same_picture(last_)) return;
    last_ = std::move(f);
    have_last_ = true;
    if (kind_ == Kind::SEQUENCE) put(last_);
}

// One picture of the sequence, and its line in frames.txt: the file and the virtual time in ms.
void PngCapture::put(const LcdFrame& f) {
    char name[16];
    // Counted up before use, so the first file is 000001.png.
    snprintf(name, sizeof name, "%06d.png", ++frames_);
    write_file_atomic(path_ + name, lcd_png(f));
    char line[64];
    snprintf(line, sizeof line, "%s %llu\n", name, (unsigned long long)((f.time_ns - start_ns_) / 1'000'000));
    list_ += line;
}

void PngCapture::advance(uint64_t now_ns) {
    wake_ns = (now_ns / limits_.frame_ns + 1) * limits_.frame_ns;
    if (finished_) return;
    // A max_ns of 0 means no length limit.
    if (limits_.max_ns && now_ns >= start_ns_ + limits_.max_ns) {
        fprintf(stderr, "\nVORN_CAPTURE: %s ends at its length limit (VORN_CAPTURE_MAX)\n", path_.c_str());
        return finish();
    }
    take(now_ns);
}

void PngCapture::finish() {
    if (finished_) return;
    // Set before the writing, so a failed write is reported once and not tried again by a later
    // call.
    finished_ = true;
    try {
        if (kind_ == Kind::LAST) {
            auto* fw = m_.device<CardFirmware>();
            write_file_atomic(path_, lcd_png(fw->lcd(), &fw->console()));
            frames_ = 1;
            return;
        }
        // One more look, for a change since the last frame boundary.
        take(m_.clock().now_ns());
        write_file_atomic(path_ + "frames.txt", std::vector<uint8_t>(list_.begin(), list_.end()));
    } catch (const std::exception& e) {
        fprintf(stderr, "VORN_CAPTURE: %s\n", e.what());
    }
}

}  // namespace platform
