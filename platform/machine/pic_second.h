// The PC's second 8259: command port 0xA0, mask register 0xA1, vectors 0x70
// to 0x77 for IRQ 8 to 15. Its output is the first controller's IRQ 2, so a
// request here is delivered only when both controllers allow it, and its
// handler owes an end-of-interrupt to each of them. It starts with every
// input masked; IRQ 2 on the first controller is open, as a BIOS leaves it.
#pragma once

#include "platform/machine/pic8259.h"

namespace platform {

class SecondPic : public Pic8259 {
public:
    static constexpr int CASCADE_IRQ = 2;
    static constexpr uint8_t VECTOR_BASE = 0x70;

    explicit SecondPic(Pic8259& first) : Pic8259(0xA0, VECTOR_BASE, 0xFF) { first.cascade(*this, CASCADE_IRQ); }
    std::string name() const override { return "pic2"; }
};

}  // namespace platform
