#include "platform/machine/clock.h"

namespace platform {

void Clock::set_real_time(bool on) {
    real_time_ = on;
    next_pace_ns_ = 0;
    pacer_.start(now_);
}

void Clock::pace() {
    pacer_.pace(now_);
    next_pace_ns_ = now_ + PACE_EVERY_NS;
}

}  // namespace platform
