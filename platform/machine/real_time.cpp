#include "platform/machine/real_time.h"

#include <algorithm>

#include "platform/host/host_wait.h"

namespace platform {

namespace {

class HostWallClock : public WallClock {
public:
    uint64_t now_ns() override { return host::monotonic_ns(); }
    std::vector<int> sleep_until(uint64_t deadline_ns, const std::vector<int>& fds) override {
        return host::sleep_until(deadline_ns, fds);
    }
    bool input_waiting(const std::vector<int>& fds) override { return host::input_waiting(fds); }
};

}  // namespace

WallClock& host_wall_clock() {
    static HostWallClock clock;
    return clock;
}

void RealTimePacer::start(uint64_t virt_ns, double factor) {
    wall0_ = last_wall_ = wall_->now_ns();
    virt0_ = virt_ns;
    factor_ = factor > 0 ? factor : 1.0;
    debt_ = 0;
    catching_up_ = false;
}

void RealTimePacer::wake_on_input(int fd) {
    if (std::find(wake_fds_.begin(), wake_fds_.end(), fd) == wake_fds_.end()) wake_fds_.push_back(fd);
}

void RealTimePacer::add_line(int fd) {
    if (std::find(line_fds_.begin(), line_fds_.end(), fd) == line_fds_.end()) line_fds_.push_back(fd);
}

void RealTimePacer::forget_input(int fd) {
    wake_fds_.erase(std::remove(wake_fds_.begin(), wake_fds_.end(), fd), wake_fds_.end());
    line_fds_.erase(std::remove(line_fds_.begin(), line_fds_.end(), fd), line_fds_.end());
}

void RealTimePacer::pace(uint64_t virt_ns) {
    uint64_t wall = wall_->now_ns();
    // Make good a little of the forgiven lag: the run is held to a wall time a little earlier.
    if (debt_ && wall > last_wall_) {
        uint64_t back = std::min(debt_, (wall - last_wall_) / PAYBACK);
        wall0_ -= back;
        debt_ -= back;
    }
    last_wall_ = wall;
    uint64_t virt = virt_ns - virt0_;
    uint64_t due = wall0_ + (factor_ == 1.0 ? virt : uint64_t(double(virt) / factor_));  // the wall time virt_ns stands for
    if (wall > due + STALL_NS) {
        // A stall. With bytes come in, the run goes on from where it stood, up to MAX_LAG_NS
        // behind; else (and for the rest) it catches up, asking no more until it has.
        if (catching_up_) return;
        catching_up_ = true;
        if (!wall_->input_waiting(line_fds_)) return;
        uint64_t forgive = std::min(wall - due, MAX_LAG_NS - std::min(debt_, MAX_LAG_NS));
        wall0_ += forgive;
        debt_ += forgive;
        due += forgive;
        if (wall <= due + STALL_NS) catching_up_ = false;
        return;
    }
    catching_up_ = false;
    uint64_t slack = busy_at_ && virt_ns < busy_at_ + BUSY_NS ? BUSY_SLACK_NS : SLACK_NS;
    if (due <= wall + slack || virt_ns < run_ahead_until_) return;
    sleeps_++;
    std::vector<int> ready = wall_->sleep_until(due, wake_fds_);
    for (int fd : ready) wake_fds_.erase(std::remove(wake_fds_.begin(), wake_fds_.end(), fd), wake_fds_.end());
    if (!ready.empty()) input_wakes_++;
}

}  // namespace platform
