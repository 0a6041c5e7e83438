// patterndemo: set a fill pattern, fill the text window with it, and move
// the text window to 115 x 50 pixels at (5, 6).
#include "firmware/fw.h"
#include "platform/dos.h"

namespace {

const uint8_t PATTERN[8] = {0xEF, 0xDF, 0xBF, 0x7F, 0xBE, 0xDD, 0xEB, 0xF7};

}  // namespace

int patterndemo_main(const platform::Args&) {
    lcd_console_open();

    platform::FarPtr pattern = platform::static_alloc(sizeof PATTERN);
    platform::write_mem(pattern, PATTERN, sizeof PATTERN);
    {
        fw_block set(fw::graphics::SET_PATTERN);
        set.setp(2, pattern);
        if (fw_graphics_call(set.ptr()) != 0) error_exit_routed_back("\n\aUnable to set display pattern.\n");
    }

    fw_block tty(fw::graphics::GET_WINDOW);
    if (fw_graphics_call(tty.ptr()) != 0) error_exit_routed_back("\n\aCan't get current TTY information.\n");
    uint16_t x = tty.getw(2), y = tty.getw(4), w = tty.getw(6), h = tty.getw(8);

    {
        fw_block fill(fw::graphics::FILL);
        fill.setw(2, x), fill.setw(4, y);
        fill.setw(6, uint16_t(x + w - 1)), fill.setw(8, uint16_t(y + h - 1));
        fw_graphics_call(fill.ptr());
    }

    tty.set(0, fw::graphics::SET_WINDOW.code);  // the same block, back
    tty.setw(2, 5), tty.setw(4, 6), tty.setw(6, 115), tty.setw(8, 50);
    if (fw_graphics_call(tty.ptr()) != 0) error_exit_routed_back("\n\aCan't set new TTY information.\n");
    return 0;
}
