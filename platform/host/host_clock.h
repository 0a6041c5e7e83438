// The host's clocks, as the model reaches them: a steady clock to hold
// virtual time to the wall clock, sleeping, and the local time of day.
#pragma once

#include <cstdint>

namespace platform::host {

// Nanoseconds of a clock that only goes forward, from an arbitrary start.
uint64_t steady_ns();
void sleep_ns(uint64_t ns);

struct LocalTime {
    int year, month, day;  // 1-based month and day
    int weekday;           // 0 Sunday
    int hour, minute, second;
};
// Now, in the host's time zone.
LocalTime local_time();

}  // namespace platform::host
