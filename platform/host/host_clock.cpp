#include "platform/host/host_clock.h"

#include <ctime>

namespace platform::host {

LocalTime local_time() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm lt;
    localtime_r(&now.tv_sec, &lt);
    return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_wday, lt.tm_hour, lt.tm_min, lt.tm_sec, now.tv_nsec};
}

}  // namespace platform::host
