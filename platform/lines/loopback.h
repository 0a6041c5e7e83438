// A plug that joins the line's transmit to its receive.
#pragma once

#include "platform/lines/line_end.h"

namespace platform {

class Loopback : public LineEnd {
public:
    std::string name() const override { return "loopback"; }
    void transmit(uint8_t byte, uint64_t at_ns) override { q_.send_at({byte, 0}, at_ns); }
    void set_break(bool on, uint64_t at_ns) override {
        if (on) q_.send_at({0, line::BREAK | line::FRAMING}, at_ns);
    }
    std::optional<SerialByte> receive(uint64_t now_ns) override { return q_.take(now_ns); }
    uint64_t next_event_ns() const override { return q_.next_arrival(); }

private:
    ArrivalQueue q_;
};

}  // namespace platform
