// The card's write-only latches at ports 0xE0 and 0x8060, which the BIOS
// writer sets around its page writes. What they do is the hardware's
// business; the model records each value given, in order. Reads find no
// device there (the bus floats). The record lives for one power-on: a reset
// clears it and it is not kept with the card.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine/device.h"

namespace platform {

class PortRecorder : public Device {
public:
    static constexpr uint16_t PORT_E0 = 0xE0, PORT_8060 = 0x8060;

    struct Write {
        uint16_t port;
        uint8_t value;
        bool operator==(const Write&) const = default;
    };

    std::string name() const override { return "latches"; }
    std::vector<PortRange> ports() const override {
        return {{PORT_E0, 1, PortRange::WRITE}, {PORT_8060, 1, PortRange::WRITE}};
    }
    bool io_write(uint16_t port, uint8_t v) override;
    void reset() override { writes_.clear(); }

    const std::vector<Write>& writes() const { return writes_; }
    size_t count(uint16_t port) const;

private:
    std::vector<Write> writes_;
};

}  // namespace platform
