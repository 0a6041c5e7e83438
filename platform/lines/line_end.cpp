/*
 * Times bytes onto a line in arrival order; last_ outlives the bytes taken, so spacing holds even
 * after the queue empties.
 */
#include "platform/lines/line_end.h"

#include <algorithm>

namespace platform {

void ArrivalQueue::send(SerialByte b, uint64_t earliest, uint32_t baud, int bits) {
    // Two 10-bit bytes sent at time 0 at 10000 baud arrive at 1 and 2 ms.
    uint64_t at = std::max(earliest, last_) + char_time_ns(baud, bits);
    send_at(b, at);
}

void ArrivalQueue::send_at(SerialByte b, uint64_t at) {
    // Arrivals keep their order on the wire.
    at = std::max(at, q_.empty() ? at : q_.back().first);
    q_.push_back({at, b});
    last_ = at;
}

std::optional<SerialByte> ArrivalQueue::take(uint64_t now_ns) {
    if (q_.empty() || q_.front().first > now_ns) return std::nullopt;
    SerialByte b = q_.front().second;
    q_.pop_front();
    return b;
}

}  // namespace platform
