/*
 * Renders one-bit pictures from an ink function into far memory, and pauses by counting memory
 * reads.
 */
#include "lcdgfx/picture.h"

#include <vector>

PictureRec MakePicture(uint16_t w, uint16_t h, const std::function<bool(int x, int y)>& ink) {
    // Rows are padded to whole bytes: 33 pixels take 5. The 32-bit product keeps large pictures
    // from overflowing.
    uint32_t row = (w + 7u) / 8u, bytes = row * h;
    std::vector<uint8_t> bits(bytes);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (ink(x, y)) bits[y * row + x / 8] |= uint8_t(0x80 >> (x % 8));
    platform::FarPtr at = bytes > 16384 ? GetMem(bytes) : platform::static_alloc(uint16_t(bytes));
    platform::write_mem(at, bits.data(), bytes);
    return {w, h, at};
}

void BusyWait(uint32_t rounds) {
    constexpr platform::FarPtr TICKS{0x0040, 0x006C};  // any word will do; this one is always there
    for (uint32_t i = 0; i < rounds; i++) platform::peekw(TICKS);
}
