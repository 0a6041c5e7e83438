/*
 * Turns a stream of bytes into glyphs in a window of the LCD. A byte enters through put, which
 * records it, then either acts on a control code or draws a glyph and moves the cursor on,
 * wrapping through newline and scroll. Glyph bits are read from machine memory at each draw, so
 * the font held here is only a descriptor. Font cell and window size together give cols() and
 * rows(), so a change to either one must bring the cursor back into range.
 */
#include "platform/card/lcd_console.h"

#include <algorithm>

#include "platform/common/font.h"

namespace platform {

// Pixels, transcript and counters are left alone; set_window homes the cursor.
void LcdConsole::reset() {
    set_font(FontDesc{}, 0);
    set_window(0, 0, lcd_.width(), lcd_.height());
    cursor_shown = true;
}

// The origin is clamped first, then the size to what remains: on a panel 240 wide, x 200 and width
// 100 give a width of 40.
void LcdConsole::set_window(int nx, int ny, int nw, int nh) {
    x = std::clamp(nx, 0, int(lcd_.width()));
    y = std::clamp(ny, 0, int(lcd_.height()));
    w = std::clamp(nw, 0, int(lcd_.width()) - x);
    h = std::clamp(nh, 0, int(lcd_.height()) - y);
    col = row = 0;
}

void LcdConsole::set_font(const FontDesc& f, int number) {
    font = f;
    font_number = number;
    if (col >= cols()) col = 0;
    if (row >= rows()) row = std::max(0, rows() - 1);
}

void LcdConsole::draw_glyph(uint8_t c, int px, int py) {
    // A cell is drawn opaque: its clear bits write 0 over what was there. A code at or past
    // font.glyphs gives a blank cell.
    uint32_t base = font.bitmap.linear() + uint32_t(c) * font.bytes_per_glyph;
    for (int r = 0; r < font.cell_h; r++)
        for (int k = 0; k < font.cell_w; k++) {
            uint8_t b = mem_.read(base + uint32_t(r) * font.bytes_per_row + k / 8);
            bool on = c < font.glyphs && (b & (0x80 >> (k % 8)));
            lcd_.put(px + k, py + r, on ? (Lcd::PLANE0 | Lcd::PLANE1) : 0);
        }
}

void LcdConsole::clear_window() {
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) lcd_.put(i, j, 0);
    col = row = 0;
}

void LcdConsole::scroll() {
    int ch = font.cell_h;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) lcd_.put(i, j, j + ch < y + rows() * ch ? lcd_.at(i, j + ch) : 0);
}

void LcdConsole::newline() {
    if (++row >= rows()) {
        scroll();
        row = std::max(0, rows() - 1);
    }
}

void LcdConsole::put(uint8_t c) {
    transcript_ += char(c);
    chars_put_++;
    if (c == '\n') lines_put_++;
    // Cutting back to half the limit, not by one character, keeps the erase from running on every
    // later put.
    if (transcript_.size() > TRANSCRIPT_MAX) transcript_.erase(0, transcript_.size() - TRANSCRIPT_MAX / 2);
    // Recording comes first, so the transcript and counts grow even when the window cannot hold
    // one cell.
    if (cols() == 0 || rows() == 0) return;
    switch (c) {
    case '\r': col = 0; return;
    case '\n': newline(); return;
    case 7: bells_++; return;
    case 8:
        if (col > 0) col--;
        return;
    default:
        break;
    }
    draw_glyph(c, x + col * font.cell_w, y + row * font.cell_h);
    // The wrap comes as soon as the last column is filled, so a character in the bottom right cell
    // scrolls at once.
    if (++col >= cols()) {
        col = 0;
        newline();
    }
}

void LcdConsole::save(State& s) const {
    s.set_int("console.x", x), s.set_int("console.y", y), s.set_int("console.w", w), s.set_int("console.h", h);
    s.set_int("console.col", col), s.set_int("console.row", row);
    s.set_int("console.cursor", cursor_shown);
    s.set_int("console.font", font_number);
    s.set_int("console.font.w", font.cell_w), s.set_int("console.font.h", font.cell_h);
    s.set_int("console.font.bpr", font.bytes_per_row), s.set_int("console.font.bpg", font.bytes_per_glyph);
    s.set_int("console.font.count", font.glyphs);
    s.set_int("console.font.seg", font.bitmap.seg), s.set_int("console.font.off", font.bitmap.off);
    s.set_blob("console.transcript", std::vector<uint8_t>(transcript_.begin(), transcript_.end()));
}

void LcdConsole::load(const State& s) {
    // The saved width marks that a console was saved at all; without it nothing changes.
    if (!s.get("console.w")) return;
    FontDesc f;
    f.cell_w = uint8_t(s.get_int("console.font.w", 6));
    f.cell_h = uint8_t(s.get_int("console.font.h", 8));
    f.bytes_per_row = uint8_t(s.get_int("console.font.bpr", 1));
    f.bytes_per_glyph = uint8_t(s.get_int("console.font.bpg", 8));
    f.glyphs = uint16_t(s.get_int("console.font.count", 256));
    f.bitmap = {uint16_t(s.get_int("console.font.seg", 0xF000)), uint16_t(s.get_int("console.font.off", 0xC000))};
    set_font(f, int(s.get_int("console.font", 0)));
    set_window(int(s.get_int("console.x", 0)), int(s.get_int("console.y", 0)), int(s.get_int("console.w", 0)),
               int(s.get_int("console.h", 0)));
    // The cursor goes in last because set_window homes it and its bounds need both font and
    // window.
    col = std::clamp(int(s.get_int("console.col", 0)), 0, std::max(0, cols() - 1));
    row = std::clamp(int(s.get_int("console.row", 0)), 0, std::max(0, rows() - 1));
    cursor_shown = s.get_int("console.cursor", 1) != 0;
    if (auto* t = s.blob("console.transcript")) transcript_.assign(t->begin(), t->end());
}

}  // namespace platform
