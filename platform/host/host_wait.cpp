/*
 * Clock, sleep and scheduling calls for pacing a run against the Linux monotonic clock. A caller
 * works out a deadline from monotonic_ns and passes it to sleep_until, which counts on the same
 * clock, so the two values compare directly. One timer descriptor is created on first use and
 * shared by later sleeps that also watch input. The two scheduling functions only report whether
 * the kernel agreed, so a refusal leaves the run going at its old scheduling.
 */
#include "platform/host/host_wait.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::host {

namespace {

// Splits nanoseconds into whole seconds and the rest: 2,500,000,000 gives 2 s and 500,000,000 ns.
timespec to_timespec(uint64_t ns) { return {time_t(ns / 1000000000ULL), long(ns % 1000000000ULL)}; }

int deadline_timer() {
    static int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    return fd;
}

}  // namespace

uint64_t monotonic_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000ULL + uint64_t(t.tv_nsec);
}

std::vector<int> sleep_until(uint64_t deadline_ns, const std::vector<int>& fds) {
    timespec at = to_timespec(deadline_ns);
    int timer = fds.empty() ? -1 : deadline_timer();
    if (timer < 0) {
        // The deadline is absolute, so starting again after a signal does not lengthen the sleep.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
        return {};
    }
    itimerspec wake{};
    wake.it_value = at;
    timerfd_settime(timer, TFD_TIMER_ABSTIME, &wake, nullptr);
    std::vector<pollfd> p;
    p.push_back({timer, POLLIN, 0});
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    std::vector<int> ready;
    for (;;) {
        int n = poll(p.data(), p.size(), -1);
        if (n < 0 && errno == EINTR) {
            if (monotonic_ns() >= deadline_ns) break;
            continue;
        }
        // Entry 0 is the timer, so the scan starts at 1. Any event counts, so a hung-up descriptor
        // is reported as well as one with data.
        for (size_t i = 1; i < p.size(); i++)
            if (p[i].revents) ready.push_back(p[i].fd);
        break;
    }
    uint64_t expirations;
    if (p[0].revents && read(timer, &expirations, sizeof expirations) < 0) {
        // Nothing to do: the timer is re-armed before every sleep.
    }
    wake = {};
    timerfd_settime(timer, 0, &wake, nullptr);
    return ready;
}

bool input_waiting(const std::vector<int>& fds) {
    if (fds.empty()) return false;
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    return poll(p.data(), p.size(), 0) > 0;
}

int take_realtime_priority(int most) {
    rlimit r;
    if (getrlimit(RLIMIT_RTPRIO, &r) != 0 || r.rlim_cur == 0) return 0;
    // The minimum is taken in rlim_t, before narrowing to int, so an unlimited limit cannot
    // overflow. With `most` 10, a limit of 5 gives 5 and a limit of 99 gives 10.
    int prio = int(std::min<rlim_t>(r.rlim_cur, rlim_t(std::max(most, 1))));
    prio = std::min(prio, sched_get_priority_max(SCHED_FIFO));
    sched_param sp{};
    sp.sched_priority = prio;
    return sched_setscheduler(0, SCHED_FIFO, &sp) == 0 ? prio : 0;
}

bool take_short_slice(uint64_t slice_ns) {
    if (sched_getscheduler(0) != SCHED_OTHER) return false;
    // The kernel's struct sched_attr (its header clashes with the C library's sched.h).
    struct {
        uint32_t size, policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime, deadline, period;
    } a{};
    // The kernel reads the size to know which layout of the structure it was given, so the fields
    // must keep this order and these widths.
    a.size = sizeof a;
    a.policy = SCHED_OTHER;
    a.nice = getpriority(PRIO_PROCESS, 0);  // the thread's nice value stays
    a.runtime = slice_ns;
    return syscall(SYS_sched_setattr, 0, &a, 0) == 0;
}

}  // namespace platform::host
