// The V40's timer/counter unit as the serial unit needs it: counter 1 at port
// 0x41, loaded low byte then high byte, divides the TCU clock for the SCU's
// x16 bit clock. Its rate is what the SCU's line runs at; the SCU model asks
// for it (or is told through on_rate when the counter is loaded).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/machine/device.h"

namespace platform {

class V40Tcu : public Device {
public:
    static constexpr uint16_t COUNTER1 = 0x41;

    explicit V40Tcu(uint32_t clock_hz) : clock_hz_(clock_hz) { reset(); }
    std::string name() const override { return "v40_tcu"; }
    std::vector<PortRange> ports() const override { return {{COUNTER1, 1}}; }
    bool io_read(uint16_t port, uint8_t& value) override;
    bool io_write(uint16_t port, uint8_t value) override;
    void reset() override;
    void save(State& s) const override;
    void load(const State& s) override;

    uint16_t divisor() const { return divisor_; }
    // The SCU's line rate in baud: the clock / (16 x divisor); a count of 0 is 65536.
    uint32_t rate() const;
    std::function<void(uint32_t baud)> on_rate;
    // The firmware's SCU baud code when a program last loaded the counter (none since power-on).
    std::optional<uint8_t> loaded_with_code;

private:
    uint32_t clock_hz_;
    uint16_t divisor_ = 12;
    bool high_next_ = false;
    uint8_t low_ = 0;
};

}  // namespace platform
