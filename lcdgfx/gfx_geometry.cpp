// Rectangle geometry in the card's 16-bit arithmetic: sums wrap, and the
// widths of ColumnCell and RowCell divide unsigned.
#include "lcdgfx/lcdgfx.h"

namespace {
// Computes rectangles from rectangles without touching the card. Inputs that are changed come by
// value, so the output may be the same variable as the input. Corners are inclusive, and
// neighbouring parts of a split share their border line.
int16_t add(int v, int w) { return int16_t(uint16_t(v + w)); }

// The span of cells i to j of n equal cells along [lo, hi], counted from 1.
void cell_span(int16_t lo, int16_t size, uint16_t n, uint16_t i, uint16_t j, int16_t& o1, int16_t& o2) {
    // No cells gives a size of 0 instead of a division by zero. The remainder is left over at the
    // far end: 100 pixels in 3 cells make 33 each, so cell 1 spans lo to lo + 33 and cell 2 lo +
    // 33 to lo + 66.
    uint16_t cell = n ? uint16_t(uint16_t(size) / n) : 0;
    o1 = add(lo, int16_t(uint16_t(cell * uint16_t(i - 1))));
    o2 = add(lo, int16_t(uint16_t(cell * j)));
}
}  // namespace

void SetRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, TRect& r) { r = {x1, y1, x2, y2}; }

void InflateRect(TRect r, TRect& o, int16_t dx, int16_t dy) {
    o = {add(r.x1, -dx), add(r.y1, -dy), add(r.x2, dx), add(r.y2, dy)};
}

void ExtendSide(TRect r, TRect& o, int side, int16_t amount) {
    o = r;
    switch (side) {
    case SIDE_TOP: o.y1 = add(r.y1, -amount); break;
    case SIDE_BOTTOM: o.y2 = add(r.y2, amount); break;
    case SIDE_RIGHT: o.x2 = add(r.x2, amount); break;
    case SIDE_LEFT: o.x1 = add(r.x1, -amount); break;
    default: break;
    }
}

// Counts both edge columns: x1 = 0 and x2 = 639 give 640.
int16_t RectWidth(const TRect& r) { return add(r.x2 - r.x1, 1); }
int16_t RectHeight(const TRect& r) { return add(r.y2 - r.y1, 1); }
int16_t CenterX(const TRect& r) { return int16_t(add(r.x1, r.x2) / 2); }
int16_t CenterY(const TRect& r) { return int16_t(add(r.y1, r.y2) / 2); }

void SplitAcross(TRect r, TRect& a, TRect& b, uint16_t w) {
    int16_t x = add(r.x1, w);
    a = {r.x1, r.y1, x, r.y2};
    b = {x, r.y1, r.x2, r.y2};
}

void SplitDown(TRect r, TRect& a, TRect& b, uint16_t h) {
    int16_t y = add(r.y1, h);
    a = {r.x1, r.y1, r.x2, y};
    b = {r.x1, y, r.x2, r.y2};
}

void ColumnCell(TRect r, TRect& o, uint16_t n, uint16_t i, uint16_t j) {
    o = r;
    cell_span(r.x1, RectWidth(r), n, i, j, o.x1, o.x2);
}

void RowCell(TRect r, TRect& o, uint16_t n, uint16_t i, uint16_t j) {
    o = r;
    cell_span(r.y1, RectHeight(r), n, i, j, o.y1, o.y2);
}
