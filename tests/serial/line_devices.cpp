#include "line_devices.h"

#include <algorithm>

#include "platform/card/v40_tcu.h"

namespace kit_test {

void PolledUart::fetch() {
    if (!rbr_ && line_)
        if (auto b = line_->receive(m_.clock().now_ns())) rbr_ = b->value;
}

bool PolledUart::io_read(uint16_t port, uint8_t& v) {
    if (port < base_ || port > base_ + 7) return false;
    uint64_t now = m_.clock().now_ns();
    switch (port - base_) {
    case 0:
        if (lcr & 0x80) {
            v = uint8_t(divisor);
        } else {
            fetch();
            v = rbr_.value_or(0);
            rbr_.reset();
        }
        break;
    case 1: v = (lcr & 0x80) ? uint8_t(divisor >> 8) : ier; break;
    case 3: v = lcr; break;
    case 4: v = mcr; break;
    case 5:
        fetch();
        v = uint8_t((rbr_ ? 0x01 : 0) | (now >= tx_free_ ? 0x60 : 0));
        break;
    default: v = 0; break;
    }
    return true;
}

bool PolledUart::io_write(uint16_t port, uint8_t v) {
    if (port < base_ || port > base_ + 7) return false;
    switch (port - base_) {
    case 0:
        if (lcr & 0x80) {
            divisor = uint16_t((divisor & 0xFF00) | v);
        } else {
            uint64_t done = std::max(m_.clock().now_ns(), tx_free_) + platform::char_time_ns(rate(), 10);
            tx_free_ = done;
            if (line_) line_->transmit(v, done, rate());
        }
        break;
    case 1:
        if (lcr & 0x80) divisor = uint16_t((divisor & 0x00FF) | v << 8);
        else ier = v;
        break;
    case 3: lcr = v; break;
    case 4: mcr = v; break;
    default: break;
    }
    return true;
}

uint32_t PolledScu::rate() const {
    auto* tcu = m_.device<platform::V40Tcu>();
    return tcu ? tcu->rate() : 9600;
}

void PolledScu::fetch() {
    if (!rx_ && line_)
        if (auto b = line_->receive(m_.clock().now_ns())) rx_ = b->value;
}

bool PolledScu::io_read(uint16_t port, uint8_t& v) {
    if (port == 0xFFFC) {
        v = OPHA;
        return true;
    }
    if (port == 0xFFF8) {
        v = SULA;
        return true;
    }
    if (port < base() || port > base() + 3) return false;
    switch (port - base()) {
    case 0:
        fetch();
        v = rx_.value_or(0);
        rx_.reset();
        break;
    case 1:
        fetch();
        v = uint8_t((m_.clock().now_ns() >= tx_free_ ? 0x01 : 0) | (rx_ ? 0x02 : 0));
        break;
    default: v = 0xFF; break;
    }
    return true;
}

bool PolledScu::io_write(uint16_t port, uint8_t v) {
    if (port < base() || port > base() + 3) return false;
    switch (port - base()) {
    case 0: {
        uint64_t done = std::max(m_.clock().now_ns(), tx_free_) + platform::char_time_ns(rate(), 11);
        tx_free_ = done;
        if (line_) line_->transmit(v, done, rate());
        break;
    }
    case 1: command = v; break;
    case 2: mode = v; break;
    case 3: mask = v; break;
    }
    return true;
}

}  // namespace kit_test
