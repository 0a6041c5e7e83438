#include "serial/serial_port.h"

#include "cmdline/number.h"
#include "platform/platform.h"

using platform::inp;
using platform::outp;

namespace {

constexpr double UART_CLOCK = 1843200.0;
constexpr uint8_t LSR_DATA_READY = 0x01, LSR_THR_EMPTY = 0x20;
constexpr uint8_t MCR_OUT2 = 0x08;
constexpr uint8_t SCU_TX_READY = 0x01, SCU_RX_READY = 0x02;
constexpr uint8_t SCU_COMMAND = 0x35, SCU_MODE = 0xCE, SCU_MASK = 3;
constexpr uint16_t V40_OPHA = 0xFFFC, V40_SULA = 0xFFF8;  // on-chip peripheral high, serial unit low
constexpr uint16_t TIMER0 = 0x40, TIMER2 = 0x42, TIMER_CONTROL = 0x43;
constexpr uint16_t PC_SPEAKER = 0x61, QB20_SPEAKER = 0x50;

uint16_t scu = 0;  // the SCU's base, as scu_open found it

}  // namespace

const int32_t scu_rate_table[16] = {110,  150,  300,  600,  1200,  1800,  2000,  2400,
                                    3600, 4800, 7200, 9600, 19200, 38400, 57600, 115200};

uint16_t uart_divisor(int32_t rate) { return uint16_t(UART_CLOCK / rate / 16 + 0.5); }

void uart_set_divisor(uint16_t base, uint16_t divisor) {
    uint8_t lcr = inp(base + uart_reg::LCR);
    outp(base + uart_reg::LCR, lcr | 0x80);
    outp(base + uart_reg::DLL, divisor & 0xFF);
    outp(base + uart_reg::DLM, divisor >> 8);
    outp(base + uart_reg::LCR, lcr & 0x7F);
}

void uart_set_rate(uint16_t base, int32_t rate) { uart_set_divisor(base, uart_divisor(rate)); }

void uart_open(uint16_t base) {
    uart_out2(base, false);
    outp(base + uart_reg::LCR, 3);  // 8 data bits, no parity, 1 stop bit
    outp(base + uart_reg::IER, 0);
    outp(base + uart_reg::MCR, 3);  // DTR and RTS
    for (int i = 0; i < 18; i++) inp(base + uart_reg::RBR);
}

void uart_send_byte(uint16_t base, uint8_t byte) {
    while (!(inp(base + uart_reg::LSR) & LSR_THR_EMPTY)) {
    }
    outp(base + uart_reg::THR, byte);
}

uint32_t uart_poll_byte(uint16_t base, uint32_t limit, uint8_t& byte) {
    while (!(inp(base + uart_reg::LSR) & LSR_DATA_READY) && limit != 0) limit--;
    if (limit != 0) byte = inp(base + uart_reg::RBR);
    return limit;
}

void uart_out2(uint16_t base, bool on) {
    uint8_t mcr = inp(base + uart_reg::MCR);
    outp(base + uart_reg::MCR, on ? mcr | MCR_OUT2 : mcr & ~MCR_OUT2);
}

bool scu_set_rate(int32_t rate) {
    bool found = false;
    uint16_t divisor = 0;
    for (int i = 0; i < 16; i++)  // the whole table, as the firmware's own scan does
        if (scu_rate_table[i] == rate) {
            divisor = platform::peekw(platform::MK_FP(0xF000, uint16_t(SCU_DIVISOR_TABLE + 2 * i)));
            found = true;
        }
    if (!found) return false;
    outp(TCU_COUNTER1, divisor & 0xFF);
    outp(TCU_COUNTER1, divisor >> 8);
    return true;
}

bool scu_open() {
    scu = uint16_t(inp(V40_OPHA) << 8 | (inp(V40_SULA) & 0xFC));
    bool ok = scu_set_rate(9600);
    outp(scu + 1, SCU_COMMAND);
    outp(scu + 2, SCU_MODE);
    outp(scu + 3, SCU_MASK);
    inp(scu);
    inp(scu);
    return ok;
}

uint16_t scu_base() { return scu; }

void scu_send_byte(uint8_t byte) {
    while (!(inp(scu + 1) & SCU_TX_READY)) {
    }
    outp(scu, byte);
}

uint32_t scu_poll_byte(uint32_t limit, uint8_t& byte) {
    while (!(inp(scu + 1) & SCU_RX_READY) && limit != 0) limit--;
    if (limit != 0) byte = inp(scu);
    return limit;
}

uint16_t scu_poll_byte16(uint16_t limit, uint8_t& byte) {
    for (; limit != 0; limit--)
        if (inp(scu + 1) & SCU_RX_READY) {
            byte = inp(scu);
            return limit;
        }
    return 0;
}

byte_or_key scu_wait_byte_or_key() {
    auto key_waiting = []() {
        platform::Regs r;
        r.set_ah(0x01);  // keyboard: is a key waiting? (it stays in the buffer)
        platform::int86x(0x16, r);
        return !r.zf();
    };
    for (;;) {
        bool byte = inp(scu + 1) & SCU_RX_READY;
        if (key_waiting()) return {true, 0};  // a key wins; the byte stays in the receiver
        if (byte) return {false, inp(scu)};
    }
}

namespace {

// Kept to the width of T, as a DOS word or double word keeps it; no digits at all is 0.
template <class T>
bool hex_digits(const std::string& text, T& value) {
    auto v = text.empty() ? std::optional<uint64_t>(0)
                          : parse_number(text, {.rule = past_max::WRAP, .max = T(~T(0)), .base = 16});
    if (v) value = T(*v);
    return v.has_value();
}

}  // namespace

bool hex_value(const std::string& text, uint16_t& value) { return hex_digits(text, value); }
bool hex_value(const std::string& text, uint32_t& value) { return hex_digits(text, value); }

void delay(uint16_t length) {
    uint32_t reads = (uint32_t(length) + 1) * 6 * 64 * 5;
    for (uint32_t i = 0; i < reads; i++) inp(TIMER0);
}

void tone(uint16_t divisor, uint16_t length, speaker_gate gate) {
    outp(TIMER_CONTROL, 0xB6);  // counter 2, low then high byte, square wave, binary
    outp(TIMER2, divisor & 0xFF);
    outp(TIMER2, divisor >> 8);
    uint16_t port = gate == speaker_gate::QB20_PORT_50 ? QB20_SPEAKER : PC_SPEAKER;
    uint8_t on_bits = gate == speaker_gate::QB20_PORT_50 ? 0x80 : 0x03;
    outp(port, inp(port) | on_bits);
    delay(length);
    outp(port, inp(port) & ~on_bits);
}

void ms_delay(uint16_t ms) {
    // Counter 0 counts down at 1193182 Hz; its latched count is read low byte
    // first. The read count also bounds the wait should the counter stand still.
    const uint32_t wanted = uint32_t(ms) * 1193182u / 1000u;
    auto latch = []() {
        outp(TIMER_CONTROL, 0x00);
        uint8_t lo = inp(TIMER0);
        return uint16_t(lo | inp(TIMER0) << 8);
    };
    uint16_t before = latch();
    uint32_t elapsed = 0;
    for (uint32_t reads = 0; elapsed < wanted && reads < uint32_t(ms) * 2000u + 2; reads++) {
        uint16_t now = latch();
        elapsed += uint16_t(before - now);
        before = now;
    }
}
