// Virtual time. Every bus cycle and firmware call costs a fixed small amount;
// with real-time pacing the same clock is held to the wall clock (RealTimePacer,
// platform/machine/real_time.h). A budget of virtual time stops a run that
// would otherwise wait for ever.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/machine/real_time.h"

namespace platform {

class Clock {
public:
    uint64_t now_ns() const { return now_; }
    void advance(uint64_t ns) {
        now_ += ns;
        if (real_time_ && now_ >= next_pace_ns_) pace();
    }

    void set_real_time(bool on);
    bool real_time() const { return real_time_; }
    // Held to the wall clock at `factor` times the card's speed (4: four times
    // as fast, 0.25: slow motion).
    void set_pace(double factor);
    double pace_factor() const { return factor_; }
    RealTimePacer& pacer() { return pacer_; }
    void set_budget_ns(std::optional<uint64_t> ns) { budget_ = ns; }
    std::optional<uint64_t> budget_ns() const { return budget_; }
    bool over_budget() const { return budget_ && now_ > *budget_; }

private:
    // The wall clock is looked at once in this much virtual time (a few dozen polls).
    static constexpr uint64_t PACE_EVERY_NS = 20000;
    void pace();
    uint64_t now_ = 0;
    bool real_time_ = false;
    double factor_ = 1.0;
    uint64_t next_pace_ns_ = 0;
    std::optional<uint64_t> budget_;
    RealTimePacer pacer_;
};

// Bus costs of the model, in nanoseconds of virtual time.
namespace cost {
constexpr uint64_t PORT = 1000;        // an ISA I/O cycle
constexpr uint64_t MEMORY = 250;       // a memory cycle
constexpr uint64_t INTERRUPT = 20000;  // a software interrupt into the BIOS
constexpr uint64_t IDLE = 1000000;     // one turn of a BIOS wait loop
}  // namespace cost

// PC timer ticks: 1193182 / 65536 per second, 0x1800B0 a day.
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;
inline uint64_t ticks_at(uint64_t ns) {
    return uint64_t((unsigned __int128)ns * 1193182 / ((unsigned __int128)65536 * 1000000000ULL));
}
inline uint64_t ns_for_ticks(uint64_t ticks) {
    return uint64_t(((unsigned __int128)ticks * 65536 * 1000000000ULL + 1193181) / 1193182);
}

}  // namespace platform
