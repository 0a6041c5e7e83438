#include "platform/machine/clock.h"

#include <thread>

namespace platform {

void Clock::set_real_time(bool on) { set_pace(on ? 1.0 : 0.0); }

void Clock::set_pace(double factor) {
    real_time_ = factor > 0;
    factor_ = real_time_ ? factor : 1.0;
    wall_start_ = std::chrono::steady_clock::now();
    virt_start_ = now_;
}

void Clock::pace() {
    auto wall = std::chrono::steady_clock::now() - wall_start_;
    auto wall_ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count());
    uint64_t virt = uint64_t(double(now_ - virt_start_) / factor_);
    // Sleep in slices of a millisecond or more, so a polling loop stays cheap.
    if (virt > wall_ns + 1000000) std::this_thread::sleep_for(std::chrono::nanoseconds(virt - wall_ns));
}

}  // namespace platform
