// The V40's serial control unit: an 8251-style asynchronous serial port on
// the processor. Its base port is set by the on-chip peripheral high-address
// register (port FFFCh) and the SCU low-address register (FFF8h); the
// peripheral connection register (FFFEh) connects its interrupt to IRQ 1.
//
//   base + 0  read: received byte        write: byte to send
//   base + 1  read: status               write: command
//   base + 2  write: mode
//   base + 3  write: interrupt mask (bit 0 receive, bit 1 transmit; 1 = masked)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/lines/bit_timing.h"
#include "platform/lines/line_end.h"
#include "platform/machine/device.h"

namespace platform {

class Clock;
class Pic8259;

namespace scu {
// Status bits.
constexpr uint8_t TX_READY = 0x01, RX_READY = 0x02, TX_EMPTY = 0x04, PARITY = 0x08, OVERRUN = 0x10,
                  FRAMING = 0x20, BREAK = 0x40;
// Command bits.
constexpr uint8_t CMD_TX_ENABLE = 0x01, CMD_RX_ENABLE = 0x04, CMD_SEND_BREAK = 0x08, CMD_ERROR_RESET = 0x10,
                  CMD_RTS = 0x20, CMD_RESET = 0x40;
// Interrupt mask bits.
constexpr uint8_t MASK_RX = 0x01, MASK_TX = 0x02;
// Peripheral connection register: bit 2 connects the SCU interrupt to IRQ 1.
constexpr uint8_t OPCN_SCU_IRQ = 0x04;
constexpr int IRQ = 1;
// Power-on addresses: base FF00h.
constexpr uint8_t DEFAULT_OPHA = 0xFF, DEFAULT_SULA = 0x00;
constexpr uint16_t PORT_SULA = 0xFFF8, PORT_OPHA = 0xFFFC, PORT_OPCN = 0xFFFE;
}  // namespace scu

// The rates of the SCU baud codes 0..15; 0 for any other code.
uint32_t scu_rate_for_code(uint8_t code);

class V40Scu : public TimedDevice {
public:
    // The unit follows virtual time on `clock` (its line and shift register are
    // looked at when a register is accessed or a byte is due, not on every cycle).
    V40Scu(Pic8259& pic, const Clock& clock) : pic_(pic), clock_(clock) {}
    std::string name() const override { return "v40scu"; }
    std::vector<PortRange> ports() const override;
    bool io_read(uint16_t port, uint8_t& v) override;
    bool io_write(uint16_t port, uint8_t v) override;
    void reset() override;
    void save(State& s) const override;
    void load(const State& s) override;
    void advance(uint64_t now_ns) override;
    uint64_t steady_until(uint16_t port) const override;

    // The far end of the line; none leaves the line idle.
    void connect(std::shared_ptr<LineEnd> end);
    LineEnd* line_end() const { return end_.get(); }
    // Called once when a program has read the status `polls` times with nothing on the line.
    void on_unconnected_polls(uint64_t polls, std::function<void()> f) { lonely_ = {0, polls, std::move(f)}; }

    // The bit rate in force. For now it follows the firmware's SCU baud code;
    // timer counter 1 will drive it when that is modelled.
    std::function<uint32_t()> rate_source;
    uint32_t baud() const;
    int bits_per_char() const;  // start, data, parity and stop bits from the mode

    // The firmware's serial console: a byte sent after whatever is going out.
    void console_out(uint8_t c);

    uint16_t base() const { return uint16_t(opha_ << 8 | sula_); }
    uint8_t status() const;
    uint8_t mode() const { return mode_; }
    uint8_t command() const { return command_; }
    uint8_t mask() const { return mask_; }
    uint8_t opcn() const { return opcn_; }

private:
    UnconnectedPolls lonely_;
    void send(uint8_t byte, uint64_t now_ns);
    void receive(const SerialByte& b);
    void raise_if_due();
    void tell_rate();
    void catch_up();
    void schedule();
    bool interrupt_routed() const { return !(mask_ & scu::MASK_RX) && (opcn_ & scu::OPCN_SCU_IRQ); }

    Pic8259& pic_;
    const Clock& clock_;
    std::shared_ptr<LineEnd> end_;
    uint32_t told_baud_ = 0;  // the rate the line end was last given
    uint8_t opha_ = scu::DEFAULT_OPHA, sula_ = scu::DEFAULT_SULA, opcn_ = 0;
    uint8_t mode_ = 0x4E, command_ = 0, mask_ = scu::MASK_RX | scu::MASK_TX;
    uint8_t rx_byte_ = 0;
    bool rx_ready_ = false;
    uint8_t errors_ = 0;                  // PARITY, OVERRUN, FRAMING, BREAK until an error reset
    ShiftRegister tx_;                    // the byte going out and those behind it
    uint64_t now_ns_ = 0;
};

}  // namespace platform
