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
// A run on a host serial device, and its line's writer, take real-time
// scheduling where the user's limits allow it, at this priority at most; never required.
constexpr int REALTIME_PRIORITY = 10;

// Asks for time slices of slice_ns for the calling thread at normal priority
// (the kernel's custom slice: a thread that mostly sleeps then takes the CPU
// soon after it wakes, instead of after the slice of whoever has it); does
// nothing for a thread on real-time scheduling. Gives whether it was granted.
bool take_short_slice(uint64_t slice_ns);

}  // namespace platform::host
