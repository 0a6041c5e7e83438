// tinyterm: a small terminal on a PC's UART. Bytes from the line come in
// through the UART's receive interrupt into a ring and go to the screen; keys
// go to the line. Given texts after the rate, it sends them as one command
// line ended by a carriage return, shows what comes back and ends.
//   TINYTERM [PORT] [BAUD] [P1] [P2] ... [Pn]
// PORT is COM1 to COM4 or a hexadecimal base; either may end in :IRQ (decimal
// 3 to 15), which a base other than the four COM bases must have
// (docs/tinyterm.md).
#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "cmdline/number.h"
#include "platform/dos.h"
#include "rx_ring.h"
#include "serial/serial_port.h"

using platform::inp;
using platform::outp;

namespace {

constexpr uint16_t PIC1_COMMAND = 0x20, PIC1_MASK = 0x21, PIC2_COMMAND = 0xA0, PIC2_MASK = 0xA1;
constexpr uint8_t PIC_EOI = 0x20, CASCADE_BIT = 0x04;
constexpr uint8_t CTRL_BREAK_VECTOR = 0x1B, CTRL_C_VECTOR = 0x23;
constexpr uint8_t IER_RECEIVE_AND_LINE_STATUS = 5;
constexpr uint8_t IIR_RECEIVED_DATA = 4;
constexpr uint8_t KEY_F9 = 0x43, KEY_F10 = 0x44;
constexpr uint8_t BS = 8, CR = 13, SPACE = 32;

struct line_settings {
    uint16_t base = 0x3F8;
    uint8_t irq = 4;
    int32_t rate = 9600;
    std::vector<std::string> texts;  // send mode when there are any
};

// What the handlers and the main loop share.
line_settings line;
rx_ring ring;
platform::FarPtr saved_irq_vector, saved_break_vector, saved_ctrl_c_vector;

[[noreturn]] void usage() {
    cmdline::usage(2,
                   "\nUsage: TinyTerm [PORT] [BAUD] [P1] [P2] ... [Pn]\n\n"
                   "       PORT is COM1, COM2, COM3, or COM4\n"
                   "       or a valid hex port address\n\n"
                   "       BAUD is baud rate between 300 and 115200\n\n"
                   "       If parameters P1 through Pn are supplied,\n"
                   "       they will be sent followed by a carriage return.\n"
                   "       TinyTerm then exits\n");
}

[[noreturn]] void fail(const char* message) { cmdline::fail(2, dos::format("\n%s\a\n", message), cmdline::to::OUT); }

std::string upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// A whole decimal number from lo to hi.
bool decimal_in(const std::string& text, int32_t lo, int32_t hi, int32_t& value) {
    auto v = parse_number(text, {past_max::REFUSE, uint64_t(hi)});
    if (!v || *v < uint64_t(lo)) return false;
    value = int32_t(*v);
    return true;
}

// The IRQ of the four COM bases; 0 for any other.
uint8_t com_irq(uint16_t base) {
    switch (base) {
    case 0x3F8: case 0x3E8: return 4;
    case 0x2F8: case 0x2E8: return 3;
    default: return 0;
    }
}

void read_port(const std::string& param) {
    std::string port = param, irq_text;
    auto colon = param.rfind(':');
    bool irq_given = colon != std::string::npos && colon + 1 < param.size();
    if (irq_given) {
        port = param.substr(0, colon);
        irq_text = param.substr(colon + 1);
    }
    uint32_t value;
    if (hex_value(port, value)) {
        if (value < 0x100 || value > 0x3F8) fail("Out of range COM port address!");
        if (value % 8 != 0) fail("Illegal COM port address!");
        line.base = uint16_t(value);
    } else {
        static const char* const names[] = {"COM1", "COM2", "COM3", "COM4"};
        static const uint16_t bases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
        int found = -1;
        for (int i = 0; i < 4; i++)
            if (upper(port) == names[i]) found = i;
        if (found < 0) fail("Undecipherable COM port");
        line.base = bases[found];
    }
    line.irq = com_irq(line.base);
    if (irq_given) {
        int32_t irq;
        if (!decimal_in(irq_text, 3, 15, irq)) fail("Bad IRQ parameter!");
        line.irq = uint8_t(irq);
    }
    if (line.irq == 0) fail("Give the IRQ with that port address, as in 2A0:5!");
}

void read_command_line(const platform::Args& args) {
    line = line_settings{};
    if (args.empty()) return;
    std::string first = upper(args[0]);
    if (first == "H" || first == "-H" || first == "?" || first == "-?") usage();
    read_port(args[0]);
    if (args.size() >= 2 && !decimal_in(args[1], 300, 115200, line.rate)) fail("Bad baud rate parameter!");
    for (size_t i = 2; i < args.size(); i++) line.texts.push_back(args[i]);
}

uint8_t irq_vector() { return line.irq < 8 ? uint8_t(8 + line.irq) : uint8_t(0x70 + line.irq - 8); }

// Sets or clears the IRQ's bit at its controller (read-modify-write); the
// caller has interrupts disabled.
void set_irq_masked(bool masked) {
    uint16_t port = line.irq < 8 ? PIC1_MASK : PIC2_MASK;
    uint8_t bit = uint8_t(1 << (line.irq & 7));
    uint8_t mask = inp(port);
    outp(port, masked ? uint8_t(mask | bit) : uint8_t(mask & ~bit));
}

void screen_char(uint8_t c) {
    platform::Regs r;
    r.set_ah(0x0E);  // video: teletype output
    r.set_al(c);
    platform::int86x(0x10, r);
}

void show_one_byte() {
    if (!ring.empty()) screen_char(ring.take());
}

void two_tones() {
    tone(500, 3);
    tone(700, 6);
}

void receive_handler() {
    uint8_t iir = inp(line.base + uart_reg::IIR);
    if ((iir & 7) == IIR_RECEIVED_DATA) ring.put(inp(line.base + uart_reg::RBR));
    else inp(line.base + uart_reg::LSR);  // clears a line-status condition
    // Off and on again: a condition still pending raises a new interrupt.
    outp(line.base + uart_reg::IER, 0);
    outp(line.base + uart_reg::IER, IER_RECEIVE_AND_LINE_STATUS);
    if (line.irq >= 8) outp(PIC2_COMMAND, PIC_EOI);
    outp(PIC1_COMMAND, PIC_EOI);
}

void ctrl_break_handler() {
    platform::disable();
    two_tones();
}

void set_up() {
    platform::disable();
    set_irq_masked(true);
    platform::enable();

    saved_irq_vector = platform::getvect(irq_vector());
    platform::setvect(irq_vector(), receive_handler);
    saved_break_vector = platform::getvect(CTRL_BREAK_VECTOR);
    platform::setvect(CTRL_BREAK_VECTOR, ctrl_break_handler);
    // A Ctrl-C that DOS finds while it writes the screen texts must not end the
    // program with its handlers still on the vectors: DOS is told to go on.
    saved_ctrl_c_vector = platform::getvect(CTRL_C_VECTOR);
    platform::setvect(CTRL_C_VECTOR, [] {});

    uart_open(line.base);
    uart_set_rate(line.base, line.rate);
    uart_out2(line.base, true);
    outp(line.base + uart_reg::IER, IER_RECEIVE_AND_LINE_STATUS);
    for (int i = 0; i < 16; i++) {  // whatever is pending goes
        inp(line.base + uart_reg::RBR);
        inp(line.base + uart_reg::LSR);
        inp(line.base + uart_reg::IIR);
        inp(line.base + uart_reg::MSR);
    }
    uart_out2(line.base, true);

    platform::disable();
    if (line.irq >= 8) outp(PIC1_MASK, uint8_t(inp(PIC1_MASK) & ~CASCADE_BIT));
    set_irq_masked(false);
    platform::enable();
}

void shut_down() {
    platform::disable();
    set_irq_masked(true);
    platform::setvect(irq_vector(), saved_irq_vector);
    platform::setvect(CTRL_BREAK_VECTOR, saved_break_vector);
    platform::setvect(CTRL_C_VECTOR, saved_ctrl_c_vector);
    uart_open(line.base);
    platform::enable();
}

void interactive_mode() {
    dos::out("\nTinyTerm Communication program\nType F9 to exit, F10 to send CR then exit\n\n");
    for (bool done = false; !done;) {
        platform::Regs r;
        r.set_ah(0x01);  // keyboard: is a key waiting?
        platform::int86x(0x16, r);
        if (!r.zf()) {
            r.set_ah(0x00);  // read it
            platform::int86x(0x16, r);
            if (r.al() != 0) {
                uart_send_byte(line.base, r.al());
            } else if (r.ah() == KEY_F9) {
                done = true;
            } else if (r.ah() == KEY_F10) {
                uart_send_byte(line.base, CR);
                done = true;
            } else {
                two_tones();
            }
        }
        show_one_byte();
    }
}

void send_mode() {
    dos::out("\nTinyTerm Communication program\nSending command line parameters...\n\n");
    for (int i = 0; i < 3; i++) {
        uart_send_byte(line.base, BS);
        ms_delay(20);
    }
    uart_send_byte(line.base, CR);
    ms_delay(300);
    ring.clear();
    uint8_t count = 0;
    for (const auto& text : line.texts) {
        for (char c : text) {
            count++;
            uart_send_byte(line.base, uint8_t(c));
            if (ring.empty()) ms_delay(100);
            if (count > 3) show_one_byte();
        }
        uart_send_byte(line.base, SPACE);
    }
    uart_send_byte(line.base, CR);
    ms_delay(500);
    while (!ring.empty()) show_one_byte();
    for (uint8_t c : {CR, uint8_t('\n'), CR, uint8_t('\n')}) screen_char(c);
}

}  // namespace

int tinyterm_main(const platform::Args& args) {
    read_command_line(args);
    ring.create();
    set_up();
    if (line.texts.empty()) interactive_mode();
    else send_mode();
    shut_down();
    return 0;
}
