#include "platform/host/lcd_png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <stdexcept>
#include <utility>

namespace platform {

namespace {
constexpr Rgb OFF{0xC8, 0xD8, 0x98}, PLANE0{0x20, 0x30, 0x90}, PLANE1{0x80, 0x50, 0x10}, BOTH{0x10, 0x18, 0x10},
    BLINK{0xD0, 0x20, 0x20}, CURSOR{0x80, 0x80, 0x80};
}

Rgb lcd_colour(const Lcd& lcd, int x, int y) {
    uint8_t p = lcd.at(x, y);
    uint8_t planes = p & (Lcd::PLANE0 | Lcd::PLANE1);
    if (planes && (p & Lcd::BLINK)) return BLINK;
    Rgb c = planes == 3 ? BOTH : planes == 1 ? PLANE0 : planes == 2 ? PLANE1 : OFF;
    if (lcd.inverted) {
        if (c == OFF) return BOTH;
        if (c == BOTH) return OFF;
    }
    return c;
}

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
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng: cannot write the picture");
    }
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

std::vector<uint8_t> lcd_png(const Lcd& lcd, const LcdConsole* console) {
    int w = std::max<int>(1, lcd.width()) * PNG_SCALE, h = std::max<int>(1, lcd.height()) * PNG_SCALE;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    auto put = [&](int px, int py, Rgb c) {
        if (px < 0 || py < 0 || px >= w || py >= h) return;
        uint8_t* d = &rgb[(size_t(py) * w + px) * 3];
        d[0] = c.r, d[1] = c.g, d[2] = c.b;
    };
    for (int y = 0; y < lcd.height(); y++)
        for (int x = 0; x < lcd.width(); x++) {
            Rgb c = lcd_colour(lcd, x, y);
            for (int j = 0; j < PNG_SCALE; j++)
                for (int i = 0; i < PNG_SCALE; i++) put(x * PNG_SCALE + i, y * PNG_SCALE + j, c);
        }
    if (console && console->cursor_shown && console->cols() > 0 && console->rows() > 0) {
        int cx = console->x + console->col * console->font.cell_w;
        int cy = console->y + (console->row + 1) * console->font.cell_h - 1;
        for (int i = 0; i < console->font.cell_w * PNG_SCALE; i++)
            for (int j = 0; j < PNG_SCALE; j++) put(cx * PNG_SCALE + i, cy * PNG_SCALE + j, CURSOR);
    }

    return encode_png(RgbPicture{w, h, std::move(rgb)});
}

}  // namespace platform
