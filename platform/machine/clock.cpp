/*
 * Switches pacing on or off and sets when it is next due.
 */
#include "platform/machine/clock.h"

namespace platform {

void Clock::set_real_time(bool on) { set_pace(on ? 1.0 : 0.0); }

void Clock::set_pace(double factor) {
    real_time_ = factor > 0;
    // With real time off the pacer still gets a factor of 1.0.
    factor_ = real_time_ ? factor : 1.0;
    next_pace_ns_ = 0;
    pacer_.start(now_, factor_);
}

void Clock::pace() {
    pacer_.pace(now_);
    next_pace_ns_ = now_ + PACE_EVERY_NS;
}

}  // namespace platform
