// Inside the library: the fields of the graphics group's parameter blocks,
// built on the caller's stack as the firmware reads them.
#pragma once

#include "firmware/fw.h"
#include "lcdgfx/lcdgfx.h"

namespace gfx_block {

// Writes a rectangle into a block at `at`, four words.
inline void put_rect(fw_block& b, uint16_t at, const TRect& r) {
    b.setw(at, uint16_t(r.x1)), b.setw(at + 2, uint16_t(r.y1));
    b.setw(at + 4, uint16_t(r.x2)), b.setw(at + 6, uint16_t(r.y2));
}

// Writes a font descriptor into a block at `at`, as the firmware's 10 bytes.
inline void put_font(fw_block& b, uint16_t at, const TFontDesc& f) {
    b.set(at, f.CellW), b.set(at + 1, f.CellH), b.set(at + 2, f.RowBytes), b.set(at + 3, f.GlyphBytes);
    b.setw(at + 4, f.Glyphs);
    b.setp(at + 6, f.Bits);
}

// The font descriptor in a block at `at`.
inline TFontDesc get_font(const fw_block& b, uint16_t at) {
    TFontDesc f;
    f.CellW = b.get(at), f.CellH = b.get(at + 1), f.RowBytes = b.get(at + 2), f.GlyphBytes = b.get(at + 3);
    f.Glyphs = b.getw(at + 4);
    f.Bits = {b.getw(at + 8), b.getw(at + 6)};
    return f;
}

}  // namespace gfx_block
