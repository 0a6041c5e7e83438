// Drawing, text placement and screen save: one firmware call per line,
// fill, bitmap or character, with the block built on the stack.
#include "lcdgfx/gfx_blocks.h"

using platform::FarPtr;
using gfx_block::get_font;
using gfx_block::put_font;
using gfx_block::put_rect;

namespace {

// Turns drawing requests into firmware blocks, with positions worked out in wrapping 16-bit
// arithmetic. The text placement routines compute only a starting point and a step per character;
// DrawString then walks the string and DrawChar makes one call for each character. The bitmap
// routines adjust the source area first and meet in bitblt. Cell sizes come from GfxFont through
// CharW and CharH, so the graphics font must be chosen before text is placed.
int16_t add(int v, int w) { return int16_t(uint16_t(v + w)); }
// v as an unsigned 16-bit value, halved: text wider than its rectangle wraps far away.
int16_t half(int v) { return int16_t(uint16_t(v) >> 1); }
// A string as the card keeps one: at most 255 characters.
std::string_view pstring(std::string_view s) { return s.substr(0, 255); }
// Measures the cut string, so that centring agrees with what DrawString draws: 300 characters
// count as 255.
int16_t len(std::string_view s) { return int16_t(pstring(s).size()); }

// The destination is only a top-left point; the size drawn follows from the source rectangle,
// whose corners are inclusive.
void bitblt(FarPtr bits, int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2, uint16_t row_bytes, int16_t dx,
            int16_t dy, uint8_t mode, uint8_t planes) {
    fw_block b(fw::graphics::BITMAP_COPY);
    put_rect(b, 2, {sx1, sy1, sx2, sy2});
    b.setw(10, row_bytes);
    b.setp(12, bits);
    b.setw(16, uint16_t(dx)), b.setw(18, uint16_t(dy));
    b.set(26, mode), b.set(27, planes);
    VideoCall(b.ptr());
}

}  // namespace

void DrawLine(TPoint p1, TPoint p2, uint8_t line, uint8_t mode, uint8_t planes) {
    fw_block b(fw::graphics::LINE);
    b.setw(2, uint16_t(p1.x)), b.setw(4, uint16_t(p1.y));
    b.setw(6, uint16_t(p2.x)), b.setw(8, uint16_t(p2.y));
    b.set(10, line), b.set(11, 0), b.set(12, 0), b.set(13, mode), b.set(14, planes);
    VideoCall(b.ptr());
}

void DrawBox(TRect r, uint8_t line, uint8_t mode, uint8_t planes) {
    DrawLine({r.x1, r.y1}, {r.x2, r.y1}, line, mode, planes);
    DrawLine({r.x2, r.y1}, {r.x2, r.y2}, line, mode, planes);
    DrawLine({r.x2, r.y2}, {r.x1, r.y2}, line, mode, planes);
    DrawLine({r.x1, r.y2}, {r.x1, r.y1}, line, mode, planes);
}

void DrawBox(TRect r) { DrawBox(r, FgLine, FgMode, PLANES_BOTH); }

void FillRect(TRect r, FarPtr pattern, uint8_t mode, uint8_t planes) {
    fw_block b(fw::graphics::PATTERN_FILL);
    put_rect(b, 2, r);
    b.setp(10, pattern);
    b.set(14, mode), b.set(15, planes);
    VideoCall(b.ptr());
}

// Clips at the left and top edges only, by moving the source corner in as far as the bitmap sticks
// out. With w = 16, x = -3 draws source columns 3 to 15 at column 0, and x = -16 draws nothing.
void PutBitmap(FarPtr bits, uint16_t w, uint16_t h, int16_t x, int16_t y, uint8_t mode, uint8_t planes) {
    int16_t sx = 0, sy = 0;
    if (x < 0) {
        if (-int32_t(x) >= w) return;
        sx = int16_t(-x), x = 0;
    }
    if (y < 0) {
        if (-int32_t(y) >= h) return;
        sy = int16_t(-y), y = 0;
    }
    // The row length comes from the full width even when columns are clipped, or later rows would
    // be read from the wrong place: 17 pixels take 3 bytes.
    bitblt(bits, sx, sy, int16_t(w - 1), int16_t(h - 1), uint16_t((w + 7) / 8), x, y, mode, planes);
}

// Slides the view back when it would run past the bitmap's right or bottom edge: with bw = 100, a
// 40-pixel wide r and sx = 80, sx becomes 60 and columns 60 to 99 show. The bitmap must be at
// least as large as r.
void ViewBitmap(FarPtr bits, uint16_t bw, uint16_t bh, uint16_t sx, uint16_t sy, TRect r, uint8_t mode,
                uint8_t planes) {
    uint16_t w = uint16_t(RectWidth(r)), h = uint16_t(RectHeight(r));
    // Summed in 32 bits, as a 16-bit sum could wrap and pass the test.
    if (uint32_t(sx) + w > bw) sx = uint16_t(bw - w);
    if (uint32_t(sy) + h > bh) sy = uint16_t(bh - h);
    bitblt(bits, int16_t(sx), int16_t(sy), add(sx, w - 1), add(sy, h - 1), uint16_t((bw + 7) / 8), r.x1, r.y1, mode,
           planes);
}

void PutImage(const PictureRec& img, int16_t x, int16_t y, uint8_t mode, uint8_t planes) {
    PutBitmap(img.PicPtr, img.XDim, img.YDim, x, y, mode, planes);
}

