// The card's analog inputs: the A/D converter's channels and the temperature
// sensor, each following a script over virtual time (platform/common/signal_script.h
// has what a script may say). Readings are 0 to 65535 for 0 to 3.75 V.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/common/signal_script.h"
#include "platform/machine/clock.h"
#include "platform/machine/device.h"

namespace platform {

struct Profile;

// The A/D converter's inputs and the temperature sensor, as the firmware
// reads them (system functions 0Ch, 0Dh, 0Eh). No ports: the firmware is the
// way in. What they follow is the card's profile; nothing else lasts.
class AnalogInputs : public Device {
public:
    // The channels and sensor of a profile, their scripts starting at virtual time 0.
    AnalogInputs(const Profile& p, const Clock& clock);
    std::string name() const override { return "adc"; }

    size_t channels() const { return adc_.size(); }
    // Readings now, or at a given virtual time.
    uint16_t reading(unsigned channel) const { return reading(channel, clock_.now_ns()); }
    uint16_t temperature() const { return temperature(clock_.now_ns()); }
    uint16_t reading(unsigned channel, uint64_t now_ns) const;
    uint16_t temperature(uint64_t now_ns) const;
    // A conversion, as the firmware makes one (system functions 0Eh and 0Dh):
    // the reading now, and a `reads` script goes on to its next value.
    uint16_t convert(unsigned channel);
    uint16_t convert_temperature();

    // A new script while a program runs ("adc.3" or "temp"), starting now.
    // Throws std::invalid_argument naming the input and the fault.
    void set(const std::string& input, const std::string& script);

private:
    struct Input {
        SignalScript script;
        uint64_t start_ns = 0;
        uint64_t conversions = 0;  // made since the script started
        uint16_t at(uint64_t now_ns) const { return script.at(now_ns > start_ns ? now_ns - start_ns : 0, conversions); }
    };
    const Clock& clock_;
    std::vector<Input> adc_;
    Input temp_;
};

}  // namespace platform
