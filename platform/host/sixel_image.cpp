/*
 * Enlarges the LCD's shades into a buffer of palette indexes and has libsixel encode it with the
 * frame's own colours. The encoder hands its output in pieces to collect, which appends them to
 * the string that is returned.
 */
#include "platform/host/sixel_image.h"

#include <sixel.h>

#include <vector>

namespace platform {

namespace {

int collect(char* data, int size, void* priv) {
    static_cast<std::string*>(priv)->append(data, size_t(size));
    return size;
}

}  // namespace

std::string sixel_image(const LcdFrame& f, int scale, bool blink) {
    if (scale < 1 || f.width == 0 || f.height == 0) return "";
    int w = f.width * scale, h = f.height * scale;
    std::vector<unsigned char> px(size_t(w) * size_t(h));
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++) {
            // A pixel becomes a square: at scale 3, pixel (2, 1) fills columns 6 to 8 of rows 3 to
            // 5.
            unsigned char s = f.shade_at(x, y, blink);
            for (int j = 0; j < scale; j++)
                std::fill_n(px.begin() + (size_t(y * scale + j) * size_t(w) + size_t(x * scale)), scale, s);
        }
    unsigned char palette[shade::COUNT * 3];
    // Entry s holds the colour of shade s, so the shades in the buffer serve as indexes unchanged.
    for (uint8_t s = 0; s < shade::COUNT; s++) {
        Rgb c = f.colour(s);
        palette[s * 3] = c.r, palette[s * 3 + 1] = c.g, palette[s * 3 + 2] = c.b;
    }
    std::string out;
    sixel_output_t* output = nullptr;
    sixel_dither_t* dither = nullptr;
    // The dither is made only if the output was. Both pointers start null, so the release below
    // fits either failure.
    bool ok = SIXEL_SUCCEEDED(sixel_output_new(&output, collect, &out, nullptr)) &&
              SIXEL_SUCCEEDED(sixel_dither_new(&dither, shade::COUNT, nullptr));
    if (ok) {
        sixel_dither_set_palette(dither, palette);
        sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
        ok = SIXEL_SUCCEEDED(sixel_encode(px.data(), w, h, 8, dither, output));
    }
    if (dither) sixel_dither_unref(dither);
    if (output) sixel_output_unref(output);
    // Pieces collected before a failed encode are dropped.
    return ok ? out : "";
}

}  // namespace platform