void DrawChar(int16_t x, int16_t y, uint16_t ch, uint8_t mode, uint8_t planes) {
    fw_block b(fw::graphics::DRAW_CHAR);
    b.setw(2, uint16_t(x)), b.setw(4, uint16_t(y));
    b.setw(6, ch);
    b.set(8, mode), b.set(9, planes);
    VideoCall(b.ptr());
}

void DrawString(int16_t x, int16_t y, int16_t dx, int16_t dy, std::string_view s, uint8_t mode, uint8_t planes) {
    for (char c : pstring(s)) {
        // Through uint8_t, so that a character above 127 is not sign-extended into a glyph number
        // such as FFE9h.
        DrawChar(x, y, uint8_t(c), mode, planes);
        x = add(x, dx), y = add(y, dy);
    }
}

// Five characters of 8 pixels in a rectangle 100 wide leave 60, so the text starts 31 pixels from
// r.x1: half the rest, plus one.
void TextCentered(TRect r, std::string_view s, uint8_t mode, uint8_t planes) {
    DrawString(add(r.x1, half(RectWidth(r) - len(s) * CharW()) + 1), add(r.y1, half(RectHeight(r) - CharH())),
               CharW(), 0, s, mode, planes);
}

void TextCenteredDown(TRect r, std::string_view s, uint8_t mode, uint8_t planes) {
    DrawString(add(r.x1, half(RectWidth(r) - CharW())), add(r.y1, half(RectHeight(r) - len(s) * CharH()) + 1), 0,
               CharH(), s, mode, planes);
}

void TextLeft(TRect r, std::string_view s, int16_t off, uint8_t mode, uint8_t planes) {
    DrawString(add(r.x1, off), add(r.y1, half(RectHeight(r) - CharH()) + 1), CharW(), 0, s, mode, planes);
}

void TextTop(TRect r, std::string_view s, int16_t off, uint8_t mode, uint8_t planes) {
    DrawString(add(r.x1, half(RectWidth(r) - CharW())), add(r.y1, off), 0, CharH(), s, mode, planes);
}

// Steps back half the text's length, less one: 40 pixels of text start at p.x - 19.
void TextCenteredAt(TPoint p, std::string_view s, uint8_t mode, uint8_t planes) {
    DrawString(add(p.x, -half(len(s) * CharW()) + 1), add(p.y, -half(CharH())), CharW(), 0, s, mode, planes);
}

void TextCenteredDownAt(TPoint p, std::string_view s, uint8_t mode, uint8_t planes) {
    DrawString(add(p.x, -half(CharW())), add(p.y, -half(len(s) * CharH()) + 1), 0, CharH(), s, mode, planes);
}

void TextFrom(TPoint p, std::string_view s, int16_t off, uint8_t mode, uint8_t planes) {
    DrawString(add(p.x, off), add(p.y, -half(CharH()) + 1), CharW(), 0, s, mode, planes);
}

void TextFromDown(TPoint p, std::string_view s, int16_t off, uint8_t mode, uint8_t planes) {
    DrawString(add(p.x, -half(CharW()) + 1), add(p.y, off), 0, CharH(), s, mode, planes);
}

// Places the caption's middle line half a cell and 2 pixels outside r. With a cell 8 high,
// SIDE_TOP gives y1 - 6, and TextFrom then fills rows y1 - 9 to y1 - 2. An align the side does not
// take draws nothing.
void TitleAt(TRect r, int side, int align, std::string_view s) {
    if (side == SIDE_TOP || side == SIDE_BOTTOM) {
        int16_t y = side == SIDE_TOP ? add(r.y1, -half(CharH()) - 2) : add(r.y2, half(CharH()) + 2);
        if (align == 0) TextFrom({r.x1, y}, s, 2);
        if (align == 1) TextCenteredAt({CenterX(r), y}, s);
    } else if (side == SIDE_LEFT || side == SIDE_RIGHT) {
        int16_t x = side == SIDE_LEFT ? add(r.x1, -half(CharW()) - 2) : add(r.x2, half(CharW()) + 2);
        if (align == 3) TextFromDown({x, add(r.y1, 2)}, s, 2);
        if (align == 1) TextCenteredDownAt({x, CenterY(r)}, s);
    }
}

void SetPattern(FarPtr p) {
    fw_block b(fw::graphics::SET_PATTERN);
    b.setp(2, p);
    VideoCall(b.ptr());
}

// The block carries no pattern, mode or planes, unlike that of FillRect, so SetPattern has to come
// first.
void FillCurrent(TRect r) {
    fw_block b(fw::graphics::FILL);
    put_rect(b, 2, r);
    VideoCall(b.ptr());
}

uint32_t ImageSize(TRect r) {
    fw_block b(fw::graphics::IMAGE_SIZE);
    put_rect(b, 2, r);
    VideoCall(b.ptr());
    return b.getd(10);
}

void SaveImage(TRect r, FarPtr buf) {
    fw_block b(fw::graphics::SAVE_IMAGE);
    put_rect(b, 2, r);
    b.setp(10, buf);
    VideoCall(b.ptr());
}

// Only the buffer is passed, so the place and size must come from what SaveImage left in it.
void RestoreImage(FarPtr buf) {
    fw_block b(fw::graphics::RESTORE_IMAGE);
    b.setp(2, buf);
    VideoCall(b.ptr());
}
