// sioecho: take over the V40's serial unit, queue what arrives with its
// error state from a receive interrupt handler, show it and echo it back.
#include "firmware/fw.h"
#include "platform/dos.h"
#include "serial/sio_fifo.h"

using platform::inp;
using platform::outp;

namespace {

constexpr uint16_t ELEMENTS = 400;
constexpr uint8_t BAUD_9600 = 11;
constexpr uint8_t SCU_VECTOR = 9;  // IRQ 1, the keyboard's line

constexpr uint8_t ST_TX_READY = 0x01, ST_RX_READY = 0x02, ST_PARITY = 0x08, ST_OVERRUN = 0x10, ST_FRAMING = 0x20,
                  ST_BREAK = 0x40,
                  ST_ERRORS = ST_PARITY | ST_OVERRUN | ST_FRAMING | ST_BREAK;
constexpr uint8_t SCU_COMMAND = 0x35;  // transmitter and receiver on, error flags reset, RTS on
constexpr uint8_t SCU_MODE = 0x4E;     // asynchronous, clock x 16, 8 data bits, no parity, 1 stop bit
constexpr uint8_t MASK_BOTH = 3, MASK_TX_ONLY = 2;

sio::sio_fifo fifo;
uint16_t scu_base;

// Console I/O selection (system function 2); a mode of 3 or more is refused without a call.
int set_console(uint8_t mode, uint8_t arg) {
    if (mode >= 3) return -1;
    return fw_system_set(fw::system::SET_CONSOLE, mode, arg);
}

// The firmware's SCU baud code (system function 5); a code of 16 or more is refused without a call.
int set_scu_baud(uint8_t code) {
    if (code >= 16) return -1;
    return fw_system_set(fw::system::SET_SCU_BAUD, code);
}

uint8_t condition(uint8_t status) {
    if (!(status & ST_ERRORS)) return sio::OK;
    if (status & ST_BREAK) return sio::BREAK;
    if (status & ST_FRAMING) return sio::FRAMING;
    if (status & ST_OVERRUN) return sio::SCU_OVERRUN;
    return sio::PARITY;
}

void receive_handler() {
    platform::disable();
    uint8_t status = inp(scu_base + 1);
    if (status & ST_RX_READY) {
        uint8_t c = inp(scu_base);
        uint8_t code = condition(status);
        if (code != sio::OK) outp(scu_base + 1, SCU_COMMAND);
        fifo.put(uint16_t(c << 8 | code));
    } else {
        outp(scu_base + 3, MASK_TX_ONLY);
    }
    outp(0x20, 0x20);
}

int sioinit(uint16_t elements, uint8_t baud_code) {
    if (set_console(fw::system::INPUT_LCD, 0) != 0) return 1;
    if (set_scu_baud(baud_code) != 0) {
        set_console(fw::system::INPUT_KEYBOARD, 0);
        return 2;
    }
    if (!fifo.create(elements)) {
        set_console(fw::system::INPUT_KEYBOARD, 0);
        return 3;
    }

    platform::disable();
    scu_base = uint16_t(inp(0xFFFC) << 8 | inp(0xFFF8));
    outp(scu_base + 3, MASK_BOTH);
    outp(0xFFFE, 7);
    outp(0x21, uint8_t(inp(0x21) | 0x02));
    platform::setvect(SCU_VECTOR, receive_handler);

    platform::disable();
    for (int i = 0; i < 3; i++) inp(scu_base);
    outp(0x21, uint8_t(inp(0x21) & ~0x02));
    outp(scu_base + 2, SCU_MODE);
    outp(scu_base + 1, SCU_COMMAND);
    outp(scu_base + 3, MASK_TX_ONLY);
    platform::enable();
    return 0;
}

void send_back(uint8_t c) {
    while (!(inp(scu_base + 1) & ST_TX_READY)) {
    }
    outp(scu_base, c);
}

void show(uint16_t element) {
    uint8_t c = uint8_t(element >> 8);
    switch (element & 0xFF) {
    case sio::OK:
        dos::putch(char(c));
        send_back(c);
        if (c == '\r') {
            dos::putch('\n');
            send_back('\n');
        }
        break;
    case sio::BREAK: dos::out("\a<BREAK>"); break;
    case sio::FRAMING: dos::out("\a<FRAME>"); break;
    case sio::SCU_OVERRUN: dos::out("\a<SCUOVERRUN>"); break;
    case sio::FIFO_OVERRUN: dos::out("\a<FIFOOVERRUN>"); break;
    case sio::PARITY: dos::out("\a<PARITY>"); break;
    default: dos::out("\n<BUG>"); break;
    }
}

}  // namespace

int sioecho_main(const platform::Args&) {
    switch (sioinit(ELEMENTS, BAUD_9600)) {
    case 0:
        dos::out("\nSCU demo successfully installed.\n\nCharacters received via the SCU serial port\n"
                 "will be displayed following this message.\n\nThe system must be reset to quit.\n");
        break;
    case 1: dos::out("\n\aCan't disable keyboard.\n"); return 1;
    case 2: dos::out("\n\aCan't set SCU baud rate.\n"); return 1;
    case 3: dos::out("\n\aFifo has too many elements.\n"); return 1;
    default: dos::out("\n\aBug detected in sioinit()!\n"); return 1;
    }
    for (;;) show(fifo.take());
}
