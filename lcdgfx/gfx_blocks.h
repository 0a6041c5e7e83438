// Inside the library: the parameter blocks of the graphics and system
// groups, built on the caller's stack as the firmware reads them.
#pragma once

#include "firmware/fw.h"
#include "lcdgfx/lcdgfx.h"

namespace gfx_block {

// Graphics functions (int 10h, AH = 81h) and system functions (int 1Ah, AH = 87h) the library uses.
namespace fn {
constexpr uint8_t QUERY = 0x00, SCREEN_SIZE = 0x01, INVERTED = 0x04, CURSOR = 0x05, SET_PATTERN = 0x09,
                  FILL_CURRENT = 0x0A, LINE = 0x0C, BITBLT = 0x0D, BUILTIN_FONT = 0x12, SET_TTY_FONT = 0x13,
                  SET_TTY_WINDOW = 0x15, GET_TTY_FONT = 0x16, GET_GFX_FONT = 0x17, SET_GFX_FONT = 0x18,
                  CHAR = 0x19, IMAGE_SIZE = 0x1A, SAVE_IMAGE = 0x1B, RESTORE_IMAGE = 0x1C, FILL = 0x20,
                  GET_TTY_STATE = 0x21, SET_TTY_STATE = 0x22;
constexpr uint8_t GET_CONSOLE = 0x01, SET_CONSOLE = 0x02, GET_ROUTE = 0x03, SET_ROUTE = 0x04;
}  // namespace fn

inline void put_rect(fw_block& b, uint16_t at, const TRect& r) {
    b.setw(at, uint16_t(r.x1)), b.setw(at + 2, uint16_t(r.y1));
    b.setw(at + 4, uint16_t(r.x2)), b.setw(at + 6, uint16_t(r.y2));
}

inline void put_font(fw_block& b, uint16_t at, const TFontDesc& f) {
    b.set(at, f.CellW), b.set(at + 1, f.CellH), b.set(at + 2, f.RowBytes), b.set(at + 3, f.GlyphBytes);
    b.setw(at + 4, f.Glyphs);
    b.setp(at + 6, f.Bits);
}

inline TFontDesc get_font(const fw_block& b, uint16_t at) {
    TFontDesc f;
    f.CellW = b.get(at), f.CellH = b.get(at + 1), f.RowBytes = b.get(at + 2), f.GlyphBytes = b.get(at + 3);
    f.Glyphs = b.getw(at + 4);
    f.Bits = {b.getw(at + 8), b.getw(at + 6)};
    return f;
}

}  // namespace gfx_block
