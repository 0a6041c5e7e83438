// The LCD as a PNG picture: each LCD pixel a SCALE x SCALE square.
//   off                    pale green
//   plane 0 only           dark blue
//   plane 1 only           brown
//   both planes            near black
//   blinking (either)      red
// An inverted display swaps the off colour with the near-black one. The text
// console's cursor, when shown, is a grey bar under its cell.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/card/lcd.h"
#include "platform/card/lcd_console.h"
#include "platform/host/lcd_frame.h"

namespace platform {

constexpr int PNG_SCALE = 3;

// The colour of one LCD pixel in the picture.
Rgb lcd_colour(const Lcd& lcd, int x, int y);
// The PNG file's bytes.
std::vector<uint8_t> lcd_png(const Lcd& lcd, const LcdConsole* console = nullptr);
// ... of a frame, such as the one a running program last published (read_live_frame).
std::vector<uint8_t> lcd_png(const LcdFrame& frame);
// A PNG file of any picture: w x h pixels of 3 bytes (red, green, blue), row by row; an empty
// picture is one black pixel.
std::vector<uint8_t> rgb_png(int w, int h, const std::vector<uint8_t>& rgb);

}  // namespace platform
