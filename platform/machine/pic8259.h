// 8259A interrupt controller: the command port (EOI, OCW3 for IRR/ISR reads)
// and the mask register at the port after it. The PC's first controller sits
// at 0x20/0x21 with vectors 8 to 15; a second one may be cascaded on one of its
// inputs (pic_second.h), and its requests then come in through that input.
#pragma once

#include "platform/machine/device.h"

namespace platform {

class Pic8259 : public Device {
public:
    explicit Pic8259(uint16_t port = 0x20, uint8_t vector_base = 8, uint8_t reset_mask = 0xB8)
        : port_(port), vector_base_(vector_base), reset_mask_(reset_mask), imr_(reset_mask) {}
    std::string name() const override { return "pic"; }
    std::vector<PortRange> ports() const override { return {{port_, 2}}; }
    bool io_read(uint16_t port, uint8_t& v) override;
    bool io_write(uint16_t port, uint8_t v) override;
    void reset() override;

    // An interrupt request line goes up or down. IRQ 8 to 15 belong to the
    // cascaded controller (when there is one).
    void raise(int irq);
    void lower(int irq);
    bool masked(int irq) const { return imr_ & (1 << irq); }
    uint8_t imr() const { return imr_; }

    // The highest-priority request that may be delivered now, or -1.
    int pending() const { return (irr_ & ~imr_) ? highest_pending() : -1; }
    // The CPU takes it: it moves from request to in-service (here, and at the
    // cascaded controller for the cascade input). Gives the vector to call.
    uint8_t take(int irq);
    void acknowledge(int irq);
    uint8_t in_service() const { return isr_; }
    uint8_t requests() const { return irr_; }

    // Joins a second controller to input `line`: its output drives that input.
    void cascade(Pic8259& second, int line);
    Pic8259* second() const { return second_; }

    static constexpr uint8_t VECTOR_BASE = 8;

private:
    int highest_pending() const;
    void changed();       // the output may have moved: tell the controller above
    void set_input(int line, bool on);

    uint16_t port_;
    uint8_t vector_base_;
    uint8_t reset_mask_;
    uint8_t imr_;  // the first controller: timer, keyboard, cascade and diskette open as a BIOS leaves them
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    bool read_isr_ = false;
    Pic8259* second_ = nullptr;  // cascaded on second_line_
    int second_line_ = -1;
    Pic8259* above_ = nullptr;   // the controller whose input this one drives
    int above_line_ = -1;
};

}  // namespace platform
