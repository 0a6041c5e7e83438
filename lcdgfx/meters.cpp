// Bar graphs, edge meters and titled boxes.
#include "lcdgfx/meters.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/dos.h"

using platform::FarPtr;

namespace {

// Both point into one static block that holds the two bitmaps. They are current only while
// pointers_loaded_at equals GfxLoads(), so the drawing code fetches them through PointerRight and
// PointerDown each time instead of keeping a copy.
FarPtr pointer_right, pointer_down;
uint32_t pointers_loaded_at;

// The pointer bitmaps into the program's data, on first use after GfxLoad.
void load_pointer_bitmaps() {
    if (!pointer_right.null() && pointers_loaded_at == GfxLoads()) return;
    constexpr uint16_t right_bytes = POINTER_RIGHT_W / 8 * POINTER_RIGHT_H, down_row = POINTER_DOWN_W / 8;
    // 252 bytes for the right-pointing triangle (4 x 63), then 248 for the other (8 x 31), zeroed
    // so that only the pixels inside the triangles need setting.
    uint8_t bits[right_bytes + down_row * POINTER_DOWN_H] = {};
    // Row r is inked from column 0 to the smaller of r and 62 - r: one pixel in rows 0 and 62, all
    // 32 in row 31.
    for (int r = 0; r < POINTER_RIGHT_H; r++)
        for (int c = 0; c <= std::min(r, 62 - r); c++) bits[r * 4 + c / 8] |= uint8_t(0x80 >> (c % 8));
    uint8_t* down = bits + right_bytes;
    // Each row is a pixel shorter at both ends than the one above: row 0 covers columns 2 to 62,
    // row 30 column 32 alone.
    for (int r = 0; r < POINTER_DOWN_H; r++)
        for (int c = r + 2; c <= 62 - r; c++) down[r * down_row + c / 8] |= uint8_t(0x80 >> (c % 8));
    pointer_right = platform::static_alloc(sizeof bits);
    platform::write_mem(pointer_right, bits, sizeof bits);
    pointer_down = pointer_right + right_bytes;
    pointers_loaded_at = GfxLoads();
}

// A record's fields in far memory.
struct Rec {
    FarPtr p;
    uint8_t b(uint16_t at) const { return platform::peekb(p + at); }
    void setb(uint16_t at, uint8_t v) const { platform::pokeb(p + at, v); }
    int16_t w(uint16_t at) const { return int16_t(platform::peekw(p + at)); }
    void setw(uint16_t at, int v) const { platform::pokew(p + at, uint16_t(v)); }
    TRect rect(uint16_t at) const { return PeekRect(p + at); }
    void set_rect(uint16_t at, const TRect& r) const { PokeRect(p + at, r); }
    FarPtr ptr(uint16_t at) const { return PeekPtr(p + at); }
    void set_ptr(uint16_t at, FarPtr v) const { PokePtr(p + at, v); }
};

// The scale fields, read from a record and written back.
struct Scale {
    double scale = 0;
    int16_t offset = 0, min = 0, max = 0, step = 0;
    uint8_t horizontal = 0;
    TRect box;

    // `at` is where the scale begins in the record, so one routine serves bar graphs and edge
    // meters, which keep it at different offsets. The real is copied as raw bytes.
    static Scale load(const Rec& r, uint16_t at) {
        Scale s;
        platform::read_mem(r.p + (at + tscale::SCALE), &s.scale, sizeof s.scale);
        s.offset = r.w(at + tscale::OFFSET), s.min = r.w(at + tscale::MIN), s.max = r.w(at + tscale::MAX);
        s.step = r.w(at + tscale::STEP), s.horizontal = r.b(at + tscale::HORIZONTAL);
        s.box = r.rect(at + tscale::BOX);
        return s;
    }
    void store(const Rec& r, uint16_t at) const {
        platform::write_mem(r.p + (at + tscale::SCALE), &scale, sizeof scale);
        r.setw(at + tscale::OFFSET, offset), r.setw(at + tscale::MIN, min), r.setw(at + tscale::MAX, max);
        r.setw(at + tscale::STEP, step), r.setb(at + tscale::HORIZONTAL, horizontal);
        r.set_rect(at + tscale::BOX, box);
    }
    int32_t pos(int32_t v) const { return ScalePos(scale, offset, v); }

