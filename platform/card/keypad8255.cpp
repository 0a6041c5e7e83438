#include "platform/card/keypad8255.h"

namespace platform {

void Keypad8255::reset() {
    control_ = 0x9B;
    latch_[0] = latch_[1] = latch_[2] = 0;
    click_ = 0;
    clicks_ = 0;
}

bool Keypad8255::input(int port) const {
    switch (port) {
    case 0: return control_ & 0x10;
    case 1: return control_ & 0x02;
    default: return control_ & 0x08;  // port C's upper half decides for the whole port here
    }
}

uint8_t Keypad8255::row_lines() const {
    // The column lines: driven by port A's latch when it is an output, pulled up otherwise.
    uint8_t columns = input(0) ? 0xFF : latch_[0];
    uint8_t rows = 0xFF;
    for (int col = 0; col < LINES; col++) {
        if (columns >> col & 1) continue;
        for (int row = 0; row < LINES; row++)
            if (key_down_ && key_down_(row, col)) rows &= uint8_t(~(1 << row));
    }
    return rows;
}

bool Keypad8255::io_read(uint16_t port, uint8_t& v) {
    switch (port) {
    case PORT_A: v = input(0) ? 0xFF : latch_[0]; return true;
    case PORT_B: v = input(1) ? row_lines() : latch_[1]; return true;
    case PORT_C: {
        // Each half of port C reads its latch as an output, floats high as an input.
        uint8_t upper = (control_ & 0x08) ? 0xF0 : (latch_[2] & 0xF0);
        uint8_t lower = (control_ & 0x01) ? 0x0F : (latch_[2] & 0x0F);
        v = upper | lower;
        return true;
    }
    default: return false;  // the control register cannot be read
    }
}

bool Keypad8255::io_write(uint16_t port, uint8_t v) {
    switch (port) {
    case CLICK:
        if (v && !click_) clicks_++;
        click_ = v;
        return true;
    case PORT_A: latch_[0] = v; return true;
    case PORT_B: latch_[1] = v; return true;
    case PORT_C: latch_[2] = v; return true;
    case CONTROL:
        if (v & 0x80) {
            control_ = v;
            latch_[0] = latch_[1] = latch_[2] = 0;
        } else {
            int bit = (v >> 1) & 7;
            latch_[2] = uint8_t((latch_[2] & ~(1 << bit)) | ((v & 1) << bit));
        }
        return true;
    default: return false;
    }
}

}  // namespace platform
