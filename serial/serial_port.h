// Serial port access: the register sequences of an 8250-compatible UART and of
// the V40's serial control unit (SCU) with its rate from timer/counter unit
// counter 1; the hexadecimal port parser, the tone generator and the delays.
// Everything is polled: a wait is a count of status-register reads.
#pragma once

#include <cstdint>
#include <string>

#include "firmware/fw.h"  // card_signature()

// UART register offsets.
namespace uart_reg {
//@{
// The receive and transmit buffers, the divisor latch, the interrupt enable and identification,
// the line and modem control and status registers.
constexpr uint16_t RBR = 0, THR = 0, DLL = 0, IER = 1, DLM = 1, IIR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6;
//@}
}

// The divisor of a rate at the UART's 1.8432 MHz clock, rounded to the nearest.
uint16_t uart_divisor(int32_t rate);
// Writes a divisor into the UART's divisor latch.
void uart_set_divisor(uint16_t base, uint16_t divisor);
// Sets the UART at `base` to a rate.
void uart_set_rate(uint16_t base, int32_t rate);
// Makes the UART ready for polled use: OUT2 off, 8 data bits, no parity, one stop bit,
// interrupts off, DTR and RTS on, the receiver emptied.
void uart_open(uint16_t base);
// Sends a byte once the transmitter is ready.
void uart_send_byte(uint16_t base, uint8_t byte);
// Nonzero (the limit left) when a byte was read into `byte`.
uint32_t uart_poll_byte(uint16_t base, uint32_t limit, uint8_t& byte);
// Sets or clears the OUT2 line of the modem control register.
void uart_out2(uint16_t base, bool on);

// The SCU's rates, in the order of the firmware's baud codes and ROM divisors.
extern const int32_t scu_rate_table[16];
constexpr uint32_t SCU_DIVISOR_TABLE = 0xFF1E;  // at F000:FF1E, one word per rate
// The port of timer/counter unit counter 1, the SCU's rate clock.
constexpr uint16_t TCU_COUNTER1 = 0x41;

// Sets the SCU's rate; false for a rate it does not have.
bool scu_set_rate(int32_t rate);
// Finds the V40's serial unit and sets it up at 9600 baud; false when that rate is not in
// the card's table.
bool scu_open();
uint16_t scu_base();  // as scu_open found it
// Sends a byte on the SCU once it can take it.
void scu_send_byte(uint8_t byte);
// Nonzero (the limit left) when a byte was read into `byte`.
uint32_t scu_poll_byte(uint32_t limit, uint8_t& byte);
// The 16-bit form: the reads still left (at least 1) when a byte came, else 0.
uint16_t scu_poll_byte16(uint16_t limit, uint8_t& byte);

// Waits for a received byte or a key, with no limit. A waiting key wins and
// is left in the keyboard buffer; the byte, if any, stays in the receiver.
struct byte_or_key {
    bool key;  // a key is waiting
    uint8_t byte;  // the byte that came, when no key did
};
byte_or_key scu_wait_byte_or_key();  // the wait above

// Hexadecimal text without sign, prefix or suffix; either case. A longer
// number keeps its low 16 or 32 bits; an empty text is 0.
bool hex_value(const std::string& text, uint16_t& value);
// The same for a 32-bit value.
bool hex_value(const std::string& text, uint32_t& value);

// The speaker gate of the tone routine.
enum class speaker_gate { PORT_61, QB20_PORT_50 };

// Busy wait of (length + 1) x 1920 reads of port 0x40.
void delay(uint16_t length);
// A tone of 1193182 / divisor Hz for delay(length).
void tone(uint16_t divisor, uint16_t length, speaker_gate gate = speaker_gate::PORT_61);
// A wait of some milliseconds, measured on timer counter 0.
void ms_delay(uint16_t ms);
