// Bit timing on a serial line, and a transmitter's shift register: what the
// PC's UART and the V40's serial unit share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace platform {

constexpr uint64_t NEVER_NS = UINT64_MAX;

// Time one character takes on the wire at `baud`: start, data, parity and
// stop bits (0 at 0 baud: the peer models then send back to back).
inline uint64_t char_time_ns(uint32_t baud, int bits = 10) { return baud ? uint64_t(bits) * 1000000000ULL / baud : 0; }

// The same from a baud-rate generator: `bits` bit times of `clocks_per_bit`
// cycles of a clock at clock_hz, without rounding the rate to whole baud
// (divisor 58 of a 1843200 Hz x16 clock gives 1986.2 baud, not 1986). A
// generator that stands still (clocks_per_bit 0) never finishes a character.
inline uint64_t clocked_char_time_ns(uint64_t clock_hz, uint64_t clocks_per_bit, int bits) {
    return clocks_per_bit ? uint64_t(bits) * clocks_per_bit * 1000000000ULL / clock_hz : NEVER_NS;
}

// A transmitter's shift register and the bytes lined up for it. Each byte
// starts when the one before it is out (or when it is loaded, if later) and
// its stop bit is out one character time after it starts.
class ShiftRegister {
public:
    struct Out {
        uint8_t byte;
        uint64_t at_ns;  // when its stop bit went out
    };

    // Loads a byte at at_ns that takes char_ns on the wire (NEVER_NS: it never leaves).
    void load(uint8_t byte, uint64_t at_ns, uint64_t char_ns) {
        uint64_t start = std::max(at_ns, free_at_);
        uint64_t done = char_ns >= NEVER_NS - start ? NEVER_NS : start + char_ns;
        free_at_ = done;
        q_.push_back({byte, done});
    }
    // The next byte out by now_ns, if any.
    std::optional<Out> take(uint64_t now_ns) {
        if (q_.empty() || q_.front().at_ns > now_ns) return std::nullopt;
        Out o = q_.front();
        q_.pop_front();
        return o;
    }
    bool empty() const { return q_.empty(); }
    size_t bytes() const { return q_.size(); }                     // shifting and lined up
    bool busy_at(uint64_t now_ns) const { return free_at_ > now_ns; }  // a byte still going out
    uint64_t next_out_ns() const { return q_.empty() ? NEVER_NS : q_.front().at_ns; }
    void clear() {
        q_.clear();
        free_at_ = 0;
    }

private:
    std::deque<Out> q_;
    uint64_t free_at_ = 0;
};

}  // namespace platform
