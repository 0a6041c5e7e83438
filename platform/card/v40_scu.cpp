#include "platform/card/v40_scu.h"

#include <algorithm>

#include "platform/machine/clock.h"
#include "platform/machine/pic8259.h"

namespace platform {

uint32_t scu_rate_for_code(uint8_t code) {
    static const uint32_t rates[16] = {110,  150,  300,  600,   1200,  1800,  2000,  2400,
                                       3600, 4800, 7200, 9600, 19200, 38400, 57600, 115200};
    return code < 16 ? rates[code] : 0;
}

void V40Scu::reset() {
    opha_ = scu::DEFAULT_OPHA, sula_ = scu::DEFAULT_SULA, opcn_ = 0;
    mode_ = 0x4E, command_ = 0, mask_ = scu::MASK_RX | scu::MASK_TX;
    rx_ready_ = false, rx_byte_ = 0, errors_ = 0;
    tx_.clear();
    schedule();
    ports_moved();
}

void V40Scu::save(State& s) const {
    s.set_int("scu.opha", opha_), s.set_int("scu.sula", sula_), s.set_int("scu.opcn", opcn_);
    s.set_int("scu.mode", mode_), s.set_int("scu.command", command_), s.set_int("scu.mask", mask_);
}

void V40Scu::load(const State& s) {
    opha_ = uint8_t(s.get_int("scu.opha", scu::DEFAULT_OPHA));
    sula_ = uint8_t(s.get_int("scu.sula", scu::DEFAULT_SULA));
    opcn_ = uint8_t(s.get_int("scu.opcn", 0));
    mode_ = uint8_t(s.get_int("scu.mode", 0x4E));
    command_ = uint8_t(s.get_int("scu.command", 0));
    mask_ = uint8_t(s.get_int("scu.mask", scu::MASK_RX | scu::MASK_TX));
    schedule();
    ports_moved();
}

std::vector<PortRange> V40Scu::ports() const {
    return {{base(), 4}, {scu::PORT_SULA, 1}, {scu::PORT_OPHA, 1}, {scu::PORT_OPCN, 1}};
}

void V40Scu::connect(std::shared_ptr<LineEnd> end) {
    end_ = std::move(end);
    if (end_) tell_rate();
    schedule();
}

void V40Scu::tell_rate() {
    told_baud_ = baud();
    end_->set_rate(told_baud_, bits_per_char());
}

uint32_t V40Scu::baud() const { return rate_source ? rate_source() : 9600; }

int V40Scu::bits_per_char() const {
    int data = 5 + ((mode_ >> 2) & 3);
    int parity = (mode_ & 0x10) ? 1 : 0;
    int stop = ((mode_ >> 6) & 3) == 3 ? 2 : 1;  // 1.5 stop bits take the line as long as 2 here
    if (((mode_ >> 6) & 3) == 2) stop = 2;
    return 1 + data + parity + stop;
}

uint8_t V40Scu::status() const {
    uint8_t s = errors_;
    bool shifting = tx_.busy_at(now_ns_);
    // The holding register is free unless a byte waits behind the one shifting out.
    bool holding_full = tx_.bytes() >= 2;
    if ((command_ & scu::CMD_TX_ENABLE) && !holding_full) s |= scu::TX_READY;
    if (!shifting && tx_.empty()) s |= scu::TX_EMPTY;
    if (rx_ready_) s |= scu::RX_READY;
    return s;
}

bool V40Scu::io_read(uint16_t port, uint8_t& v) {
    if (port == scu::PORT_OPHA) return v = opha_, true;
    if (port == scu::PORT_SULA) return v = sula_, true;
    if (port == scu::PORT_OPCN) return v = opcn_, true;
    uint16_t b = base();
    if (port < b || port > b + 3) return false;
    catch_up();
    switch (port - b) {
    case 0:
        v = rx_byte_;
        rx_ready_ = false;
        break;
    case 1:
        lonely_.poll(end_ != nullptr);
        v = status();
        break;
    default: v = 0xFF; break;  // mode and mask are write-only
    }
    return true;
}

bool V40Scu::io_write(uint16_t port, uint8_t v) {
    if (port == scu::PORT_OPHA || port == scu::PORT_SULA) {
        (port == scu::PORT_OPHA ? opha_ : sula_) = v;
        ports_moved();
        return true;
    }
    if (port == scu::PORT_OPCN) {
        opcn_ = v;
        raise_if_due();
        schedule();
        return true;
    }
    uint16_t b = base();
    if (port < b || port > b + 3) return false;
    catch_up();
    struct Reschedule {
        V40Scu& u;
        ~Reschedule() { u.schedule(); }
    } reschedule{*this};
    switch (port - b) {
    case 0:
        if (command_ & scu::CMD_TX_ENABLE) send(v, now_ns_);
        break;
    case 1: {
        if (v & scu::CMD_RESET) {
            command_ = 0, errors_ = 0, rx_ready_ = false;
            break;
        }
        bool was_break = command_ & scu::CMD_SEND_BREAK;
        command_ = uint8_t(v & ~scu::CMD_ERROR_RESET);
        if (v & scu::CMD_ERROR_RESET) errors_ = 0;
        bool brk = command_ & scu::CMD_SEND_BREAK;
        if (end_ && brk != was_break) end_->set_break(brk, now_ns_);
        if (end_) end_->set_modem(command_ & 0x02, command_ & scu::CMD_RTS);
        break;
    }
    case 2:
        mode_ = v;
        if (end_) tell_rate();
        break;
    case 3:
        mask_ = v;
        raise_if_due();
        break;
    }
    return true;
}

void V40Scu::send(uint8_t byte, uint64_t now_ns) {
    tx_.load(byte, now_ns, char_time_ns(baud(), bits_per_char()));
    if (end_) end_->sending(now_ns);
}

void V40Scu::console_out(uint8_t c) {
    catch_up();
    send(c, now_ns_);
    schedule();
}

void V40Scu::receive(const SerialByte& b) {
    if (rx_ready_) errors_ |= scu::OVERRUN;  // the byte not taken is lost
    rx_byte_ = b.value;
    rx_ready_ = true;
    if (b.flags & line::FRAMING) errors_ |= scu::FRAMING;
    if (b.flags & line::PARITY) errors_ |= scu::PARITY;
    if (b.flags & line::BREAK) errors_ |= scu::BREAK;
    if (b.flags & line::OVERRUN) errors_ |= scu::OVERRUN;
    raise_if_due();
}

void V40Scu::raise_if_due() {
    if (rx_ready_ && !(mask_ & scu::MASK_RX) && (opcn_ & scu::OPCN_SCU_IRQ)) pic_.raise(scu::IRQ);
}

void V40Scu::advance(uint64_t now_ns) {
    now_ns_ = now_ns;
    while (auto out = tx_.take(now_ns)) {
        if (!end_) continue;
        // The rate follows the firmware's baud code and timer counter 1: the line end
        // hears of a change with the first byte sent at the new rate.
        if (baud() && baud() != told_baud_) tell_rate();
        end_->transmit(out->byte, out->at_ns);
        if (tx_.empty()) end_->idle(out->at_ns);
    }
    if (end_ && now_ns >= end_->next_event_ns()) {
        // With the receiver off, what arrives is not taken in.
        while (auto b = end_->receive(now_ns))
            if (command_ & scu::CMD_RX_ENABLE) receive(*b);
    }
    schedule();
}

void V40Scu::catch_up() {
    // A register access sees the line as it stands now; nothing can have
    // changed while no byte is due out and the line end has nothing due.
    uint64_t t = clock_.now_ns();
    // The line end hears of a new rate (timer counter 1 reloaded, the firmware's baud code
    // changed) before it delivers another byte, not only with the next byte sent: bytes that
    // come in are paced at the rate in force.
    if (end_ && baud() && baud() != told_baud_) tell_rate();
    if (t < now_ns_) return;
    if (tx_.next_out_ns() <= t || (end_ && t >= end_->next_event_ns())) advance(t);
    else now_ns_ = t;
}

void V40Scu::schedule() {
    // With its receive interrupt routed, the line end is asked on every cycle;
    // otherwise nothing happens before the next byte is out (a register access
    // catches up first).
    wake_ns = end_ && interrupt_routed() ? 0 : tx_.next_out_ns();
}

uint64_t V40Scu::steady_until(uint16_t port) const {
    // Status reads change nothing; they read the same until a byte is out or
    // the line end has something due.
    if (port != base() + 1 || lonely_.counting(end_ != nullptr)) return 0;
    uint64_t t = tx_.next_out_ns();
    if (end_) t = std::min(t, end_->next_event_ns());
    return t;
}

}  // namespace platform
