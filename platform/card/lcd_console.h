// The firmware's LCD text console: characters drawn with the text font into
// a window of the LCD, with a cursor, line wrap and scrolling. Everything that
// reaches it is also kept as a transcript.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/card/lcd.h"
#include "platform/machine/memory.h"
#include "platform/common/state.h"

namespace platform {

// A font as the firmware describes it (the 10-byte descriptor of the graphics group).
struct FontDesc {
    uint8_t cell_w = 6, cell_h = 8, bytes_per_row = 1, bytes_per_glyph = 8;
    uint16_t glyphs = 256;
    FarPtr bitmap{0xF000, 0xC000};
};

class LcdConsole {
public:
    static constexpr size_t TRANSCRIPT_MAX = 65536;

    LcdConsole(Lcd& lcd, Memory& mem) : lcd_(lcd), mem_(mem) {}

    void reset();  // the whole screen, font 0, cursor home and shown
    void put(uint8_t c);
    void clear_window();

    // Window in pixels; the cursor in character cells of the window.
    int x = 0, y = 0, w = 0, h = 0;
    int col = 0, row = 0;
    bool cursor_shown = true;
    int font_number = 0;
    FontDesc font;

    int cols() const { return font.cell_w ? w / font.cell_w : 0; }
    int rows() const { return font.cell_h ? h / font.cell_h : 0; }
    void set_window(int nx, int ny, int nw, int nh);
    void set_font(const FontDesc& f, int number);

    const std::string& transcript() const { return transcript_; }
    int bells() const { return bells_; }
    // What reached the console since the machine was made (not kept with the card).
    uint64_t chars_put() const { return chars_put_; }
    uint64_t lines_put() const { return lines_put_; }

    void save(State& s) const;
    void load(const State& s);

private:
    void draw_glyph(uint8_t c, int px, int py);
    void newline();
    void scroll();
    Lcd& lcd_;
    Memory& mem_;
    std::string transcript_;
    int bells_ = 0;
    uint64_t chars_put_ = 0, lines_put_ = 0;
};

}  // namespace platform
