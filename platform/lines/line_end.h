// The far end of a serial line, as a UART or serial unit sees it.
//
// A device sends each byte when its stop bit has gone out (it does the
// timing at its own rate) and asks for the bytes that have arrived by now.
// Line conditions travel with the bytes: a break, a framing or parity error.
// Every peer (a model in the run, a host tty, another machine's line) is one
// LineEnd, one file each in this folder.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/lines/bit_timing.h"

namespace platform {

namespace line {
constexpr uint8_t FRAMING = 0x01, PARITY = 0x02, BREAK = 0x04, OVERRUN = 0x08;
}

struct SerialByte {
    uint8_t value = 0;
    uint8_t flags = 0;  // line:: conditions seen with this byte
};

class LineEnd {
public:
    virtual ~LineEnd() = default;
    virtual std::string name() const = 0;

    // The device's line settings: its rate in baud and bits per character.
    virtual void set_rate(uint32_t /*baud*/, int /*bits_per_char*/ = 10) {}
    // The device started sending a byte at at_ns (its stop bit goes out one
    // character time on).
    virtual void sending(uint64_t /*at_ns*/) {}
    // A byte that the device finished sending at at_ns, at the rate it last set.
    virtual void transmit(uint8_t byte, uint64_t at_ns) = 0;
    // Nothing was lined up behind the byte last transmitted (its stop bit went
    // out at at_ns): the bytes the program sent back to back end there.
    virtual void idle(uint64_t /*at_ns*/) {}
    // The device holds the line in the break state, or lets it go.
    virtual void set_break(bool /*on*/, uint64_t /*at_ns*/) {}
    // Modem control lines from the device.
    virtual void set_modem(bool /*dtr*/, bool /*rts*/) {}
    // The next byte that has arrived by now_ns, if any.
    virtual std::optional<SerialByte> receive(uint64_t now_ns) = 0;
    // receive() has nothing to give and nothing to do before this time (0: ask it always).
    virtual uint64_t next_event_ns() const { return 0; }
    // Output is drained and the line let go (a real port is closed).
    virtual void close() {}
};

// Bytes that arrive at known times: the base of the peer models.
class ArrivalQueue {
public:
    // Appends a byte that arrives one character time after the previous one
    // (or after `earliest`, whichever is later).
    void send(SerialByte b, uint64_t earliest, uint32_t baud, int bits = 10);
    void send_at(SerialByte b, uint64_t at);
    std::optional<SerialByte> take(uint64_t now_ns);
    bool empty() const { return q_.empty(); }
    uint64_t next_arrival() const { return q_.empty() ? UINT64_MAX : q_.front().first; }
    uint64_t last_arrival() const { return last_; }

private:
    std::deque<std::pair<uint64_t, SerialByte>> q_;
    uint64_t last_ = 0;
};

// A port's status polls while nothing is on its line: after `limit` of them the host's hint is
// called, once (how a program searching an unconnected port for ever gets told).
struct UnconnectedPolls {
    uint64_t polls = 0, limit = 0;
    std::function<void()> hint;
    void poll(bool connected) {
        if (counting(connected) && ++polls == limit) hint();
    }
    // A program that waits for the receive interrupt polls nothing: the hint when it enables it.
    void waits_for_interrupts(bool connected) {
        if (counting(connected)) polls = limit, hint();
    }
    // Polls are still being counted (so each must reach the device).
    bool counting(bool connected) const { return !connected && hint && polls < limit; }
};

}  // namespace platform
