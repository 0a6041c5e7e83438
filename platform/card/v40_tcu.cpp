/*
 * Keeps the count that divides the clock into the serial line's rate. A program writes the count
 * in two halves, and on_rate hears of the new rate when the second half arrives.
 */
#include "platform/card/v40_tcu.h"

#include <cmath>

namespace platform {

bool V40Tcu::io_read(uint16_t port, uint8_t& value) {
    if (port != COUNTER1) return false;
    value = uint8_t(divisor_);
    return true;
}

bool V40Tcu::io_write(uint16_t port, uint8_t value) {
    if (port != COUNTER1) return false;
    if (!high_next_) {
        low_ = value;
    } else {
        // Bytes 0Ch then 00h give a divisor of 12; until the second byte the old divisor stays in
        // force.
        divisor_ = uint16_t(low_ | value << 8);
        if (on_rate) on_rate(rate());
    }
    high_next_ = !high_next_;
    return true;
}

uint32_t V40Tcu::rate() const {
    uint32_t d = divisor_ ? divisor_ : 65536;
    return uint32_t(std::lround(double(clock_hz_) / (16.0 * d)));
}

void V40Tcu::reset() {
    // The firmware's power-on rate: 9600 baud.
    divisor_ = uint16_t(std::lround(double(clock_hz_) / (16.0 * 9600)));
    high_next_ = false;
    loaded_with_code.reset();
}

void V40Tcu::save(State& s) const {
    s.set_int("tcu.counter1", divisor_);
    s.set_int("tcu.loaded_with_code", loaded_with_code ? *loaded_with_code : -1);
}

void V40Tcu::load(const State& s) {
    // Reset first, so a state without these keys gives the 9600 baud count.
    reset();
    divisor_ = uint16_t(s.get_int("tcu.counter1", divisor_));
    int64_t code = s.get_int("tcu.loaded_with_code", -1);
    if (code >= 0) loaded_with_code = uint8_t(code);
}

}  // namespace platform
