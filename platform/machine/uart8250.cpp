#include "platform/machine/uart8250.h"

#include <algorithm>
#include <cstdio>

#include "platform/machine/machine.h"

namespace platform {

namespace {
constexpr uint8_t LCR_DLAB = 0x80, LCR_BREAK = 0x40;
constexpr uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02, MCR_OUT1 = 0x04, MCR_OUT2 = 0x08, MCR_LOOP = 0x10;
constexpr uint8_t IER_RDA = 0x01, IER_THRE = 0x02, IER_RLS = 0x04, IER_MS = 0x08;
}  // namespace

Uart8250::Uart8250(Machine& m, uint16_t base, int irq) : m_(m), base_(base), irq_(irq) { reset(); }

std::string Uart8250::name() const {
    char b[16];
    snprintf(b, sizeof b, "uart%03x", base_);
    return b;
}

uint64_t Uart8250::now() const { return m_.clock().now_ns(); }

void Uart8250::reset() {
    rbr_ = thr_ = ier_ = lcr_ = mcr_ = 0;
    dll_ = dlm_ = 0;
    lsr_ = lsr::THRE | lsr::TEMT;
    thr_full_ = false;
    tsr_.clear();
    thre_irq_ = false;
    irq_line_ = false;
    schedule();
}

void Uart8250::connect(std::shared_ptr<LineEnd> end) {
    end_ = std::move(end);
    rate_changed();
    schedule();
}

uint32_t Uart8250::baud() const {
    uint32_t d = divisor();
    return d ? CLOCK_HZ / 16 / d : 0;
}

int Uart8250::bits_per_char() const {
    int data = 5 + (lcr_ & 3);
    int parity = (lcr_ & 0x08) ? 1 : 0;
    int stop = (lcr_ & 0x04) ? 2 : 1;  // 1.5 with 5 data bits: counted as 2
    return 1 + data + parity + stop;
}

void Uart8250::rate_changed() {
    if (end_ && baud()) end_->set_rate(baud(), bits_per_char());
}

uint8_t Uart8250::msr() const {
    if (mcr_ & MCR_LOOP) {
        // CTS from RTS, DSR from DTR, RI from OUT1, DCD from OUT2.
        return uint8_t(((mcr_ & MCR_RTS) ? 0x10 : 0) | ((mcr_ & MCR_DTR) ? 0x20 : 0) | ((mcr_ & MCR_OUT1) ? 0x40 : 0) |
                       ((mcr_ & MCR_OUT2) ? 0x80 : 0));
    }
    return end_ ? 0xB0 : 0x00;  // a connected line end holds CTS, DSR and DCD on
}

uint8_t Uart8250::iir() const {
    if ((ier_ & IER_RLS) && (lsr_ & (lsr::OE | lsr::PE | lsr::FE | lsr::BI))) return 0x06;
    if ((ier_ & IER_RDA) && (lsr_ & lsr::DR)) return 0x04;
    if ((ier_ & IER_THRE) && thre_irq_) return 0x02;
    return 0x01;  // nothing pending (modem status changes are not modelled)
}

void Uart8250::update_irq() {
    bool on = (mcr_ & MCR_OUT2) && iir() != 0x01;
    if (on && !irq_line_) m_.pic().raise(irq_);
    if (!on && irq_line_) m_.pic().lower(irq_);
    irq_line_ = on;
}

void Uart8250::catch_up() {
    // Nothing can have changed while the shift register is still busy and the
    // line end has nothing due.
    uint64_t t = now();
    bool shift_due = tsr_.next_out_ns() <= t;
    bool line_due = end_ && !(mcr_ & MCR_LOOP) && t >= end_->next_event_ns();
    if (!shift_due && !line_due) return;
    catching_up_ = true;
    advance(t);
    catching_up_ = false;
}

std::vector<PortRange> Uart8250::ports() const {
    if (!fitted_) return {};
    return {{base_, 7}};
}

bool Uart8250::io_read(uint16_t port, uint8_t& v) {
    if (!fitted_ || port < base_ || port > base_ + 6) return false;
    catch_up();
    steady_read_ = false;
    switch (port - base_) {
    case 0:
        if (lcr_ & LCR_DLAB) v = dll_;
        else {
            v = rbr_;
            lsr_ &= uint8_t(~lsr::DR);
        }
        break;
    case 1: v = (lcr_ & LCR_DLAB) ? dlm_ : ier_; break;
    case 2:
        v = iir();
        if (v == 0x02) thre_irq_ = false;  // reading IIR clears a THRE interrupt it reports
        break;
    case 3: v = lcr_; break;
    case 4: v = mcr_; break;
    case 5:
        lonely_.poll(end_ != nullptr);
        v = lsr_;
        lsr_ &= uint8_t(~(lsr::OE | lsr::PE | lsr::FE | lsr::BI));
        // (Polls of a line with nothing on it are counted until the hint is given.)
        steady_read_ = v == lsr_ && !lonely_.counting(end_ != nullptr);
        break;
    case 6: v = msr(); break;
    }
    update_irq();
    return true;
}

bool Uart8250::io_write(uint16_t port, uint8_t v) {
    if (!fitted_ || port < base_ || port > base_ + 6) return false;
    catch_up();
    switch (port - base_) {
    case 0:
        if (lcr_ & LCR_DLAB) {
            dll_ = v;
            rate_changed();
        } else {
            // A byte written while THR is still full replaces it, as on the chip.
            thr_ = v;
            thr_full_ = true;
            thre_irq_ = false;
            lsr_ &= uint8_t(~(lsr::THRE | lsr::TEMT));
            if (tsr_.empty()) start_shift(now());
        }
        break;
    case 1:
        if (lcr_ & LCR_DLAB) {
            dlm_ = v;
            rate_changed();
        } else {
            bool thre_was_on = ier_ & IER_THRE;
            ier_ = v & (IER_RDA | IER_THRE | IER_RLS | IER_MS);
            if (ier_ & IER_RDA) lonely_.waits_for_interrupts(end_ != nullptr);
            // Enabling the THRE interrupt with THR empty raises it at once.
            if (!thre_was_on && (ier_ & IER_THRE) && (lsr_ & lsr::THRE)) thre_irq_ = true;
        }
        break;
    case 2: break;  // no FIFO on an 8250
    case 3: {
        uint8_t old = lcr_;
        lcr_ = v;
        if ((old ^ v) & 0x1F) rate_changed();
        if ((old ^ v) & LCR_BREAK) {
            if (mcr_ & MCR_LOOP) {
                if (v & LCR_BREAK) land({0, line::BREAK | line::FRAMING});
            } else if (end_) {
                end_->set_break(v & LCR_BREAK, now());
            }
        }
        break;
    }
    case 4: {
        uint8_t old = mcr_;
        mcr_ = v & 0x1F;  // bits 5 to 7 do not exist and read 0
        if (end_ && ((old ^ mcr_) & (MCR_DTR | MCR_RTS))) end_->set_modem(mcr_ & MCR_DTR, mcr_ & MCR_RTS);
        break;
    }
    case 5:
    case 6: break;  // read-only on the chip (factory test only)
    }
    update_irq();
    schedule();
    return true;
}

void Uart8250::start_shift(uint64_t at_ns) {
    thr_full_ = false;
    // Bit time from the divisor itself. With divisor 0 the baud generator stands
    // still: the byte never leaves.
    uint64_t clocks_per_bit = stuck_ ? 0 : 16 * uint64_t(divisor());
    tsr_.load(thr_, at_ns, clocked_char_time_ns(CLOCK_HZ, clocks_per_bit, bits_per_char()));
    if (end_ && !(mcr_ & MCR_LOOP)) end_->sending(at_ns);
    lsr_ |= lsr::THRE;
    lsr_ &= uint8_t(~lsr::TEMT);
    thre_irq_ = true;
}

void Uart8250::land(SerialByte b) {
    if (lsr_ & lsr::DR) lsr_ |= lsr::OE;
    rbr_ = b.value;
    lsr_ |= lsr::DR;
    if (b.flags & line::FRAMING) lsr_ |= lsr::FE;
    if (b.flags & line::PARITY) lsr_ |= lsr::PE;
    if (b.flags & line::BREAK) lsr_ |= lsr::BI;
    if (b.flags & line::OVERRUN) lsr_ |= lsr::OE;
}

void Uart8250::advance(uint64_t now_ns) {
    if (!fitted_) return;
    bool changed = false;
    while (auto out = tsr_.take(now_ns)) {
        if (mcr_ & MCR_LOOP) land({out->byte, 0});
        else if (end_) end_->transmit(out->byte, out->at_ns);
        if (thr_full_) start_shift(out->at_ns);
        else {
            lsr_ |= lsr::TEMT;
            if (end_ && !(mcr_ & MCR_LOOP)) end_->idle(out->at_ns);
        }
        changed = true;
    }
    // Without its interrupt nobody sees a byte land before the next register
    // access, which catches up first: the line end is asked then, not on every
    // bus cycle. Bytes keep the times the line end gave them either way.
    bool interrupts = (mcr_ & MCR_OUT2) && (ier_ & (IER_RDA | IER_RLS));
    if (end_ && !(mcr_ & MCR_LOOP) && (interrupts || catching_up_) && now_ns >= end_->next_event_ns()) {
        while (auto b = end_->receive(now_ns)) {
            land(*b);
            changed = true;
        }
    }
    if (changed) update_irq();
    schedule();
}

uint64_t Uart8250::steady_until(uint16_t port) const {
    // LSR reads the same until the shift register or the line end has
    // something due (a register access would catch up first).
    if (!steady_read_ || port != base_ + 5) return 0;
    uint64_t t = tsr_.next_out_ns();
    if (end_ && !(mcr_ & MCR_LOOP)) t = std::min(t, end_->next_event_ns());
    return t;
}

void Uart8250::schedule() {
    // With its receive interrupt on, the line end is asked on every cycle;
    // otherwise nothing happens before the byte in the shift register is out
    // (a register access catches up first).
    bool interrupts = (mcr_ & MCR_OUT2) && (ier_ & (IER_RDA | IER_RLS));
    if (!fitted_) wake_ns = UINT64_MAX;
    else if (interrupts && end_ && !(mcr_ & MCR_LOOP)) wake_ns = 0;
    else wake_ns = tsr_.next_out_ns();
}

void Uart8250::save(State& s) const {
    char p[16];
    snprintf(p, sizeof p, "uart.%03x.", base_);
    std::string k = p;
    s.set_int(k + "ier", ier_);
    s.set_int(k + "lcr", lcr_);
    s.set_int(k + "mcr", mcr_);
    s.set_int(k + "divisor", divisor());
}

void Uart8250::load(const State& s) {
    char p[16];
    snprintf(p, sizeof p, "uart.%03x.", base_);
    std::string k = p;
    ier_ = uint8_t(s.get_int(k + "ier", 0) & 0x0F);
    lcr_ = uint8_t(s.get_int(k + "lcr", 0));
    mcr_ = uint8_t(s.get_int(k + "mcr", 0) & 0x1F);
    auto d = uint16_t(s.get_int(k + "divisor", 0));
    dll_ = uint8_t(d);
    dlm_ = uint8_t(d >> 8);
    rate_changed();
    schedule();
}

Uart8250* com_uart(Machine& m, int n) {
    if (n < 1 || n > 4) return nullptr;
    for (auto& d : m.devices())
        if (auto* u = dynamic_cast<Uart8250*>(d.get()); u && u->base() == Uart8250::COM_BASE[n - 1]) return u;
    return nullptr;
}

}  // namespace platform
