// scanview: name each key read through the keyboard BIOS, with its key code,
// until the same key code has come five times in a row.
#include "firmware/bios.h"
#include "key_names.h"
#include "platform/dos.h"

namespace {

// The name centred in a field of about 15 columns, over the previous one.
void show_key(uint16_t code) {
    std::string name = key_name(code);
    int pad = 7 - int(name.size() / 2);
    if (pad < 1) pad = 0;
    bios_gotoxy(1, 6);
    bios_write(std::string(pad, ' ') + name + std::string(pad, ' '));
    bios_gotoxy(1, 7);
    bios_write(dos::format("Scancode = %04X\n", code));
}

}  // namespace

int scanview_main(const platform::Args&) {
    bios_clear_screen();
    bios_write("SCANVIEW...\n");
    bios_write("Shows key names...\n");
    bios_write("To quit:\n");
    int count = 5;
    bios_write(dos::format("Press a key %d times.\n", count));
    uint16_t previous = 0, last = 0;
    while (count > 1) {
        while (!bios_key_waiting()) {
        }
        previous = last;
        last = bios_read_key();
        count = last == previous ? count - 1 : 5;
        show_key(last);
    }
    return 0;
}
