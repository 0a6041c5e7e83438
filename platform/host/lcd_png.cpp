/*
 * Encodes pictures as PNG files in memory, either from raw RGB bytes or from the LCD. An LCD is
 * first taken as an LcdFrame, then enlarged by PNG_SCALE into an RGB buffer, and both routes end
 * in encode_png, which hands the buffer to libpng row by row. Colours come straight from the
 * palette, so a dimmed backlight does not show in the picture.
 */
#include "platform/host/lcd_png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <stdexcept>
#include <utility>

namespace platform {

Rgb lcd_colour(const Lcd& lcd, int x, int y) { return LCD_PALETTE[pixel_shade(lcd.at(x, y), lcd.inverted, true)]; }

namespace {

struct RgbPicture {
    int w, h;
    std::vector<uint8_t> rgb;  // w * h pixels, 3 bytes each
};

// libpng reports failure by longjmp: only what the picture holds is used past the setjmp.
std::vector<uint8_t> encode_png(const RgbPicture& pic) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) throw std::runtime_error("libpng: out of memory");
    // A libpng error in any call below lands here, where both structures are freed before the
    // failure goes on as an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng: cannot write the picture");
    }
    // libpng hands over the encoded data in pieces; each is appended to `out`, reached through the
    // I/O pointer.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(pic.w), png_uint_32(pic.h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < pic.h; y++) png_write_row(png, const_cast<png_bytep>(&pic.rgb[size_t(y) * pic.w * 3]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

std::vector<uint8_t> rgb_png(int w, int h, const std::vector<uint8_t>& rgb) {
    // A size below 1 or a buffer too short for it gives a single black pixel, so encode_png never
    // reads past the data. A longer buffer is accepted and its excess ignored.
    if (w < 1 || h < 1 || rgb.size() < size_t(w) * h * 3) return encode_png({1, 1, {0, 0, 0}});
    return encode_png({w, h, rgb});
}

std::vector<uint8_t> lcd_png(const Lcd& lcd, const LcdConsole* console) { return lcd_png(LcdFrame::of(lcd, console, 0)); }

std::vector<uint8_t> lcd_png(const LcdFrame& f) {
    // An empty frame still gives a valid picture: one enlarged pixel in the off shade, which is
    // what shade_at returns outside the frame.
    int w = std::max<int>(1, f.width) * PNG_SCALE, h = std::max<int>(1, f.height) * PNG_SCALE;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The panel at full light, blinking pixels shown: the cursor bar over its cell's bottom row.
            Rgb c = LCD_PALETTE[f.shade_at(x / PNG_SCALE, y / PNG_SCALE, true)];
            uint8_t* d = &rgb[(size_t(y) * w + x) * 3];
            d[0] = c.r, d[1] = c.g, d[2] = c.b;
        }
    return encode_png(RgbPicture{w, h, std::move(rgb)});
}

}  // namespace platform
