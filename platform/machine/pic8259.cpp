#include "platform/machine/pic8259.h"

namespace platform {

void Pic8259::reset() {
    imr_ = reset_mask_;
    irr_ = isr_ = 0;
    read_isr_ = false;
    changed();
}

bool Pic8259::io_read(uint16_t port, uint8_t& v) {
    if (port == port_) {
        v = read_isr_ ? isr_ : irr_;
        return true;
    }
    if (port == port_ + 1) {
        v = imr_;
        return true;
    }
    return false;
}

bool Pic8259::io_write(uint16_t port, uint8_t v) {
    if (port == port_ + 1) {
        imr_ = v;
        changed();
        return true;
    }
    if (port != port_) return false;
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
        changed();
    }
    // ICW1 (bit 4) is taken and ignored: the BIOS set the controller up.
    return true;
}

void Pic8259::raise(int irq) {
    if (irq >= 8) {
        if (second_) second_->raise(irq - 8);
        return;
    }
    irr_ |= uint8_t(1 << irq);
    changed();
}

void Pic8259::lower(int irq) {
    if (irq >= 8) {
        if (second_) second_->lower(irq - 8);
        return;
    }
    irr_ &= uint8_t(~(1 << irq));
    changed();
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
    changed();
}

uint8_t Pic8259::take(int irq) {
    acknowledge(irq);
    if (second_ && irq == second_line_) {
        int own = second_->highest_pending();
        if (own < 0) return uint8_t(second_->vector_base_ + 7);  // the request went away: a spurious IRQ 7
        return second_->take(own);
    }
    return uint8_t(vector_base_ + irq);
}

void Pic8259::cascade(Pic8259& second, int line) {
    second_ = &second;
    second_line_ = line;
    second.above_ = this;
    second.above_line_ = line;
    second.changed();
}

// The output is up while a request may be delivered; the input of the
// controller above follows it.
void Pic8259::changed() {
    if (above_) above_->set_input(above_line_, highest_pending() >= 0);
}

void Pic8259::set_input(int line, bool on) {
    uint8_t bit = uint8_t(1 << line);
    if (bool(irr_ & bit) == on) return;
    irr_ = on ? uint8_t(irr_ | bit) : uint8_t(irr_ & ~bit);
    changed();
}

}  // namespace platform