    // Sets the range with `pixels` over max - min.
    void set_range(int pixels, int16_t lo, int16_t hi, int16_t st, uint8_t across) {
        // Tested by hand, since a floating-point division by zero would give an infinity and carry
        // on.
        if (hi == lo) DivisionError();
        scale = double(pixels) / (int32_t(hi) - lo);
        offset = int16_t(-lo), min = lo, max = hi, step = st, horizontal = across;
    }
    // Every tick value min, min + step, ... up to max. The count runs in 32
    // bits, so that it ends for every range (a 16-bit one would wrap past
    // 32767 when max + step does); a step below 0 gives the tick of min alone.
    template <class F>
    void each_tick(F tick) const {
        // For 0 to 100 with step 25 the ticks are 0, 25, 50, 75 and 100. A step of 0 means no
        // ticks, and without this return the loop would never leave min.
        if (step == 0) return;
        for (int32_t v = min; v <= max && v >= min; v += step) tick(v);
    }
};

// Coordinate sums are cut to 16 bits, the width of the record's words.
int16_t add(int a, int b) { return int16_t(uint16_t(a + b)); }
// The shift is unsigned, so v must not be negative: half(7) is 3, but half(-2) would be 32767.
int16_t half(int v) { return int16_t(uint16_t(v) >> 1); }

void line(int x1, int y1, int x2, int y2) {
    DrawLine({int16_t(x1), int16_t(y1)}, {int16_t(x2), int16_t(y2)}, FgLine, FgMode, PLANES_BOTH);
}

TRect shrunk(TRect r, int by) {
    TRect o;
    InflateRect(r, o, int16_t(-by), int16_t(-by));
    return o;
}

// The record with the screen under r saved in its block.
Rec new_record(uint16_t bytes, TRect r, uint16_t save_buf, uint16_t save_size) {
    Rec m{GetMem(bytes)};
    uint16_t size;
    // The screen has to be saved before the init routines paint over r. The record comes back
    // without markers and with only its two save fields set; the rest is up to the caller.
    FarPtr buf = SaveUnder(r, size);
    m.setw(save_size, size);
    m.set_ptr(save_buf, buf);
    return m;
}

// Marker check; on failure the pop-up with the caption.
bool alive(FarPtr m, std::string_view caption) {
    if (Initialised(m)) return true;
    NoInit(caption);
    return false;
}

// ---- Bar graphs ----

void init_bar(PBargrph p, TRect r, int16_t min, int16_t max, int16_t step, bool boxed, bool across) {
    using namespace bargrph;
    Rec m{p};
    m.set_rect(OUTER, r);
    FillRect(r, BgPattern, MODE_NORMAL, PLANES_BOTH);
    // The bar's area is r less one pixel all round for the frame and, when there are ticks, two
    // more on both long sides, where the ticks are drawn clear of the bar.
    TRect bar = r;
    if (boxed) {
        DrawBox(r);
        bar = shrunk(r, 1);
    }
    if (step != 0) {
        if (across) bar.y1 = add(bar.y1, 2), bar.y2 = add(bar.y2, -2);
        else bar.x1 = add(bar.x1, 2), bar.x2 = add(bar.x2, -2);
    }
    Scale s;
    // Positions are measured from the outer rectangle, not from the bar's area. In a boxed graph
    // the bar starts one pixel in, so a bar of length n ends on column r.x1 + n, the first column
    // of the tick for the same value.
    s.box = r;
    s.set_range(across ? RectWidth(bar) : RectHeight(bar), min, max, step, across ? 1 : 0);
    s.each_tick([&](int32_t v) {
        if (across) {
            int x = s.box.x1 + s.pos(v);
            // A tick is two pixels thick and drawn on both sides of the bar, from the outer edge
            // up to the pixel before the bar.
            for (int t = x; t <= x + 1; t++) line(t, r.y1, t, bar.y1 - 1), line(t, r.y2, t, bar.y2 + 1);
        } else {
            int y = s.box.y2 - s.pos(v);
            for (int t = y; t >= y - 1; t--) line(r.x1, t, bar.x1 - 1, t), line(r.x2, t, bar.x2 + 1, t);
        }
    });
    s.store(m, SCALE);
    m.setw(LEN, 0);
    // The empty bar is kept as its starting line, with LEN 0 to say that nothing is painted yet.
    // The first growth in set_bar begins on that very line.
    if (across) bar.x2 = bar.x1;
    else bar.y1 = bar.y2;
    m.set_rect(BAR, bar);
    m.set_rect(DELTA, bar);
    // The markers are set here and not in new_bar, so a bar set up in the program's own record
    // also passes the check in SetBarGraph and BarLabel.
    MarkAlive(p);
}

PBargrph new_bar(TRect r, int16_t min, int16_t max, int16_t step, bool boxed, bool across) {
    Rec m = new_record(bargrph::BYTES, r, bargrph::SAVE_BUF, bargrph::SAVE_SIZE);
    init_bar(m.p, r, min, max, step, boxed, across);
    return m.p;
}

// pos(v) on the scale of a record, reading only the two fields it needs.
int32_t record_pos(const Rec& m, uint16_t scale_at, int16_t v) {
    double scale;
    platform::read_mem(m.p + (scale_at + tscale::SCALE), &scale, sizeof scale);
    return ScalePos(scale, m.w(scale_at + tscale::OFFSET), v);
}

// The bar's new length n against its length now; only the strip between the
// two ends is painted.
void set_bar(PBargrph p, int16_t value, bool across) {
    using namespace bargrph;
    Rec m{p};
    // Nothing here clamps the value, and the length is taken as unsigned, so callers keep it
    // between min and max.
    uint16_t n = uint16_t(record_pos(m, SCALE, value)), len = uint16_t(m.w(LEN));
    if (n == len) return;
    TRect bar = m.rect(BAR), delta = m.rect(DELTA);
    FarPtr pattern;
    if (n > len) {
        // Growing from 10 to 15 paints columns x1 + 9 to x1 + 14. The old last column is painted
        // again, which changes nothing in normal mode.
        if (across) delta.x1 = bar.x2, delta.x2 = bar.x2 = add(bar.x1, n - 1);
        else delta.y2 = bar.y1, delta.y1 = bar.y1 = add(bar.y2, -n + 1);
        pattern = FgPattern;
    } else {
        // Shrinking from 15 to 6 clears columns x1 + 6 to x1 + 14 and leaves the stored end at x1
        // + 6, the first cleared column, where the next growth must start. BAR can thus reach one
        // pixel past the paint; LEN holds the true length.
        if (across) delta.x1 = add(bar.x1, n), delta.x2 = bar.x2, bar.x2 = add(bar.x1, n);
        else delta.y1 = bar.y1, delta.y2 = bar.y1 = add(bar.y2, -n);
        pattern = BgPattern;
    }
    FillRect(delta, pattern, MODE_NORMAL, PLANES_BOTH);
    m.set_rect(BAR, bar);
    m.set_rect(DELTA, delta);
    m.setw(LEN, n);
}

// ---- Edge meters ----

struct EdgeShape {
    // True for a horizontal scale, whose pointer sits above it and points down; false for an
    // upright one, whose pointer sits to its left.
    bool across;
    FarPtr bits() const { return across ? PointerDown() : PointerRight(); }
    uint16_t bw() const { return across ? POINTER_DOWN_W : POINTER_RIGHT_W; }
    uint16_t bh() const { return across ? POINTER_DOWN_H : POINTER_RIGHT_H; }
};

void draw_pointer(const Rec& m, EdgeShape e, TRect window) {
    // The same offset is used for columns and rows. It skips the wide part of the triangle, so
    // that what remains is a smaller triangle with the same apex.
    uint16_t src = uint16_t(m.w(edgemet::SRC_OFFSET));
    ViewBitmap(e.bits(), e.bw(), e.bh(), src, src, window, MODE_TOGGLE, PLANES_BOTH);
}

void init_edge(PEdgemet p, TRect r, int16_t min, int16_t max, int16_t step, bool across) {
    using namespace edgemet;
    Rec m{p};
    m.set_rect(OUTER, r);
    FillRect(r, BgPattern, MODE_NORMAL, PLANES_BOTH);
    TRect area, box;
    // Half of r's extent across the scale goes to the pointer, the rest to the scale box.
    uint16_t h = uint16_t(across ? RectHeight(r) : RectWidth(r)) >> 1;
    if (across) {
        SplitDown(r, area, box, h);
        // Both parts also give up h pixels at the left (at the top for an upright meter), room for
        // the half of the pointer that sticks out past that end of the scale. The one extra pixel
        // parts the pointer from the box.
        area.x1 = add(area.x1, h), box.x1 = add(box.x1, h), box.y1 = add(box.y1, 1);
    } else {
        SplitAcross(r, area, box, h);
        area.y1 = add(area.y1, h), box.y1 = add(box.y1, h), box.x1 = add(box.x1, 1);
    }
    Scale s;
    s.box = box;
    // One less than the extent, so that max falls on the box's far edge: a box 101 pixels wide
    // with 0 to 50 has a scale of 2, and pos(50) is 100.
    s.set_range((across ? RectWidth(box) : RectHeight(box)) - 1, min, max, step, across ? 1 : 0);
    m.setw(MIN_COPY, min);
    DrawBox(box);
    s.each_tick([&](int32_t v) {
        if (across) {
            int x = box.x1 + s.pos(v);
            line(x, box.y1 + 1, x, box.y2 - 1);
        } else {
            int y = box.y2 - s.pos(v);
            line(box.x1 + 1, y, box.x2 - 1, y);
        }
    });
    s.store(m, SCALE);
    int16_t size = across ? RectHeight(area) : RectWidth(area);
    TRect window = area;
    // The window places the apex on the position of min. Upright with size 10, the bitmap is read
    // from row 22, so apex row 31 is the tenth row of the window, which is area.y2. Across, it is
    // read from column 21, and apex column 32 lands on area.x1.
    if (across) window.x1 = add(area.x1, -size - 1), window.x2 = add(area.x1, size - 1);
    else window.y1 = add(area.y2, -size + 1), window.y2 = add(area.y2, size + 1);
    m.setw(PTR_SIZE, size);
    m.set_rect(PTR_AREA, area);
    m.setw(SRC_OFFSET, uint16_t((across ? 31 : 32) - size));
    // WINDOW must always tell where the pointer now stands on the screen, because set_edge erases
    // it by drawing once more in the same place.
    m.set_rect(WINDOW, window);
    draw_pointer(m, {across}, window);
}

PEdgemet new_edge(TRect r, int16_t min, int16_t max, int16_t step, bool across) {
    Rec m = new_record(edgemet::BYTES, r, edgemet::SAVE_BUF, edgemet::SAVE_SIZE);
    init_edge(m.p, r, min, max, step, across);
    // init_edge sets no markers. A record set up with InitEdgeUp or InitEdgeAcross needs MarkAlive
    // from its owner before set_edge or EdgeLabel will accept it.
    MarkAlive(m.p);
    return m.p;
}

// The pointer moves only when its place changes: erased where it was and
// drawn where it goes, both in the self-inverting mode.
void set_edge(PEdgemet p, int16_t value, bool across) {
    using namespace edgemet;
    if (!alive(p, "Vertmet:")) return;
    Rec m{p};
    // Within a stored rectangle x1 is at byte 0, y1 at 2 and y2 at 6, hence the offsets added
    // below.
    uint16_t box = SCALE + tscale::BOX, window_at = WINDOW;
    int16_t size = m.w(PTR_SIZE), pos = int16_t(record_pos(m, SCALE, value));
    // Upright with size 10, the box's bottom at 100 and a position of 30, `at` is 71 and the
    // window runs from 61 to 81, its apex row on 70. For min this gives the window that init_edge
    // stored.
    int16_t at = across ? add(m.w(box), pos - 1) : add(m.w(box + 6), -pos + 1);
    int16_t start = add(at, -size);
    // The window's size is fixed, so comparing its leading edge is enough. Values that round to
    // the same pixel cause no flicker.
    if (start == m.w(window_at + (across ? 0 : 2))) return;
    TRect window = m.rect(WINDOW);
    // This first draw must use the old window, as toggling the same pixels again removes them. The
    // new window is stored before the second draw.
    draw_pointer(m, {across}, window);
    if (across) window.x1 = start, window.x2 = add(at, size);
    else window.y1 = start, window.y2 = add(at, size);
    m.set_rect(WINDOW, window);
    draw_pointer(m, {across}, window);
}

// The caption of tick k beside a scale: right of an upward one, centred on
// the tick; under an across one, one character below the other.
void label(const Scale& s, uint16_t k, std::string_view text) {
    // The offset is 0 because k x step already counts from min: with step 25 and a scale of 2,
    // tick 3 lies 150 pixels along. Tick 0 is min itself.
    int32_t p = ScalePos(s.scale, 0, uint16_t(k * uint16_t(s.step)));
    int16_t n = int16_t(std::min<size_t>(text.size(), 255)), W = CharW(), H = CharH();
    if (s.horizontal == 0) {
        int16_t y = add(s.box.y2, -p);
        int16_t top = add(y, -half(H));
        TextLeft({s.box.x2, top, add(s.box.x2, n * W), add(top, H)}, text, 2);
    } else {
        int16_t x = add(s.box.x1, p);
        int16_t left = add(x, -half(W));
        // The rectangle is one character wide and n high, so the caption hangs down from the box's
        // lower edge.
        TextTop({left, s.box.y2, add(left, W), add(s.box.y2, n * H)}, text, 2);
    }
}

}  // namespace

