// 8259A interrupt controller (master only: the kit's IRQs are 0 to 7).
// Ports 0x20 (command: EOI) and 0x21 (mask register).
#pragma once

#include "platform/machine/device.h"

namespace platform {

class Pic8259 : public Device {
public:
    std::string name() const override { return "pic"; }
    std::vector<PortRange> ports() const override { return {{0x20, 2}}; }
    bool io_read(uint16_t port, uint8_t& v) override;
    bool io_write(uint16_t port, uint8_t v) override;
    void reset() override;

    void raise(int irq) { irr_ |= uint8_t(1 << irq); }
    void lower(int irq) { irr_ &= uint8_t(~(1 << irq)); }
    bool masked(int irq) const { return imr_ & (1 << irq); }
    uint8_t imr() const { return imr_; }

    // The highest-priority request that may be delivered now, or -1.
    int pending() const { return (irr_ & ~imr_) ? highest_pending() : -1; }
    // The CPU takes it: it moves from request to in-service.
    void acknowledge(int irq);
    uint8_t in_service() const { return isr_; }

    static constexpr uint8_t VECTOR_BASE = 8;

private:
    int highest_pending() const;
    uint8_t imr_ = 0xB8;  // timer, keyboard, COM2 and COM1 open as a BIOS leaves them
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    bool read_isr_ = false;
};

}  // namespace platform
