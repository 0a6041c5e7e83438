/*
 * Compiles the text of an analog input script into a list of terms and evaluates their sum for a
 * given time and conversion number. parse() cuts the text at each '+', checks every part and
 * builds one Term from it, throwing on the first fault. at() then adds up Term::value() of all
 * terms and only at the end rounds and limits the sum to 16 bits. Evaluation keeps no state, so
 * times may be asked for in any order; the caller counts the conversions. The checks in parse()
 * are what let value() index and divide without testing again.
 */
#include "platform/common/signal_script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace platform {

namespace {

[[noreturn]] void fault(const std::string& what) { throw std::invalid_argument(what); }

// A reading: 0 to 65535, or volts (0 to 3.75) with a V after them.
double parse_reading(const std::string& s) {
    char* end = nullptr;
    double v = strtod(s.c_str(), &end);
    // The V must be the last character. strtod also accepts "inf" and "nan", which is why isfinite
    // is needed below.
    bool volts = end && (*end == 'V' || *end == 'v') && end[1] == 0;
    if (end == s.c_str() || !(volts || *end == 0) || !std::isfinite(v))
        fault("'" + s + "' is not a reading (0 to 65535, or volts such as 1.2V)");
    if (volts) {
        if (v < 0 || v > ADC_FULL_VOLTS) fault("'" + s + "' is outside 0 to 3.75 V");
        // The fraction is kept until at() rounds the sum: 1.2V becomes 1.2 / 3.75 x 65535 =
        // 20971.2.
        return v / ADC_FULL_VOLTS * 65535.0;
    }
    if (v < 0 || v > 65535) fault("'" + s + "' is outside 0 to 65535");
    return v;
}

// A time: a number followed by s, ms or us.
uint64_t parse_time(const std::string& s) {
    char* end = nullptr;
    double v = strtod(s.c_str(), &end);
    std::string unit = end ? end : "";
    // Times are held in nanoseconds, so 500ms becomes 500000000. An unknown or absent unit gives
    // scale 0 and is refused. The limit of 1e6 applies before scaling; even 1e6 s is 1e15 ns and
    // fits 64 bits.
    double scale = unit == "s" ? 1e9 : unit == "ms" ? 1e6 : unit == "us" ? 1e3 : 0;
    if (end == s.c_str() || scale == 0 || !std::isfinite(v) || v < 0 || v > 1e6)
        fault("'" + s + "' is not a time (such as 2s, 500ms or 100us)");
    return uint64_t(v * scale + 0.5);
}

uint64_t mix(uint64_t x) {  // splitmix64's finaliser: a well-spread hash of x
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> w;
    std::istringstream in(s);
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

}  // namespace

SignalScript SignalScript::parse(const std::string& text) {
    SignalScript s;
    s.text_ = text;
    std::string rest = text;
    for (;;) {
        size_t plus = rest.find('+');
        auto w = words(rest.substr(0, plus));
        // A '+' at either end, or two in a row, leaves a part without words. As every '+'
        // separates terms, a number can't contain one, as in "1e+3".
        if (w.empty()) fault(text.find_first_not_of(" \t") == std::string::npos ? "an empty script" : "a '+' with nothing beside it");
        Term t;
        const std::string& form = w[0];
        if (form == "step") {
            // The form word, first value and TIME VALUE pairs always make an even count, at least
            // 4.
            if (w.size() < 4 || w.size() % 2 != 0) fault("step takes a value, then pairs of TIME VALUE, as in 'step 0 1s 40000'");
            t.kind = Kind::STEP;
            t.values.push_back(parse_reading(w[1]));
            for (size_t i = 2; i < w.size(); i += 2) {
                uint64_t at = parse_time(w[i]);
                // Term::value() stops at the first time not yet reached, which is right only when
                // the times rise strictly.
                if (!t.times.empty() && at <= t.times.back()) fault("step times must rise ('" + w[i] + "')");
                t.times.push_back(at);
                t.values.push_back(parse_reading(w[i + 1]));
            }
        } else if (form == "ramp") {
            if (w.size() != 4 && !(w.size() == 5 && w[4] == "repeat"))
                fault("ramp takes FROM TO TIME [repeat], as in 'ramp 0 65535 2s'");
            t.kind = Kind::RAMP;
            t.values = {parse_reading(w[1]), parse_reading(w[2])};
            t.times = {parse_time(w[3])};
            t.repeat = w.size() == 5;
            // The length is a divisor in Term::value(). Testing the parsed time also catches one
            // that rounds to 0 ns.
            if (t.times[0] == 0) fault("a ramp takes some time ('" + w[3] + "')");
        } else if (form == "sine") {
            if (w.size() != 4) fault("sine takes MIDDLE AMPLITUDE PERIOD, as in 'sine 30000 10000 1s'");
            t.kind = Kind::SINE;
            t.values = {parse_reading(w[1]), parse_reading(w[2])};
            t.times = {parse_time(w[3])};
            if (t.times[0] == 0) fault("a sine's period takes some time ('" + w[3] + "')");
        } else if (form == "noise") {
            if (w.size() != 4) fault("noise takes MIDDLE AMPLITUDE SEED, as in 'noise 30000 200 7'");
            t.kind = Kind::NOISE;
            t.values = {parse_reading(w[1]), parse_reading(w[2])};
            char* end = nullptr;
            t.seed = strtoull(w[3].c_str(), &end, 10);
            if (end == w[3].c_str() || *end) fault("'" + w[3] + "' is not a seed (a whole number)");
        } else if (form == "reads") {
            // reads V1,V2,... [cycle]: the values may be written with blanks after the commas
            t.kind = Kind::READS;
            t.repeat = w.size() > 1 && w.back() == "cycle";
            std::string list;
            // Joining the words removes blanks, so "100, 200" becomes "100,200"; a final "cycle"
            // is kept out of the list.
            for (size_t i = 1; i < w.size() - (t.repeat ? 1 : 0); i++) list += w[i];
            if (list.empty()) fault("reads takes values joined by commas, then cycle or nothing, as in 'reads 100,200,300'");
            std::stringstream in(list);
            for (std::string v; std::getline(in, v, ',');) {
                if (v.empty()) fault("reads takes values joined by commas, one after each comma ('" + list + "')");
                t.values.push_back(parse_reading(v));
            }
            // getline yields no empty item after a trailing comma, so the loop above can't notice
            // one.
            if (list.back() == ',') fault("reads takes values joined by commas, one after each comma ('" + list + "')");
        } else if (w.size() == 1 || (form == "const" && w.size() == 2)) {
            // The term keeps its default kind, CONST. A single unknown word also comes here and is
            // refused by parse_reading().
            t.values = {parse_reading(w.back())};
        } else {
            fault("'" + form + "' is not a reading or a form (step, ramp, sine, noise, reads)");
        }
        s.terms_.push_back(t);
        if (plus == std::string::npos) break;
        rest = rest.substr(plus + 1);
    }
    return s;
}

// Going through parse() also fills text_, so text() gives a script that can be parsed again.
SignalScript SignalScript::constant(uint16_t v) { return parse(std::to_string(v)); }

// This looks at the form, not the values: "100 + 200" has two terms and counts as not constant.
bool SignalScript::is_constant() const { return terms_.size() == 1 && terms_[0].kind == Kind::CONST; }

double SignalScript::Term::value(uint64_t t, uint64_t conversion) const {
    switch (kind) {
    case Kind::READS: {
        uint64_t n = values.size();
        // For 100,200,300, conversion 4 gives 200 with cycle (4 % 3 = 1) and otherwise 300, the
        // last value.
        return values[size_t(repeat ? conversion % n : std::min<uint64_t>(conversion, n - 1))];
    }
    case Kind::CONST: return values[0];
    case Kind::STEP: {
        size_t i = 0;
        while (i < times.size() && t >= times[i]) i++;
        // There is one more value than times, so i stays in range after the last time. In "step 0
        // 1s 40000" the value is 40000 from exactly 1 s on.
        return values[i];
    }
    case Kind::RAMP: {
        uint64_t d = times[0];
        // A repeating ramp restarts at its first value when t reaches d, so it never returns the
        // end value itself. "ramp 0 65535 2s repeat" at 3 s is halfway, 32767.5, which at() rounds
        // to 32768.
        if (repeat) t %= d;
        if (t >= d) return values[1];
        return values[0] + (values[1] - values[0]) * double(t) / double(d);
    }
    case Kind::SINE: {
        // Taking the remainder in integers first keeps the phase accurate at large times. A
        // quarter of the way through, the result is middle plus amplitude.
        double phase = double(t % times[0]) / double(times[0]);
        return values[0] + values[1] * std::sin(2 * M_PI * phase);
    }
    case Kind::NOISE: {
        // A fresh value every microsecond of virtual time, the same for the same seed and time.
        double u = double(mix(seed * 0x100000001B3ULL ^ mix(t / 1000)) >> 11) / double(1ULL << 53);
        return values[0] + values[1] * (2 * u - 1);
    }
    }
    return 0;
}

uint16_t SignalScript::at(uint64_t t_ns, uint64_t conversion) const {
    double v = 0;
    for (auto& term : terms_) v += term.value(t_ns, conversion);
    // Single terms may go below 0 or above 65535 and be balanced by others, so only the sum is
    // limited. That must happen before the cast, because converting an out-of-range double to
    // uint16_t is undefined.
    v = std::floor(v + 0.5);
    return uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

int adc_channel_of(const std::string& key, size_t channels) {
    if (key.rfind("adc.", 0) != 0) return -1;
    std::string n = key.substr(4);
    char* end = nullptr;
    long ch = strtol(n.c_str(), &end, 10);
    // An empty number, trailing text, a negative number and a channel past the end all throw; -1
    // is kept for keys without the "adc." prefix.
    if (n.empty() || *end || ch < 0 || size_t(ch) >= channels)
        throw std::invalid_argument(key + ": the card has " + std::to_string(channels) + " A/D channels (adc.0 to adc." +
                                    std::to_string(channels ? channels - 1 : 0) + ")");
    return int(ch);
}

}  // namespace platform
