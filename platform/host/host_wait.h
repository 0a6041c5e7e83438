// The host's monotonic clock and sleeping to a deadline on it, as the model's
// real-time pacing reaches them.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::host {

// Nanoseconds of CLOCK_MONOTONIC.
uint64_t monotonic_ns();

// Sleeps until the monotonic clock reads deadline_ns, or until one of `fds`
// has input (a timerfd armed to the absolute deadline, polled beside them).
// Gives the descriptors that have input (none when the deadline came first).
std::vector<int> sleep_until(uint64_t deadline_ns, const std::vector<int>& fds);

// Whether one of `fds` has input waiting now.
bool input_waiting(const std::vector<int>& fds);

// Takes real-time scheduling (SCHED_FIFO) at the priority the user's
// RLIMIT_RTPRIO allows, at most `most`; gives the priority taken, 0 when the
// limit allows none (nothing is changed then).
int take_realtime_priority(int most);

// Asks for time slices of slice_ns for the calling thread at normal priority
// (the kernel's custom slice: a thread that mostly sleeps then takes the CPU
// soon after it wakes, instead of after the slice of whoever has it); does
// nothing for a thread on real-time scheduling. Gives whether it was granted.
bool take_short_slice(uint64_t slice_ns);

// Keeps the calling thread to its share `k` of `n` of the CPUs it may run on (every n-th
// of them from the k-th), so that n threads that wake at the same moment never wait for
// the same CPU; does nothing when there are fewer CPUs than n. Gives whether it did.
bool keep_to_cpu_share(int k, int n);

}  // namespace platform::host
