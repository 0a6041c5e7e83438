// The I/O bus's map from ports to devices, as Memory::map is for memory: for
// every port, the device that answers a read and the one that takes a write,
// by its place in the machine's list; a port nobody claims floats. A port
// access is one table look-up, however many devices the board has.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/machine/device.h"

namespace platform {

class PortMap {
public:
    static constexpr uint8_t NONE = 0xFF;

    PortMap() : read_(PORTS, NONE), write_(PORTS, NONE) {}
    // Maps the ports each device claims; where two claim a port, the one earlier in the list has it.
    void build(const std::vector<std::unique_ptr<Device>>& devices);
    uint8_t reader(uint16_t port) const { return read_[port]; }
    uint8_t writer(uint16_t port) const { return write_[port]; }

private:
    static constexpr uint32_t PORTS = 0x10000;
    std::vector<uint8_t> read_, write_;
};

}  // namespace platform
