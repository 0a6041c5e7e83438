// The firmware's built-in fonts. Their glyphs live in the BIOS ROM image
// (font 0 at F000:C000, font 1 after it), one byte per glyph row, most
// significant bit leftmost, 256 glyphs each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct BuiltinFont {
    uint8_t cell_w, cell_h, bytes_per_row, bytes_per_glyph;
    uint16_t glyphs;
    uint16_t rom_off;  // offset in segment F000
};

constexpr BuiltinFont FONT0{6, 8, 1, 8, 256, 0xC000};
constexpr BuiltinFont FONT1{8, 16, 1, 16, 256, 0xC800};
constexpr int BUILTIN_FONTS = 2;
const BuiltinFont& builtin_font(int n);

// The glyph bytes of a built-in font, as they are put in the ROM.
std::vector<uint8_t> font_rom_bytes(const BuiltinFont& f);

}  // namespace platform
