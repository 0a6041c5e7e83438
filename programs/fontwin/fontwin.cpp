// fontwin: the stacked text windows of meterdemo, the first one in a big
// 16 x 28 font of the PC character set that the program carries.
#include <cstdint>

#include "lcdgfx/gfx_blocks.h"
#include "lcdgfx/ttywin.h"
#include "wintour/text_windows.h"

namespace {

#include "pc_font.inc"

constexpr uint8_t CELL_W = 16, CELL_H = 28, ROW_BYTES = 2, GLYPH_BYTES = 56;
constexpr uint16_t GLYPHS = 256;

// The font's descriptor; its pointer is filled in when the glyphs are in place.
TFontDesc big_font() {
    platform::FarPtr glyphs = platform::static_alloc(sizeof PC_FONT_GLYPHS);
    platform::write_mem(glyphs, PC_FONT_GLYPHS, sizeof PC_FONT_GLYPHS);
    TFontDesc f{CELL_W, CELL_H, ROW_BYTES, GLYPH_BYTES, GLYPHS, {}};
    f.Bits = glyphs;
    return f;
}

TFontDesc tty_font() {
    fw_block b(fw::graphics::TTY_FONT);
    VideoCall(b.ptr());
    return gfx_block::get_font(b, 2);
}

// The big font lives in this program's data, which ends with the program:
// however the run ends (the end of the tour, Ctrl-C, a run-time error), the
// text font the program found is the firmware's again. GfxDone gives back
// the whole text state only where the LCD was the console.
class FontBack {
public:
    FontBack() : found_(tty_font()) {}
    ~FontBack() {
        try {
            if (!(tty_font() == found_)) SetTtyFont(found_);
        } catch (...) {
            // the machine stopped the run: there is nothing left to give back to
        }
    }
    FontBack(const FontBack&) = delete;
    FontBack& operator=(const FontBack&) = delete;

private:
    TFontDesc found_;
};

}  // namespace

int fontwin_main(const platform::Args&) {
    GfxInit();
    FontBack font_back;
    SelectLcdConsole();
    TFontDesc big = big_font();
    TextWindowTour({[&] { SetTtyFont(big); }, "This is window 1 (BIG font)"});
    GfxDone();
    return 0;
}
