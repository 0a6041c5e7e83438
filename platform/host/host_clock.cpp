#include "platform/host/host_clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace platform::host {

uint64_t steady_ns() {
    auto t = std::chrono::steady_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(t).count());
}

void sleep_ns(uint64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

LocalTime local_time() {
    time_t now = time(nullptr);
    struct tm lt;
    localtime_r(&now, &lt);
    return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_wday, lt.tm_hour, lt.tm_min, lt.tm_sec};
}

}  // namespace platform::host
