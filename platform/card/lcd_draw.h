// Drawing on the LCD as the graphics group does it: every figure gives a
// source bit per pixel, and the mode byte says how that bit is put into the
// planes named by the plane mask (see docs/graphics.md).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/card/lcd.h"

namespace platform {

namespace draw_mode {
constexpr uint8_t REPLACE = 0, INVERSE = 1, SET = 2, ERASE = 3, TOGGLE = 6;
constexpr uint8_t BLINK = 0x80;  // the blink bit is worked like a third plane
}  // namespace draw_mode

struct DrawOp {
    uint8_t mode = 0;    // draw_mode:: value, with or without BLINK
    uint8_t planes = 0;  // bit 0 plane 1, bit 1 plane 2; 0 means both

    bool valid() const;
    uint8_t op() const { return mode & 0x7F; }
    uint8_t plane_bits() const;
    // The pixel byte v after one source bit s has been put into it.
    uint8_t apply(uint8_t v, bool s) const;
};

struct Rect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;  // inclusive corners
    bool empty() const { return x2 < x1 || y2 < y1; }
    int width() const { return x2 - x1 + 1; }
    int height() const { return y2 - y1 + 1; }
};

// The part of r on the screen (empty when none).
Rect clip_to(const Lcd& lcd, Rect r);

void draw_pixel(Lcd& lcd, int x, int y, bool s, const DrawOp& op);

// A line from (x1, y1) to (x2, y2), both ends drawn. Its source bit is the
// line byte: nonzero draws set pixels, 0 clear ones. The two replace modes
// both write that value (a line carries its own colour in the line byte).
void draw_line(Lcd& lcd, int x1, int y1, int x2, int y2, uint8_t line, const DrawOp& op);

// A source picture of (src.x1, src.y1) .. (src.x2, src.y2) put with its
// top-left at (dx, dy); bit(sx, sy) gives its bits. Off-screen pixels are
// skipped without being read.
void draw_bits(Lcd& lcd, const Rect& src, int dx, int dy, const std::function<bool(int, int)>& bit,
               const DrawOp& op);

// The same for a bitmap read a block of rows at once: rows(bx, sy, n, count, out)
// puts into out, one row after another, the n bytes from byte bx on of rows sy ..
// sy + count - 1; byte bx holds source pixels 8 bx .. 8 bx + 7, most significant
// bit leftmost. Only the bytes that hold pixels landing on the screen are read, each once.
using BitmapRows = std::function<void(int bx, int sy, int n, int count, uint8_t* out)>;
void draw_bitmap(Lcd& lcd, const Rect& src, int dx, int dy, const BitmapRows& rows, const DrawOp& op);

// A rectangle filled with an 8 x 8 pattern aligned to the screen.
void fill_pattern(Lcd& lcd, const Rect& r, const uint8_t pattern[8], const DrawOp& op);

// Saved images (functions 1Ah..1Ch): a 12-byte header ("LI", x1, y1, x2, y2
// and the bytes of one packed row, as 16-bit words), then for each row top to
// bottom three packed rows of (width + 7) / 8 bytes, most significant bit
// leftmost: plane 1, plane 2, blink. A whole 320 x 240 screen takes 28,812
// bytes, so any rectangle of the card LCDs fits a 16-bit allocation.
constexpr uint32_t IMAGE_HEADER = 12;
uint32_t image_size(const Lcd& lcd, const Rect& r);  // 0 when nothing of r is on the screen
std::vector<uint8_t> save_image(const Lcd& lcd, const Rect& r);
// Puts an image back; false (and nothing drawn) when the bytes are not one.
bool restore_image(Lcd& lcd, const std::function<uint8_t(uint32_t)>& byte);

}  // namespace platform
