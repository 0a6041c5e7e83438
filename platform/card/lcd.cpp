/*
 * Sizes the panel's pixel store and carries picture and settings to and from the saved state;
 * configure must come before load, which takes a picture only of the current size.
 */
#include "platform/card/lcd.h"

#include <algorithm>

namespace platform {

void Lcd::configure(uint16_t width, uint16_t height) {
    w_ = width, h_ = height;
    px_.assign(size_t(w_) * h_, 0);
}

void Lcd::save(State& s) const {
    s.set_int("lcd.inverted", inverted);
    s.set_int("lcd.contrast", contrast);
    s.set_int("lcd.backlight", backlight);
    s.set_int("lcd.timeout", timeout_minutes);
    s.set_blob("lcd.pixels", px_);
}

void Lcd::load(const State& s) {
    inverted = s.get_int("lcd.inverted", 0) != 0;
    contrast = uint16_t(s.get_int("lcd.contrast", contrast));
    backlight = uint16_t(s.get_int("lcd.backlight", backlight));
    timeout_minutes = uint8_t(s.get_int("lcd.timeout", timeout_minutes));
    // A missing picture or one of another size leaves the present pixels standing.
    if (auto* b = s.blob("lcd.pixels"); b && b->size() == px_.size()) px_ = *b;
}

}  // namespace platform
