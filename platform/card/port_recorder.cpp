/*
 * Accepts writes at the two latch ports alone, returning false for other ports, and counts entries
 * by scanning the list.
 */
#include "platform/card/port_recorder.h"

#include <algorithm>

namespace platform {

bool PortRecorder::io_write(uint16_t port, uint8_t v) {
    if (port != PORT_E0 && port != PORT_8060) return false;
    writes_.push_back({port, v});
    return true;
}

size_t PortRecorder::count(uint16_t port) const {
    return size_t(std::count_if(writes_.begin(), writes_.end(), [&](const Write& w) { return w.port == port; }));
}

}  // namespace platform
