// The LCD panel, a device of its own that the card firmware draws on: width x
// height pixels in two planes, a blink attribute per pixel, the
// inverted-display flag, contrast, backlight and display timeout. It has no
// ports; a reset blanks it, and it keeps its picture and settings with the card.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine/device.h"

namespace platform {

class Lcd : public Device {
public:
    static constexpr uint8_t PLANE0 = 0x01, PLANE1 = 0x02, BLINK = 0x80;

    Lcd() = default;
    Lcd(uint16_t width, uint16_t height) { configure(width, height); }
    std::string name() const override { return "lcd"; }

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

    void reset() override { clear(); }
    void save(State& s) const override;
    void load(const State& s) override;

private:
    uint16_t w_ = 0, h_ = 0;
    std::vector<uint8_t> px_;
};

}  // namespace platform
