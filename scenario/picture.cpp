/*
 * Draws LCD frames as RGB images, moves images to and from PNG files, and measures or paints where
 * two of them differ. render() and read_png() both give packed rows of 3-byte pixels, so compare()
 * and diff_picture() can index either kind alike. compare() counts in LCD pixels, so both images
 * need the same PNG_SCALE.
 */
#include "scenario/picture.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/host/card_dir.h"
#include "platform/host/lcd_png.h"

namespace scenario {

using platform::PNG_SCALE;

Image render(const platform::LcdFrame& f, const Region& region) {
    Region r = region;
    if (r.whole()) r = {0, 0, f.width, f.height};
    // Cuts the right and bottom edges: on a frame 240 wide, x 230 with width 20 ends at 240 and
    // gives 10 columns. A region that starts past the edge would give a negative size, which
    // becomes 0 below.
    int x1 = std::min<int>(r.x + r.w, f.width), y1 = std::min<int>(r.y + r.h, f.height);
    int w = std::max(0, x1 - r.x), h = std::max(0, y1 - r.y);
    Image img{w * PNG_SCALE, h * PNG_SCALE, {}};
    img.rgb.resize(size_t(img.w) * img.h * 3);
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            platform::Rgb c = platform::LCD_PALETTE[f.shade_at(r.x + x / PNG_SCALE, r.y + y / PNG_SCALE, true)];
            uint8_t* d = &img.rgb[(size_t(y) * img.w + x) * 3];
            d[0] = c.r, d[1] = c.g, d[2] = c.b;
        }
    return img;
}

std::vector<uint8_t> encode_png(const Image& img) { return platform::rgb_png(img.w, img.h, img.rgb); }

void write_png(const std::string& path, const Image& img) { platform::write_file_atomic(path, encode_png(img)); }

Image read_png(const std::string& path) {
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&pi, path.c_str()))
        throw std::runtime_error(path + ": " + (pi.message[0] ? pi.message : "not a PNG picture"));
    // Must be set before PNG_IMAGE_SIZE and the final read, which both depend on it; libpng then
    // converts to 3 bytes a pixel.
    pi.format = PNG_FORMAT_RGB;
    Image img{int(pi.width), int(pi.height), {}};
    img.rgb.resize(PNG_IMAGE_SIZE(pi));
    if (!png_image_finish_read(&pi, nullptr, img.rgb.data(), 0, nullptr)) {
        png_image_free(&pi);
        throw std::runtime_error(path + ": " + pi.message);
    }
    return img;
}

Difference compare(const Image& seen, const Image& golden) {
    Difference d;
    if (seen.w != golden.w || seen.h != golden.h) {
        d.same_size = false;
        d.pixels = std::max(seen.w * seen.h, golden.w * golden.h) / (PNG_SCALE * PNG_SCALE);
        return d;
    }
    int cw = (seen.w + PNG_SCALE - 1) / PNG_SCALE, ch = (seen.h + PNG_SCALE - 1) / PNG_SCALE;
    std::vector<uint8_t> differs(size_t(cw) * ch, 0);
    for (int y = 0; y < seen.h; y++)
        for (int x = 0; x < seen.w; x++) {
            size_t at = (size_t(y) * seen.w + x) * 3;
            if (std::equal(&seen.rgb[at], &seen.rgb[at] + 3, &golden.rgb[at])) continue;
            uint8_t& cell = differs[size_t(y / PNG_SCALE) * cw + x / PNG_SCALE];
            if (!cell) {
                cell = 1;
                d.pixels++;
                // A later image row of the same LCD row can show a difference further left. With a
                // scale of 2, cell 5 may turn up on image row 0 and cell 3 on row 1; the first
                // then moves to 3.
                if (d.first_x < 0 || y / PNG_SCALE < d.first_y || (y / PNG_SCALE == d.first_y && x / PNG_SCALE < d.first_x))
                    d.first_x = x / PNG_SCALE, d.first_y = y / PNG_SCALE;
            }
        }
    return d;
}

Image diff_picture(const Image& seen, const Image& golden) {
    Image out{std::max(seen.w, golden.w), std::max(seen.h, golden.h), {}};
    out.rgb.assign(size_t(out.w) * out.h * 3, 255);
    auto px = [](const Image& i, int x, int y) -> const uint8_t* {
        return x < i.w && y < i.h ? &i.rgb[(size_t(y) * i.w + x) * 3] : nullptr;
    };
    for (int y = 0; y < out.h; y++)
        for (int x = 0; x < out.w; x++) {
            // Null where a picture does not reach, so an area only one of them covers is painted
            // as differing.
            const uint8_t *a = px(seen, x, y), *b = px(golden, x, y);
            uint8_t* d = &out.rgb[(size_t(y) * out.w + x) * 3];
            if (a && b && std::equal(a, a + 3, b)) {
                // Black 0 becomes 170, and 255 stays 255.
                for (int i = 0; i < 3; i++) d[i] = uint8_t(255 - (255 - b[i]) / 3);  // the same: faded
            } else {
                d[0] = 255, d[1] = 0, d[2] = 255;
            }
        }
    return out;
}

}  // namespace scenario
