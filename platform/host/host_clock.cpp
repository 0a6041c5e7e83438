#include "platform/host/host_clock.h"

#include <cstdlib>
#include <ctime>

namespace platform::host {

LocalTime local_time() {
    // VORN_TIME="YYYY-MM-DD HH:MM:SS" stands still at that time, for runs that must not
    // depend on when they run (scenarios).
    if (const char* fixed = getenv("VORN_TIME"); fixed && *fixed) {
        struct tm t = {};
        if (strptime(fixed, "%Y-%m-%d %H:%M:%S", &t)) {
            t.tm_isdst = -1;
            timegm(&t);  // fills in the weekday
            return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec, 0};
        }
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm lt;
    localtime_r(&now.tv_sec, &lt);
    return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_wday, lt.tm_hour, lt.tm_min, lt.tm_sec, now.tv_nsec};
}

}  // namespace platform::host
