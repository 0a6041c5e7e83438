// gfxdemo: fifty random lines, every twelfth one blinking, all drawn so
// that drawing them again would take them away.
#include "firmware/fw.h"
#include "platform/dos.h"

namespace {

// The C library's generator as a DOS compiler has it, unseeded: values 0..32767.
uint32_t rand_state = 1;
int c_rand() {
    rand_state = rand_state * 1103515245u + 12345u;
    return int((rand_state >> 16) & 0x7FFF);
}

int16_t scaled(int r, int32_t range) { return int16_t(int32_t(r) * range / 32768); }

}  // namespace

int gfxdemo_main(const platform::Args&) {
    lcd_console_open();
    rand_state = 1;
    fw_block line(fw::graphics::LINE);
    line.set(10, 1);  // style
    line.set(11, 0), line.set(12, 0);
    line.set(14, 0);  // plane mask
    for (int counter = 50; counter >= 1; counter--) {
        int x1 = c_rand(), y1 = c_rand(), x2 = c_rand(), y2 = c_rand();
        line.setw(2, uint16_t(scaled(x1, 128)));
        line.setw(4, uint16_t(scaled(y1, 64)));
        line.setw(6, uint16_t(scaled(x2, 128)));
        line.setw(8, uint16_t(scaled(y2, 64)));
        line.set(13, counter % 12 == 0 ? 0x86 : 0x06);
        line.set(0, fw::graphics::LINE.code);
        fw_graphics_call(line.ptr());
    }
    return 0;
}
