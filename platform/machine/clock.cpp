#include "platform/machine/clock.h"

#include "platform/host/host_clock.h"

namespace platform {

void Clock::set_real_time(bool on) { set_pace(on ? 1.0 : 0.0); }

void Clock::set_pace(double factor) {
    real_time_ = factor > 0;
    factor_ = real_time_ ? factor : 1.0;
    wall_start_ = host::steady_ns();
    virt_start_ = now_;
}

void Clock::pace() {
    uint64_t wall_ns = host::steady_ns() - wall_start_;
    uint64_t virt = uint64_t(double(now_ - virt_start_) / factor_);
    // Sleep in slices of a millisecond or more, so a polling loop stays cheap.
    if (virt > wall_ns + 1000000) host::sleep_ns(virt - wall_ns);
}

}  // namespace platform
