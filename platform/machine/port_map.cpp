#include "platform/machine/port_map.h"

#include <algorithm>

namespace platform {

void PortMap::build(const std::vector<std::unique_ptr<Device>>& devices) {
    std::fill(read_.begin(), read_.end(), NONE);
    std::fill(write_.begin(), write_.end(), NONE);
    // Later devices first, so that an earlier one's claim is the one left standing.
    for (size_t i = devices.size(); i-- > 0;) {
        for (const PortRange& r : devices[i]->ports()) {
            uint32_t end = std::min<uint32_t>(uint32_t(r.first) + r.count, PORTS);
            if (r.use & PortRange::READ) std::fill(read_.begin() + r.first, read_.begin() + end, uint8_t(i));
            if (r.use & PortRange::WRITE) std::fill(write_.begin() + r.first, write_.begin() + end, uint8_t(i));
        }
    }
}

}  // namespace platform
