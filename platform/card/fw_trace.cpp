/*
 * Works out how many bytes of a firmware call's parameter block belong to it and which short run
 * of memory the block points at. Both functions decide from the group and function number and keep
 * no state. fw_pointed_data reads only the block and the font descriptor; it hands back an address
 * and a length, and reading the bytes there is left to the caller.
 */
#include "platform/card/fw_trace.h"

namespace platform {

uint16_t fw_block_length(uint8_t grp, uint8_t fn, uint8_t selector) {
    switch (grp) {
    case group::DISPLAY:
        if (fn == 0x00) return 6;
        if (fn >= 0x10 && fn <= 0x15) return 4;
        break;
    case group::SYSTEM:
        switch (fn) {
        case 0x00: return 6;
        case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x0D: return 4;
        case 0x0C: return 8;
        case 0x0E: return 6;
        }
        break;
    case group::SETUP:
        switch (fn) {
        case 0x00: return 6;
        case 0x01: case 0x02: return 2;
        // Values start at byte 3, so seven words end at 3 + 14 = 17 and two bytes at 3 + 2 = 5.
        // Two words end at 7, which the shared 8 covers.
        case 0x07: return selector == 0 ? 17 : selector == 1 ? 5 : 8;  // seven words, two bytes, else up to two words
        }
        break;
    case group::GRAPHICS:
        switch (fn) {
        case 0x00: return 6;
        case 0x01: return 8;
        case 0x02: case 0x03: return 20;
        case 0x04: case 0x05: return 4;
        case 0x09: return 6;
        case 0x0A: case 0x15: case 0x19: return 10;
        case 0x0C: return 15;
        case 0x0D: return 28;
        case 0x0F: return 2;
        case 0x12: case 0x1A: case 0x1B: return 14;
        case 0x13: case 0x16: case 0x17: case 0x18: return 12;
        case 0x1C: return 6;
        case 0x20: return 16;
        case 0x21: case 0x22: return 29;
        }
        break;
    }
    // A listed group with an unlisted function breaks out of its inner switch and ends here too.
    return 16;
}

std::optional<FwPointed> fw_pointed_data(uint8_t grp, const FwBlock& b, const FontDesc& font) {
    if (grp != group::GRAPHICS) return std::nullopt;
    FwPointed p;
    switch (b.function()) {
    case 0x09: p = {b.getp(2), 8}; break;   // the pattern
    case 0x20: p = {b.getp(10), 8}; break;  // the pattern
    case 0x0D: {  // the source rectangle's rows, from its first byte to its last
        // The corners are signed words: 0xFFFF is -1 and is turned away below, not taken as 65535.
        int x1 = int16_t(b.getw(2)), y1 = int16_t(b.getw(4)), x2 = int16_t(b.getw(6)), y2 = int16_t(b.getw(8));
        uint16_t stride = b.getw(10);
        if (x1 < 0 || y1 < 0 || x2 < x1 || y2 < y1) return std::nullopt;
        // The span runs on through the bytes between the rows. With corners (4, 2) and (19, 3) and
        // a stride of 10, first is 20, last is 32 and the length 13. The corner checks above keep
        // last from falling below first.
        uint32_t first = uint32_t(y1) * stride + uint32_t(x1 / 8), last = uint32_t(y2) * stride + uint32_t(x2 / 8);
        if (last - first + 1 > FW_POINTED_MAX) return std::nullopt;
        p = {b.getp(12) + first, uint16_t(last - first + 1)};
        break;
    }
    case 0x19: {  // the character's glyph in the graphics font
        uint16_t c = b.getw(6);
        if (c >= font.glyphs) return std::nullopt;
        p = {font.bitmap + uint32_t(c) * font.bytes_per_glyph, font.bytes_per_glyph};
        break;
    }
    case 0x13:
    case 0x18: {  // a font's whole glyph table, when it is that small
        // The product can pass 65535, so it is formed in 32 bits and tested before it is narrowed
        // to the 16-bit length.
        uint32_t n = uint32_t(b.getw(6)) * b.get(5);
        if (n == 0 || n > FW_POINTED_MAX) return std::nullopt;
        p = {b.getp(8), uint16_t(n)};
        break;
    }
    default: return std::nullopt;
    }
    // This matters for the glyph case, whose length comes unchecked from the font; the other cases
    // are fixed at 8 or were tested above.
    if (p.length == 0 || p.length > FW_POINTED_MAX) return std::nullopt;
    return p;
}

}  // namespace platform
