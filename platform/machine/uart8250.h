// 8250 UART: one COM slot of the PC, eight ports from its base.
//
//   +0  RBR (read) / THR (write); divisor latch low byte while LCR bit 7 (DLAB) is set
//   +1  IER;                      divisor latch high byte while DLAB is set
//   +2  IIR (read)
//   +3  LCR        +4  MCR (bits 0-4; 5-7 read 0, as on a real 8250)
//   +5  LSR        +6  MSR
//
// The line runs at 1843200 / (16 x divisor) baud. A byte written to THR goes
// to the transmit shift register when that is free and reaches the line end
// after its bit times (start, data, parity, stop bits from LCR). Bytes from the
// line end land in RBR; one that lands on an unread byte overruns it. LCR bit 6
// holds the line in break. MCR bit 4 loops the transmitter back to the
// receiver and the modem outputs to the modem inputs. The interrupt output
// (gated by OUT2, MCR bit 3) goes to the 8259 at the slot's IRQ.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/machine/device.h"
#include "platform/lines/bit_timing.h"
#include "platform/lines/line_end.h"

namespace platform {

class Machine;

namespace lsr {
constexpr uint8_t DR = 0x01, OE = 0x02, PE = 0x04, FE = 0x08, BI = 0x10, THRE = 0x20, TEMT = 0x40;
}

class Uart8250 : public TimedDevice {
public:
    Uart8250(Machine& m, uint16_t base, int irq);

    std::string name() const override;
    std::vector<PortRange> ports() const override;
    bool io_read(uint16_t port, uint8_t& value) override;
    bool io_write(uint16_t port, uint8_t value) override;
    void reset() override;
    void save(State& s) const override;
    void load(const State& s) override;
    void advance(uint64_t now_ns) override;
    uint64_t steady_until(uint16_t port) const override;

    // The far end of the line; none leaves the line idle (nothing arrives).
    void connect(std::shared_ptr<LineEnd> end);
    LineEnd* line_end() const { return end_.get(); }
    // A slot without a UART answers none of its ports (they read 0xFF).
    void set_fitted(bool on) {
        fitted_ = on;
        schedule();
        ports_moved();
    }
    bool fitted() const { return fitted_; }
    // Called once when a program has read the line status `polls` times with nothing on the line
    // (no line end connected): the host's hint that the port needs connecting.
    void on_unconnected_polls(uint64_t polls, std::function<void()> f) { lonely_ = {0, polls, std::move(f)}; }
    // A failed chip: its transmitter never finishes a byte (THR stays full).
    void set_transmitter_stuck(bool on) { stuck_ = on; }

    uint16_t base() const { return base_; }
    int irq() const { return irq_; }
    uint16_t divisor() const { return dll_ | (dlm_ << 8); }
    uint32_t baud() const;        // the rate the divisor gives (0 for divisor 0)
    int bits_per_char() const;    // start + data + parity + stop bits, from LCR
    uint8_t lcr() const { return lcr_; }
    uint8_t mcr() const { return mcr_; }

    // The COM slots of the PC: base ports and IRQs.
    static constexpr uint16_t COM_BASE[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    static constexpr int COM_IRQ[4] = {4, 3, 4, 3};
    static constexpr uint32_t CLOCK_HZ = 1843200;

private:
    UnconnectedPolls lonely_;
    void catch_up();
    void schedule();
    void start_shift(uint64_t at_ns);
    void land(SerialByte b);
    void rate_changed();
    void update_irq();
    uint8_t iir() const;
    uint8_t msr() const;
    uint64_t now() const;

    Machine& m_;
    uint16_t base_;
    int irq_;
    std::shared_ptr<LineEnd> end_;
    bool fitted_ = true;
    bool stuck_ = false;
    bool catching_up_ = false;
    bool steady_read_ = false;  // the last read changed nothing (a status poll)

    uint8_t rbr_ = 0, thr_ = 0, ier_ = 0, lcr_ = 0, mcr_ = 0, lsr_ = lsr::THRE | lsr::TEMT;
    uint8_t dll_ = 0, dlm_ = 0;
    bool thr_full_ = false;
    ShiftRegister tsr_;  // holds at most the one byte shifting out
    bool thre_irq_ = false;  // the THRE interrupt is pending (cleared by reading IIR or writing THR)
    bool irq_line_ = false;
};

// The UART of COM port n (1 to 4) of a machine, if that slot has one.
Uart8250* com_uart(Machine& m, int n);

}  // namespace platform
