/*
 * Drives the text screen and keyboard through BIOS interrupts; clearing ends in bios_gotoxy, and
 * text goes out one character at a time through teletype.
 */
#include "firmware/bios.h"

#include "platform/platform.h"

namespace {

void teletype(char c) {
    platform::Regs r;
    r.set_ah(0x0E);
    r.set_al(uint8_t(c));
    r.bx = 0x0007;
    platform::int86x(0x10, r);
}

}  // namespace

void bios_clear_screen() {
    platform::Regs r;
    r.ax = 0x0600;  // scroll up, 0 lines: clear the window
    r.bx = 0x0700;  // blanks in grey on black
    r.cx = 0x0000;
    r.dx = 0x184F;  // to row 24, column 79
    platform::int86x(0x10, r);
    bios_gotoxy(1, 1);
}

void bios_gotoxy(int column, int row) {
    platform::Regs r;
    r.set_ah(0x02);
    r.set_bh(0);
    r.set_dh(uint8_t(row - 1));
    r.set_dl(uint8_t(column - 1));
    platform::int86x(0x10, r);
}

void bios_write(std::string_view text) {
    for (char c : text) {
        // A line feed alone keeps the column, so the carriage return goes first.
        if (c == '\n') teletype('\r');
        teletype(c);
    }
}

bool bios_key_waiting() {
    platform::Regs r;
    r.set_ah(0x01);
    platform::int86x(0x16, r);
    return !r.zf();
}

uint16_t bios_read_key() {
    platform::Regs r;
    // Waits when no key is queued and removes the key it returns, which function 1 leaves queued.
    r.set_ah(0x00);
    platform::int86x(0x16, r);
    return r.ax;
}
