// One picture of the LCD as it is seen: the pixels, the inverted display, the
// backlight and the text cursor. The live view, the animated capture and the
// live channel work on frames; lcd.png follows the same colours.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/card/lcd.h"
#include "platform/card/lcd_console.h"

namespace platform {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// What a pixel shows, an index into LCD_PALETTE.
namespace shade {
constexpr uint8_t OFF = 0, PLANE0 = 1, PLANE1 = 2, BOTH = 3, BLINK = 4, CURSOR = 5, COUNT = 6;
}
// Off pale green, plane 0 dark blue, plane 1 brown, both near black, blinking red, the cursor grey.
extern const Rgb LCD_PALETTE[shade::COUNT];

// The shade of a pixel byte: a blinking set pixel is red while the blink
// shows it and off while it hides it; an inverted display swaps off and both.
uint8_t pixel_shade(uint8_t pixel, bool inverted, bool blink_shown);

// Blinking pixels show for the first half of every second of virtual time.
constexpr uint64_t BLINK_HALF_NS = 500'000'000;
inline bool blink_shown_at(uint64_t now_ns) { return now_ns / BLINK_HALF_NS % 2 == 0; }

struct LcdFrame {
    uint16_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // as the LCD holds them, row by row
    bool inverted = false;
    uint16_t backlight = 100;
    int16_t cursor_x = -1, cursor_y = -1, cursor_w = 0;  // the cursor bar, when shown
    uint64_t time_ns = 0;                                 // virtual time it was taken at

    static LcdFrame of(const Lcd& lcd, const LcdConsole* console, uint64_t now_ns);
    // The same picture (the time aside).
    bool same_picture(const LcdFrame& o) const;
    bool blinks() const;
    uint8_t shade_at(int x, int y, bool blink_shown) const;
    // The colour of a shade under this frame's backlight (the off shade dims with it).
    Rgb colour(uint8_t shade) const;

    // The live channel's file form; parse gives nothing for bytes that are not a frame.
    std::vector<uint8_t> serialise() const;
    static std::optional<LcdFrame> parse(const std::vector<uint8_t>& bytes);
};

}  // namespace platform
