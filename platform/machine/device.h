// A device of the machine model: its ports on the I/O bus, its registers, its
// reset, and what it keeps between runs. Timed devices (serial lines, timers,
// the flash chip's write cycle) derive from TimedDevice and are told on every
// bus cycle that virtual time has moved; the others cost nothing on a cycle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/state.h"

namespace platform {

// Consecutive ports a device answers, for reading, writing or both.
struct PortRange {
    uint16_t first;
    uint16_t count;
    enum Use : uint8_t { READ = 1, WRITE = 2, BOTH = 3 } use = BOTH;
};

class Device {
public:
    virtual ~Device() = default;
    virtual std::string name() const = 0;

    // The ports the bus sends to this device. A device whose ports move (a base
    // register written, a slot emptied) calls ports_moved() after the change.
    virtual std::vector<PortRange> ports() const { return {}; }
    // Port access, on one of its ports: return false where nothing answers (the bus floats).
    virtual bool io_read(uint16_t /*port*/, uint8_t& /*value*/) { return false; }
    virtual bool io_write(uint16_t /*port*/, uint8_t /*value*/) { return false; }
    // After a read of `port`: until when (virtual time) reading it again gives
    // the same value and changes nothing, provided no port is written, no other
    // port is read and the device is not advanced meanwhile. The bus answers
    // such repeated reads (a polling loop on a status register) without asking
    // the device. 0: every read must reach the device.
    virtual uint64_t steady_until(uint16_t /*port*/) const { return 0; }

    virtual void reset() {}
    virtual void save(State&) const {}
    virtual void load(const State&) {}

    // Set by the machine that owns the device.
    void on_ports_moved(std::function<void()> f) { ports_moved_ = std::move(f); }

protected:
    void ports_moved() {
        if (ports_moved_) ports_moved_();
    }

private:
    std::function<void()> ports_moved_;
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
