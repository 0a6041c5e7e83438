// A device of the machine model: its registers on the I/O bus, its reset, and
// what it keeps between runs. Timed devices (serial lines, timers, the flash
// chip's write cycle) derive from TimedDevice and are told on every bus cycle
// that virtual time has moved; the others cost nothing on a cycle.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine/state.h"

namespace platform {

class Device {
public:
    virtual ~Device() = default;
    virtual std::string name() const = 0;

    // Port access: return true if this device answers the port.
    virtual bool io_read(uint16_t /*port*/, uint8_t& /*value*/) { return false; }
    virtual bool io_write(uint16_t /*port*/, uint8_t /*value*/) { return false; }

    virtual void reset() {}
    virtual void save(State&) const {}
    virtual void load(const State&) {}
};

class TimedDevice : public Device {
public:
    // Virtual time has reached now_ns.
    virtual void advance(uint64_t now_ns) = 0;
    // The device needs no advance() before this time (0: on every cycle). A
    // device sets it when it knows its next event; register accesses reach it
    // through io_read/io_write whatever it says.
    uint64_t wake_ns = 0;
};

}  // namespace platform
