// The card's analog inputs: the A/D converter's channels and the temperature
// sensor, each following a script over virtual time. A script is a sum of
// terms joined by '+' (docs/machines.md):
//
//   1000  1.2V                     a constant (a raw reading, or volts)
//   step 0 1s 40000 2s 0           a value, then a new value at each time
//   ramp 0 65535 2s [repeat]       from one value to another over a time
//   sine 30000 10000 1s            middle, amplitude, period
//   noise 0 200 7                  middle, amplitude, seed
//
// Readings are 0 to 65535 for 0 to 3.75 V. The same script gives the same
// readings at the same virtual times.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/device.h"

namespace platform {

struct Profile;

constexpr double ADC_FULL_VOLTS = 3.75;  // the reading 65535

class SignalScript {
public:
    // Throws std::invalid_argument naming the fault.
    static SignalScript parse(const std::string& text);
    static SignalScript constant(uint16_t v);
    // The reading at t_ns after the script started.
    uint16_t at(uint64_t t_ns) const;
    bool is_constant() const;
    const std::string& text() const { return text_; }

private:
    enum class Kind { CONST, STEP, RAMP, SINE, NOISE };
    struct Term {
        Kind kind = Kind::CONST;
        std::vector<double> values;    // CONST: v; STEP: v0 v1 ..; RAMP: from to; SINE, NOISE: mid amp
        std::vector<uint64_t> times;   // STEP: t1 ..; RAMP, SINE: the time
        bool repeat = false;           // RAMP
        uint64_t seed = 0;             // NOISE
        double value(uint64_t t_ns) const;
    };
    std::vector<Term> terms_;
    std::string text_;
};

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

    // A new script while a program runs ("adc.3" or "temp"), starting now.
    // Throws std::invalid_argument naming the input and the fault.
    void set(const std::string& input, const std::string& script);

private:
    struct Input {
        SignalScript script;
        uint64_t start_ns = 0;
        uint16_t at(uint64_t now_ns) const { return script.at(now_ns > start_ns ? now_ns - start_ns : 0); }
    };
    const Clock& clock_;
    std::vector<Input> adc_;
    Input temp_;
};

// The channel number of an "adc.N" key (N within `channels`), or -1 when the
// key is not of that form. Throws std::invalid_argument for a channel the card does not have.
int adc_channel_of(const std::string& key, size_t channels);

}  // namespace platform
