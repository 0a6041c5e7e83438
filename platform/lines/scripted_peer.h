// A scripted sender for tests: bytes (with conditions) at given times; it
// keeps what the device sent, and when.
#pragma once

#include <utility>
#include <vector>

#include "platform/lines/line_end.h"

namespace platform {

class ScriptedPeer : public LineEnd {
public:
    std::string name() const override { return "script"; }
    void send_at(uint64_t at_ns, uint8_t byte, uint8_t flags = 0) { q_.send_at({byte, flags}, at_ns); }
    void transmit(uint8_t byte, uint64_t at_ns) override {
        sent.push_back(byte);
        sent_at.push_back(at_ns);
    }
    void set_break(bool on, uint64_t at_ns) override { breaks.push_back({on, at_ns}); }
    std::optional<SerialByte> receive(uint64_t now_ns) override { return q_.take(now_ns); }

    std::vector<uint8_t> sent;
    std::vector<uint64_t> sent_at;
    std::vector<std::pair<bool, uint64_t>> breaks;

private:
    ArrivalQueue q_;
};

}  // namespace platform
