// The LCD panel: width x height pixels in two planes, a blink attribute per
// pixel, the inverted-display flag, contrast, backlight and display timeout.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine/state.h"

namespace platform {

class Lcd {
public:
    static constexpr uint8_t PLANE0 = 0x01, PLANE1 = 0x02, BLINK = 0x80;

    void configure(uint16_t width, uint16_t height);
    uint16_t width() const { return w_; }
    uint16_t height() const { return h_; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }

    // The pixel byte: plane bits and the blink bit.
    uint8_t at(int x, int y) const { return inside(x, y) ? px_[size_t(y) * w_ + x] : 0; }
    void put(int x, int y, uint8_t v) {
        if (inside(x, y)) px_[size_t(y) * w_ + x] = v;
    }
    void clear() { std::fill(px_.begin(), px_.end(), 0); }
    std::vector<uint8_t>& pixels() { return px_; }
    const std::vector<uint8_t>& pixels() const { return px_; }

    bool inverted = false;
    uint16_t contrast = 160;
    uint16_t backlight = 100;
    uint8_t timeout_minutes = 5;

    void save(State& s) const;
    void load(const State& s);

private:
    uint16_t w_ = 0, h_ = 0;
    std::vector<uint8_t> px_;
};

}  // namespace platform
