// The scripts that the card's analog inputs follow over virtual time (the A/D
// converter's channels and the temperature sensor, platform/card/analog_inputs.h):
// data of the profile, so here beside it. A script is a sum of terms joined by
// '+' (docs/machines.md):
//
//   1000  1.2V                     a constant (a raw reading, or volts)
//   step 0 1s 40000 2s 0           a value, then a new value at each time
//   ramp 0 65535 2s [repeat]       from one value to another over a time
//   sine 30000 10000 1s            middle, amplitude, period
//   noise 0 200 7                  middle, amplitude, seed
//   reads 100,200,300 [cycle]      one value per conversion: the first, the
//                                  second, ..., then the last for ever (or
//                                  from the first again, with cycle)
//
// Readings are 0 to 65535 for 0 to 3.75 V. The same script gives the same
// readings at the same virtual times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr double ADC_FULL_VOLTS = 3.75;  // the reading 65535

class SignalScript {
public:
    // Throws std::invalid_argument naming the fault.
    static SignalScript parse(const std::string& text);
    static SignalScript constant(uint16_t v);
    // The reading at t_ns after the script started, for the conversion
    // number `conversion` (counted from 0) since then.
    uint16_t at(uint64_t t_ns, uint64_t conversion = 0) const;
    bool is_constant() const;
    const std::string& text() const { return text_; }

private:
    enum class Kind { CONST, STEP, RAMP, SINE, NOISE, READS };
    struct Term {
        Kind kind = Kind::CONST;
        std::vector<double> values;    // CONST: v; STEP: v0 v1 ..; RAMP: from to; SINE, NOISE: mid amp
        std::vector<uint64_t> times;   // STEP: t1 ..; RAMP, SINE: the time
        bool repeat = false;           // RAMP; READS: cycle
        uint64_t seed = 0;             // NOISE
        double value(uint64_t t_ns, uint64_t conversion) const;
    };
    std::vector<Term> terms_;
    std::string text_;
};

// The channel number of an "adc.N" key (N within `channels`), or -1 when the
// key is not of that form. Throws std::invalid_argument for a channel the card does not have.
int adc_channel_of(const std::string& key, size_t channels);

}  // namespace platform
