#include "platform/machine/pic8259.h"

namespace platform {

void Pic8259::reset() {
    imr_ = 0xB8;
    irr_ = isr_ = 0;
    read_isr_ = false;
}

bool Pic8259::io_read(uint16_t port, uint8_t& v) {
    if (port == 0x20) {
        v = read_isr_ ? isr_ : irr_;
        return true;
    }
    if (port == 0x21) {
        v = imr_;
        return true;
    }
    return false;
}

bool Pic8259::io_write(uint16_t port, uint8_t v) {
    if (port == 0x21) {
        imr_ = v;
        return true;
    }
    if (port != 0x20) return false;
    if ((v & 0x18) == 0x08) {  // OCW3
        if (v & 0x02) read_isr_ = v & 0x01;
    } else if ((v & 0x18) == 0x00) {  // OCW2
        if ((v & 0xE0) == 0x20) {  // non-specific EOI: the highest in service
            for (int i = 0; i < 8; i++)
                if (isr_ & (1 << i)) {
                    isr_ &= uint8_t(~(1 << i));
                    break;
                }
        } else if ((v & 0xE0) == 0x60) {  // specific EOI
            isr_ &= uint8_t(~(1 << (v & 7)));
        }
    }
    // ICW1 (bit 4) is taken and ignored: the BIOS set the controller up.
    return true;
}

int Pic8259::highest_pending() const {
    if (!(irr_ & ~imr_)) return -1;  // nothing asks: the common case
    for (int i = 0; i < 8; i++) {
        if (isr_ & (1 << i)) return -1;  // a higher or equal level is in service
        if ((irr_ & ~imr_) & (1 << i)) return i;
    }
    return -1;
}

void Pic8259::acknowledge(int irq) {
    isr_ |= uint8_t(1 << irq);
    irr_ &= uint8_t(~(1 << irq));
}

}  // namespace platform