int32_t ScalePos(double scale, int16_t offset, int32_t v) {
    // Adding 0.5 before cutting rounds to the nearest pixel from 0 up: 3.5 becomes 4 and 3.4
    // becomes 3. Below 0 the cut goes towards zero, so -1.2 gives 0.
    double p = std::trunc((v + offset) * scale + 0.5);
    // a value far past the range lands far off the screen, never past 32 bits
    if (!(p > -2147483648.0)) return INT32_MIN;
    if (!(p < 2147483647.0)) return INT32_MAX;
    return int32_t(p);
}

void DivisionError() { RunTimeError(200, "Runtime error 200: division by zero\n"); }

FarPtr PointerRight() {
    load_pointer_bitmaps();
    return pointer_right;
}
FarPtr PointerDown() {
    load_pointer_bitmaps();
    return pointer_down;
}

PBargrph NewBarAcross(TRect r, int16_t min, int16_t max, int16_t step, bool boxed) {
    return new_bar(r, min, max, step, boxed, true);
}
PBargrph NewBarUp(TRect r, int16_t min, int16_t max, int16_t step, bool boxed) {
    return new_bar(r, min, max, step, boxed, false);
}
void InitBarAcross(PBargrph m, TRect r, int16_t min, int16_t max, int16_t step, bool boxed) {
    init_bar(m, r, min, max, step, boxed, true);
}
void InitBarUp(PBargrph m, TRect r, int16_t min, int16_t max, int16_t step, bool boxed) {
    init_bar(m, r, min, max, step, boxed, false);
}
void SetBarAcross(PBargrph m, int16_t value) { set_bar(m, value, true); }
void SetBarUp(PBargrph m, int16_t value) { set_bar(m, value, false); }

