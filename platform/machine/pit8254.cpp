/*
 * Answers port reads and writes for a timer and speaker model driven by the machine's clock rather
 * than by ticking. Counter 0 is computed from the current time on each read or latch, while
 * counter 2 merely stores what was written. Writes to either speaker gate port lead to one check
 * that opens or closes a tone record, so counter 2 must be loaded before the gate opens.
 */
#include "platform/machine/pit8254.h"

#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace platform {

namespace {
constexpr uint16_t COUNTER0 = 0x40, COUNTER2 = 0x42, CONTROL = 0x43, PORT_B = 0x61, QB20_PORT = 0x50;
}

// The product is taken in 128 bits because 64 would overflow after about 4.3 hours of clock time.
// At 1 ms, 1193 clocks have passed and the result is 64342.
uint16_t Pit8254::counter0_now() const {
    // Counts down from 65536 at the input clock (read back as a rate generator would).
    uint64_t clocks = uint64_t((unsigned __int128)m_.clock().now_ns() * INPUT_HZ / 1000000000ULL);
    return uint16_t(0xFFFF - (clocks & 0xFFFF));
}

std::vector<PortRange> Pit8254::ports() const {
    std::vector<PortRange> r{{COUNTER0, 1}, {COUNTER2, 2}, {PORT_B, 1}};
    if (qb20_gate_) r.push_back({QB20_PORT, 1});
    return r;
}

bool Pit8254::io_read(uint16_t port, uint8_t& value) {
    switch (port) {
    case COUNTER0: {
        uint16_t c = latched_ ? latch_ : counter0_now();
        value = read_high_next_ ? uint8_t(c >> 8) : uint8_t(c);
        // The latch holds until its high byte is read, so both halves come from one count.
        if (read_high_next_) latched_ = false;
        read_high_next_ = !read_high_next_;
        return true;
    }
    case COUNTER2: value = uint8_t(count2_); return true;
    case PORT_B: value = port61_; return true;
    case QB20_PORT:
        if (!qb20_gate_) return false;
        value = port50_;
        return true;
    default: return false;
    }
}

bool Pit8254::io_write(uint16_t port, uint8_t value) {
    switch (port) {
    case CONTROL: {
        int counter = value >> 6, access = (value >> 4) & 3;
        if (counter == 0 && access == 0) {  // latch counter 0
            latch_ = counter0_now();
            latched_ = true;
            read_high_next_ = false;
        } else if (counter == 2) {
            count2_high_next_ = false;
        }
        return true;
    }
    case COUNTER2:
        // Low byte first: 0xA9 then 0x04 gives 0x04A9, 1193, or about 1000 Hz.
        if (count2_high_next_) count2_ = uint16_t((count2_ & 0x00FF) | value << 8);
        else count2_ = uint16_t((count2_ & 0xFF00) | value);
        count2_high_next_ = !count2_high_next_;
        return true;
    case PORT_B:
        port61_ = value;
        speaker_changed();
        return true;
    case QB20_PORT:
        if (!qb20_gate_) return false;
        port50_ = value;
        speaker_changed();
        return true;
    default: return false;
    }
}

void Pit8254::speaker_changed() {
    bool by61 = (port61_ & 3) == 3, by50 = qb20_gate_ && (port50_ & 0x80);
    bool on = by61 || by50;
    uint64_t now = m_.clock().now_ns();
    if (on && !on_) {
        gate_port_ = by50 ? QB20_PORT : PORT_B;
        // A count of 0 stands for 65536, about 18.2 Hz. Later count writes leave this record
        // unchanged.
        tones_.push_back({count2_, count2_ ? double(INPUT_HZ) / count2_ : double(INPUT_HZ) / 65536, now, now, gate_port_});
        m_.video().bell();
    } else if (!on && on_ && !tones_.empty()) {
        // The list may have been emptied by clear_tones() mid-tone, hence the check before back().
        tones_.back().end_ns = now;
    }
    on_ = on;
}

void Pit8254::reset() {
    port61_ = port50_ = 0;
    count2_ = 0;
    on_ = false;
    latched_ = read_high_next_ = count2_high_next_ = false;
}

}  // namespace platform
