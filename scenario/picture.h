// Pictures of the LCD for scenarios: the LCD (or a region of it) as lcd.png
// shows it, golden PNG files read and compared, and a picture of where two differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/lcd_frame.h"
#include "scenario/scenario.h"

namespace scenario {

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;  // w * h pixels, 3 bytes each
};

// The frame's region as lcd.png draws it (PNG_SCALE pixels an LCD pixel); the
// region is clipped to the LCD.
Image render(const platform::LcdFrame& frame, const Region& region);
std::vector<uint8_t> encode_png(const Image& img);
// Throws std::runtime_error when the file is missing or not a PNG picture.
Image read_png(const std::string& path);
void write_png(const std::string& path, const Image& img);

// How two pictures differ: LCD pixels (PNG_SCALE squares) with any colour
// changed; a different size counts as every pixel.
struct Difference {
    bool same_size = true;
    int pixels = 0;
    int first_x = -1, first_y = -1;  // the first differing LCD pixel
};
Difference compare(const Image& seen, const Image& golden);
// The golden faded, with the pixels that differ in magenta.
Image diff_picture(const Image& seen, const Image& golden);

}  // namespace scenario
