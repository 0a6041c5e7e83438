// LCD graphics group (int 10h, AH = 81h). Pixel work is in lcd_draw.cpp;
// the rules for modes, plane masks and off-screen figures are in
// docs/graphics.md.
#include <algorithm>

#include "platform/card/card_firmware.h"
#include "platform/common/font.h"
#include "platform/card/lcd_draw.h"

namespace platform {

namespace {

int16_t sw(const FwBlock& b, uint16_t i) { return int16_t(b.getw(i)); }

Rect rect_at(const FwBlock& b, uint16_t i) { return {sw(b, i), sw(b, i + 2), sw(b, i + 4), sw(b, i + 6)}; }

// The 10-byte font descriptor.
FontDesc font_at(const FwBlock& b, uint16_t i) {
    FontDesc f;
    f.cell_w = b.get(i), f.cell_h = b.get(i + 1);
    f.bytes_per_row = b.get(i + 2), f.bytes_per_glyph = b.get(i + 3);
    f.glyphs = b.getw(i + 4);
    f.bitmap = b.getp(i + 6);
    return f;
}

void put_font(FwBlock& b, uint16_t i, const FontDesc& f) {
    b.set(i, f.cell_w), b.set(i + 1, f.cell_h);
    b.set(i + 2, f.bytes_per_row), b.set(i + 3, f.bytes_per_glyph);
    b.setw(i + 4, f.glyphs);
    b.setp(i + 6, f.bitmap);
}

bool font_ok(const FontDesc& f) {
    return f.cell_w >= 1 && f.cell_w <= 32 && f.cell_h >= 1 && f.cell_h <= 32 &&
           f.bytes_per_row >= (f.cell_w + 7) / 8 && f.bytes_per_glyph >= f.bytes_per_row * f.cell_h && f.glyphs >= 1;
}

FontDesc builtin_desc(int n) {
    const BuiltinFont& bf = builtin_font(n);
    FontDesc f;
    f.cell_w = bf.cell_w, f.cell_h = bf.cell_h;
    f.bytes_per_row = bf.bytes_per_row, f.bytes_per_glyph = bf.bytes_per_glyph;
    f.glyphs = bf.glyphs;
    f.bitmap = {0xF000, bf.rom_off};
    return f;
}

bool same_font(const FontDesc& a, const FontDesc& b) {
    return a.cell_w == b.cell_w && a.cell_h == b.cell_h && a.bytes_per_row == b.bytes_per_row &&
           a.bytes_per_glyph == b.bytes_per_glyph && a.glyphs == b.glyphs && a.bitmap == b.bitmap;
}

// The number of a font: 0 or 1 for the built-in ones, FFh for a caller's own.
int font_number(const FontDesc& f) {
    for (int n = 0; n < BUILTIN_FONTS; n++)
        if (same_font(f, builtin_desc(n))) return n;
    return 0xFF;
}

// A window x, y, width, height that lies wholly on the screen.
bool window_ok(const Lcd& lcd, int x, int y, int w, int h) {
    return x >= 0 && y >= 0 && w >= 1 && h >= 1 && x + w <= lcd.width() && y + h <= lcd.height();
}

}  // namespace

void CardFirmware::graphics_service(FwBlock& b) {
    Memory& mem = mem_;
    auto bad = [&](uint8_t st = fw_status::BAD_VALUE) { b.status(st); };
    bool level1 = gfx_level() >= 1;
    switch (b.function()) {
    case 0x00:  // query: present, display available, graphics level
        b.set(2, 0xAA);
        b.set(3, (profile_.display_available && !faults_.display_unavailable) ? 1 : 0);
        b.setw(4, gfx_level());
        break;
    case 0x01:  // screen size; byte 6: the number of planes
        b.setw(2, lcd_.width());
        b.setw(4, lcd_.height());
        b.set(6, 2);
        break;
    case 0x02:  // text window: x, y, width, height in pixels (bytes 2..9 only)
        b.setw(2, uint16_t(console_.x));
        b.setw(4, uint16_t(console_.y));
        b.setw(6, uint16_t(console_.w));
        b.setw(8, uint16_t(console_.h));
        break;
    case 0x03: {
        int x = sw(b, 2), y = sw(b, 4), w = sw(b, 6), h = sw(b, 8);
        if (!window_ok(lcd_, x, y, w, h)) return bad();
        console_.set_window(x, y, w, h);
        break;
    }
    case 0x04: b.set(2, lcd_.inverted ? 1 : 0); break;
    case 0x05: {  // cursor: 0 hide, FFh show; the state before comes back
        uint8_t want = b.get(2);
        b.set(2, console_.cursor_shown ? 0xFF : 0x00);
        console_.cursor_shown = want != 0;
        break;
    }
    case 0x09:  // current fill pattern: the 8 bytes are copied now
        for (int i = 0; i < 8; i++) fill_pattern[i] = mem.read((b.getp(2) + uint32_t(i)).linear());
        break;
    case 0x0A: {
        Rect r = rect_at(b, 2);
        if (r.empty()) return bad();
        fill_pattern_rect(r, fill_pattern, DrawOp{});
        break;
    }
    case 0x0C: {  // line: start, end, line byte at 10, mode 13, plane mask 14
        DrawOp op{b.get(13), b.get(14)};
        if (!op.valid()) return bad();
        draw_line(lcd_, sw(b, 2), sw(b, 4), sw(b, 6), sw(b, 8), b.get(10), op);
        break;
    }
    case 0x0D: {  // bitmap copy from any far address
        Rect src = rect_at(b, 2);
        uint16_t stride = b.getw(10);
        uint32_t base = b.getp(12).linear();
        DrawOp op{b.get(26), b.get(27)};
        if (!op.valid() || src.empty() || src.x1 < 0 || src.y1 < 0 || stride < src.x2 / 8 + 1) return bad();
        draw_bitmap(
            lcd_, src, sw(b, 16), sw(b, 18),
            [&](int bx, int y, int n, int count, uint8_t* out) {
                for (int i = 0; i < count; i++, out += n)
                    mem.read_block(base + uint32_t(y + i) * stride + uint32_t(bx), out, size_t(n));
            },
            op);
        break;
    }
    case 0x0F:  // the console is handed over: its window is cleared, the cursor goes home
        console_.clear_window();
        break;
    case 0x12: {  // built-in font descriptor by number
        if (b.get(2) >= BUILTIN_FONTS) return bad();
        put_font(b, 3, builtin_desc(b.get(2)));
        break;
    }
    case 0x13: {  // text font
        FontDesc f = font_at(b, 2);
        if (!font_ok(f)) return bad();
        console_.set_font(f, font_number(f));
        break;
    }
    case 0x15: {  // text window as a rectangle
        Rect r = rect_at(b, 2);
        if (r.empty() || !window_ok(lcd_, r.x1, r.y1, r.width(), r.height())) return bad();
        console_.set_window(r.x1, r.y1, r.width(), r.height());
        break;
    }
    case 0x16: put_font(b, 2, console_.font); break;
    case 0x17: put_font(b, 2, gfx_font); break;
    case 0x18: {
        FontDesc f = font_at(b, 2);
        if (!font_ok(f)) return bad();
        gfx_font = f;
        break;
    }
    case 0x19: {  // character in the graphics font, top-left of its cell at (x, y)
        if (!level1) return bad(fw_status::NOT_AT_LEVEL);
        DrawOp op{b.get(8), b.get(9)};
        uint16_t c = b.getw(6);
        if (!op.valid() || c >= gfx_font.glyphs) return bad();
        uint32_t g = gfx_font.bitmap.linear() + uint32_t(c) * gfx_font.bytes_per_glyph;
        const FontDesc& f = gfx_font;
        draw_bits(
            lcd_, {0, 0, f.cell_w - 1, f.cell_h - 1}, sw(b, 2), sw(b, 4),
            [&](int x, int y) {
                return mem.read((g + uint32_t(y) * f.bytes_per_row + uint32_t(x / 8)) & 0xFFFFF) & (0x80 >> (x % 8));
            },
            op);
        break;
    }
    case 0x1A: {  // bytes needed to save a rectangle
        if (!level1) return bad(fw_status::NOT_AT_LEVEL);
        Rect r = rect_at(b, 2);
        uint32_t n = r.empty() ? 0 : image_size(lcd_, r);
        if (n == 0) return bad();
        b.setd(10, n);
        break;
    }
    case 0x1B: {
        if (!level1) return bad(fw_status::NOT_AT_LEVEL);
        Rect r = rect_at(b, 2);
        if (r.empty()) return bad();
        auto img = save_image(lcd_, r);
        if (img.empty()) return bad();
        uint32_t at = b.getp(10).linear();
        mem.write_block(at, img.data(), img.size());
        break;
    }
    case 0x1C: {
        if (!level1) return bad(fw_status::NOT_AT_LEVEL);
        uint32_t at = b.getp(2).linear();
        if (!restore_image(lcd_, [&](uint32_t i) { return mem.read((at + i) & 0xFFFFF); })) return bad();
        break;
    }
    case 0x20: {  // fill with a given pattern
        Rect r = rect_at(b, 2);
        DrawOp op{b.get(14), b.get(15)};
        if (r.empty() || !op.valid()) return bad();
        uint8_t pat[8];
        for (int i = 0; i < 8; i++) pat[i] = mem.read((b.getp(10) + uint32_t(i)).linear());
        fill_pattern_rect(r, pat, op);
        break;
    }
    case 0x21: put_text_state(b); break;
    case 0x22:
        if (!take_text_state(b)) return bad();
        break;
    default: return bad(fw_status::BAD_FUNCTION);
    }
    b.status(fw_status::OK);
}

void CardFirmware::fill_pattern_rect(const Rect& r, const uint8_t pattern[8], const DrawOp& op) {
    platform::fill_pattern(lcd_, r, pattern, op);
}

// The 27-byte text state at bytes 2..28 of the block (offsets below are in the state):
//  0..7 window x, y, width, height; 8..17 text font descriptor; 18, 19 cell width and
//  height; 20, 21 cursor column and row; 22 cursor shown (FFh) or hidden (0); 23 font
//  number (FFh: a caller's font); 24, 25 columns and rows; 26 owner flag.
void CardFirmware::put_text_state(FwBlock& b) {
    const uint16_t s = 2;
    b.setw(s + 0, uint16_t(console_.x)), b.setw(s + 2, uint16_t(console_.y));
    b.setw(s + 4, uint16_t(console_.w)), b.setw(s + 6, uint16_t(console_.h));
    put_font(b, s + 8, console_.font);
    b.set(s + 18, console_.font.cell_w), b.set(s + 19, console_.font.cell_h);
    b.set(s + 20, uint8_t(console_.col)), b.set(s + 21, uint8_t(console_.row));
    b.set(s + 22, console_.cursor_shown ? 0xFF : 0);
    b.set(s + 23, uint8_t(console_.font_number));
    b.set(s + 24, uint8_t(console_.cols())), b.set(s + 25, uint8_t(console_.rows()));
    b.set(s + 26, tty_owner);
}

// Window, font, cursor position and owner flag are taken; bytes 18, 19, 23, 24 and
// 25 follow from the font and window and are not read. Nothing changes unless the
// window and the font are both sound.
bool CardFirmware::take_text_state(FwBlock& b) {
    const uint16_t s = 2;
    int x = sw(b, s), y = sw(b, s + 2), w = sw(b, s + 4), h = sw(b, s + 6);
    FontDesc f = font_at(b, s + 8);
    if (!window_ok(lcd_, x, y, w, h) || !font_ok(f)) return false;
    console_.set_font(f, font_number(f));
    console_.set_window(x, y, w, h);
    console_.col = std::min<int>(b.get(s + 20), std::max(0, console_.cols() - 1));
    console_.row = std::min<int>(b.get(s + 21), std::max(0, console_.rows() - 1));
    console_.cursor_shown = b.get(s + 22) != 0;
    tty_owner = b.get(s + 26);
    return true;
}

}  // namespace platform