void SetBarGraph(PBargrph m, int16_t value) {
    if (!alive(m, "Bargrph:")) return;
    // The direction comes from the record, so the caller need not know which kind of bar it holds.
    set_bar(m, value, platform::peekb(m + (bargrph::SCALE + tscale::HORIZONTAL)) == 1);
}

void BarLabel(PBargrph m, uint16_t k, std::string_view s) {
    if (!alive(m, "Bargrph:")) return;
    label(Scale::load({m}, bargrph::SCALE), k, s);
}

PEdgemet NewEdgeUp(TRect r, int16_t min, int16_t max, int16_t step) { return new_edge(r, min, max, step, false); }
PEdgemet NewEdgeAcross(TRect r, int16_t min, int16_t max, int16_t step) { return new_edge(r, min, max, step, true); }
void InitEdgeUp(PEdgemet m, TRect r, int16_t min, int16_t max, int16_t step) { init_edge(m, r, min, max, step, false); }
void InitEdgeAcross(PEdgemet m, TRect r, int16_t min, int16_t max, int16_t step) {
    init_edge(m, r, min, max, step, true);
}
void SetEdgeUp(PEdgemet m, int16_t value) { set_edge(m, value, false); }
void SetEdgeAcross(PEdgemet m, int16_t value) { set_edge(m, value, true); }

