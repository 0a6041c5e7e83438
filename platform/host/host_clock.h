// The host's time of day, as the model reaches it (its monotonic clock and
// sleeping are in host_wait.h).
#pragma once

namespace platform::host {

struct LocalTime {
    int year, month, day;  // 1-based month and day
    int weekday;           // 0 Sunday
    int hour, minute, second;
    long nanosecond;  // within the second
};
// Now, in the host's time zone.
LocalTime local_time();

}  // namespace platform::host
