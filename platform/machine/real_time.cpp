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

void RealTimePacer::add_output(TimedOutput* o) {
    if (std::find(outputs_.begin(), outputs_.end(), o) == outputs_.end()) outputs_.push_back(o);
}

void RealTimePacer::remove_output(TimedOutput* o) {
    outputs_.erase(std::remove(outputs_.begin(), outputs_.end(), o), outputs_.end());
    if (outputs_.empty()) lead_ = 0;  // nothing left to hold what the run sends ahead of time
}

void RealTimePacer::write_held(uint64_t wall_ns) {
    for (TimedOutput* o : outputs_) o->write_due(wall_ns);
}

uint64_t RealTimePacer::next_held_due() {
    uint64_t t = UINT64_MAX;
    for (TimedOutput* o : outputs_) t = std::min(t, o->next_due_ns());
    return t;
}

uint64_t RealTimePacer::wall_for(uint64_t virt_ns) const {
    uint64_t virt = virt_ns > virt0_ ? virt_ns - virt0_ : 0;
    return wall0_ + (factor_ == 1.0 ? virt : uint64_t(double(virt) / factor_));
}

void RealTimePacer::skip_lead(uint64_t virt_ns, uint64_t wall_ns) {
    uint64_t due = wall_for(virt_ns);
    if (due > wall_ns) wall0_ -= due - wall_ns;
}

std::vector<int> RealTimePacer::sleep_until(uint64_t deadline) {
    // Held output due before the deadline is written at its time on the way.
    for (uint64_t held; (held = next_held_due()) < deadline;) {
        std::vector<int> ready = wall_->sleep_until(held, wake_fds_);
        write_held(wall_->now_ns());
        if (!ready.empty()) return ready;
    }
    std::vector<int> ready = wall_->sleep_until(deadline, wake_fds_);
    if (!outputs_.empty()) write_held(wall_->now_ns());
    return ready;
}

void RealTimePacer::lag(uint64_t wall, uint64_t due) {
    uint64_t forgive = std::min(wall - due, MAX_LAG_NS - std::min(debt_, MAX_LAG_NS));
    wall0_ += forgive;
    debt_ += forgive;
    due += forgive;
    catching_up_ = wall > due + STALL_NS;
}

void RealTimePacer::input_came(uint64_t virt_ns) {
    // Read by a run behind the wall clock (one that woke late, or is racing to catch up): what
    // follows the bytes keeps its distance from them.
    input_at_ = virt_ns;
    uint64_t wall = wall_->now_ns(), due = wall_for(virt_ns);
    if (wall > due + BUSY_SLACK_NS) lag(wall, due);
}

void RealTimePacer::pay_back(uint64_t wall, uint64_t virt_ns) {
    // Make good a little of the forgiven lag: the run is held to a wall time a little earlier.
    // Not while bytes are coming in: the gaps of a packet would seem longer by as much.
    if (debt_ && wall > last_wall_ && virt_ns >= input_at_ + QUIET_NS) {
        uint64_t back = std::min(debt_, (wall - last_wall_) / PAYBACK);
        wall0_ -= back;
        debt_ -= back;
    }
    last_wall_ = wall;
}

void RealTimePacer::pace(uint64_t virt_ns) {
    uint64_t wall = wall_->now_ns();
    pay_back(wall, virt_ns);
    bool held = !lead_ || (listening_ && virt_ns >= listen_at_ + LISTEN_GRACE_NS);
    uint64_t due = wall_for(virt_ns);
    if (wall > due + STALL_NS) {
        for (TimedOutput* o : outputs_) o->reached(virt_ns, wall, false);
        // A stall. With bytes come in, the run goes on from where it stood, up to MAX_LAG_NS
        // behind; else (and for the rest) it catches up, asking no more until it has.
        if (catching_up_) return;
        catching_up_ = true;
        if (!wall_->input_waiting(line_fds_)) return;
        lag(wall, due);
        return;
    }
    catching_up_ = false;
    uint64_t slack = !held ? lead_ : busy_at_ && virt_ns < busy_at_ + BUSY_NS ? BUSY_SLACK_NS : SLACK_NS;
    bool sleep = due > wall + slack && virt_ns >= run_ahead_until_;
    // What the run has sent is settled once the program listens, or once the run is so far
    // ahead that it sleeps.
    for (TimedOutput* o : outputs_) o->reached(virt_ns, wall, (lead_ && held) || sleep);
    if (!sleep) return;
    sleeps_++;
    std::vector<int> ready = sleep_until(due);
    // The share of the lag the sleep makes good is made good now, before the run reads what
    // woke it: a packet that comes in is not cut by it.
    pay_back(wall_->now_ns(), virt_ns);
    for (int fd : ready) wake_fds_.erase(std::remove(wake_fds_.begin(), wake_fds_.end(), fd), wake_fds_.end());
    if (!ready.empty()) input_wakes_++;
}

}  // namespace platform