void EdgeLabel(PEdgemet m, uint16_t k, std::string_view s) {
    if (!alive(m, "Edgemet:")) return;
    label(Scale::load({m}, edgemet::SCALE), k, s);
}

// ---- Titled boxes ----

PTitldBx NewTitledBox(TRect r, std::string_view title, uint8_t side, uint8_t align) {
    Rec m = new_record(titldbx::BYTES, r, titldbx::SAVE_BUF, titldbx::SAVE_SIZE);
    InitTitledBox(m.p, r, title, side, align);
    MarkAlive(m.p);
    return m.p;
}

void InitTitledBox(PTitldBx p, TRect r, std::string_view title, uint8_t side, uint8_t align) {
    using namespace titldbx;
    Rec m{p};
    // The length is stored in a single byte.
    title = title.substr(0, 255);
    m.set_rect(OUTER, r);
    FillRect(r, BgPattern, MODE_NORMAL, PLANES_BOTH);
    m.setb(TITLE, uint8_t(title.size()));
    platform::write_mem(p + (TITLE + 1), title.data(), title.size());
    m.setb(SIDE, side), m.setb(ALIGN, align);
    TRect strip, body;
    // The split distance belongs to the first part, upper or left. For a strip at the bottom or
    // right it is therefore what remains of r once the strip is taken off.
    switch (side) {
    case SIDE_TOP: SplitDown(r, strip, body, uint16_t(CharH() + 2)); break;
    case SIDE_BOTTOM: SplitDown(r, body, strip, uint16_t(RectHeight(r) - (CharH() + 3))); break;
    case SIDE_LEFT: SplitAcross(r, strip, body, uint16_t(CharW() + 2)); break;
    case SIDE_RIGHT: SplitAcross(r, body, strip, uint16_t(RectWidth(r) - (CharW() + 3))); break;
    default:  // no strip and no body: nothing is drawn
        // Cleared so that GetBody does not hand out whatever the memory held before.
        m.set_rect(TITLE_BOX, {}), m.set_rect(BODY, {});
        return;
    }
    m.set_rect(TITLE_BOX, strip), m.set_rect(BODY, body);
    DrawBox(strip);
    DrawBox(body);
    bool across = side == SIDE_TOP || side == SIDE_BOTTOM;
    // Alignment 0 counts only for a strip across and 3 only for an upright one; any other pairing
    // leaves the strip without its caption.
    if (across && align == 0) TextLeft(strip, title, 2);
    if (across && align == 1) TextCentered(strip, title);
    if (!across && align == 3) TextTop(strip, title, 2);
    if (!across && align == 1) TextCenteredDown(strip, title);
}

void HighlightTitle(PTitldBx m) {
    // Returns silently, where GetBody and DisposeTitledBox show the pop-up.
    if (!Initialised(m)) return;
    FillRect(shrunk(PeekRect(m + titldbx::TITLE_BOX), 1), FgPattern, MODE_TOGGLE, PLANES_BOTH);
}

void GetBody(PTitldBx m, TRect& r) {
    // On failure r keeps the caller's value.
    if (!alive(m, "TitldBx:")) return;
    r = PeekRect(m + titldbx::BODY);
}

void DisposeTitledBox(PTitldBx p) {
    if (!alive(p, "TitldBx:")) return;
    Rec m{p};
    // Marked before it is freed, while the record is still the box's own. The fields behind the
    // markers stay readable for the steps below.
    MarkDead(p);
    FarPtr buf = m.ptr(titldbx::SAVE_BUF);
    // This brings back the screen as it was when the box was made, so overlapping boxes have to go
    // newest first.
    RestoreImage(buf);
    FreeMem(buf);
    FreeMem(p);
}
