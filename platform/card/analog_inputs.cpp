/*
 * Gives the A/D channels and the temperature sensor values that follow signal scripts over the
 * clock's time. reading and temperature only look at a value for a given time, while the convert
 * methods take the time from the clock and count the conversion. An unknown channel number throws
 * from at().
 */
#include "platform/card/analog_inputs.h"

#include <stdexcept>

#include "platform/common/profile.h"

namespace platform {

AnalogInputs::AnalogInputs(const Profile& p, const Clock& clock)
    : clock_(clock), temp_{SignalScript::parse(p.temp_script), 0} {
    for (size_t i = 0; i < p.adc.size(); i++) {
        // The profile's adc list fixes the number of channels; a channel without a script holds
        // its listed value.
        auto it = p.adc_scripts.find(unsigned(i));
        adc_.push_back({it != p.adc_scripts.end() ? SignalScript::parse(it->second) : SignalScript::constant(p.adc[i]), 0});
    }
}

uint16_t AnalogInputs::reading(unsigned channel, uint64_t now_ns) const { return adc_.at(channel).at(now_ns); }

uint16_t AnalogInputs::temperature(uint64_t now_ns) const { return temp_.at(now_ns); }

uint16_t AnalogInputs::convert(unsigned channel) {
    Input& in = adc_.at(channel);
    uint16_t v = in.at(clock_.now_ns());
    in.conversions++;
    return v;
}

uint16_t AnalogInputs::convert_temperature() {
    uint16_t v = temp_.at(clock_.now_ns());
    temp_.conversions++;
    return v;
}

void AnalogInputs::set(const std::string& input, const std::string& script) {
    Input* in = &temp_;
    if (input != "temp") {
        int ch = adc_channel_of(input, adc_.size());
        if (ch < 0) throw std::invalid_argument(input + ": not an analog input (adc.N or temp)");
        in = &adc_[size_t(ch)];
    }
    // A script that does not parse throws before the assignment, so the input keeps its old
    // signal. A good one replaces the whole record and is stamped with the present time.
    try {
        *in = {SignalScript::parse(script), clock_.now_ns()};
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(input + ": " + e.what());
    }
}

}  // namespace platform
