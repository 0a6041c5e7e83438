// The 8254-compatible timer as the kit uses it: counter 0 counting at
// 1193182 Hz (read back, latched or not), counter 2 loaded for the speaker,
// and the speaker gates: port 0x61 bits 0 and 1 on the PC and the cards, and
// port 0x50 bit 7 on a QB20. Every tone played is recorded with its pitch and
// length. Counter 1 is not here: on a V40 card it is the TCU's (v40_tcu.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine/device.h"

namespace platform {

class Machine;

struct Tone {
    uint16_t divisor = 0;      // counter 2's count while it sounded
    double hz = 0;             // 1193182 / divisor
    uint64_t start_ns = 0, end_ns = 0;
    uint16_t gate_port = 0;    // 0x61 or 0x50
    double ms() const { return double(end_ns - start_ns) / 1e6; }
};

class Pit8254 : public Device {
public:
    static constexpr uint32_t INPUT_HZ = 1193182;

    Pit8254(Machine& m, bool qb20_gate) : m_(m), qb20_gate_(qb20_gate) {}
    std::string name() const override { return "pit8254"; }
    std::vector<PortRange> ports() const override;
    bool io_read(uint16_t port, uint8_t& value) override;
    bool io_write(uint16_t port, uint8_t value) override;
    void reset() override;

    uint16_t counter2() const { return count2_; }
    bool sounding() const { return on_; }
    const std::vector<Tone>& tones() const { return tones_; }
    void clear_tones() { tones_.clear(); }

private:
    uint16_t counter0_now() const;
    void speaker_changed();

    Machine& m_;
    bool qb20_gate_;
    uint8_t port61_ = 0, port50_ = 0;
    uint16_t count2_ = 0;
    bool count2_high_next_ = false;
    bool latched_ = false;
    uint16_t latch_ = 0;
    bool read_high_next_ = false;
    bool on_ = false;
    uint16_t gate_port_ = 0;
    std::vector<Tone> tones_;
};

}  // namespace platform
