// level1demo: draw a sentence one character at a time with the level-1
// character service, each word on its own text line, sloping downwards.
#include "firmware/fw.h"
#include "platform/dos.h"

namespace {

const char TEXT[] = "Gort! Klaatu borada nicto.";

void draw_char(uint16_t x, uint16_t y, uint8_t c) {
    fw_block b(fw::graphics::DRAW_CHAR);
    b.setw(2, x), b.setw(4, y);
    b.setw(6, c);
    b.set(8, 0), b.set(9, 0);
    fw_graphics_call(b.ptr());
}

}  // namespace

int level1demo_main(const platform::Args&) {
    uint16_t level = lcd_console_open();
    if (level < 1) {
        dos::err("\n\aGraphics code doesn't doesn't support level 1 functions.\n");
        dos::exit(1);
    }
    fw_block font(fw::graphics::GRAPHICS_FONT);
    fw_graphics_call(font.ptr());
    uint8_t w = font.get(2), h = font.get(3);

    uint16_t x = 0, y = 0, lines = 0;
    for (const char* p = TEXT; *p; p++) {
        if (*p == ' ') {
            lines++;
            x = 0;
            y = uint16_t(h * lines);
            continue;
        }
        draw_char(x, y, uint8_t(*p));
        x = uint16_t(x + w);
        y = uint16_t(y + 2);
    }
    return 0;
}
