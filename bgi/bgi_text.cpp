// Text: the 8 x 8 default font and the stroke fonts, placement, direction, size.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "bgi/bgi_internal.h"
#include "bgi/stroke_fonts.h"

using namespace bgi;

namespace {

// A stroke glyph: its advance and its strokes, in font units (y down, baseline at 0).
struct Glyph {
    // The distance to the next character's origin, which can differ from the extent of the
    // strokes.
    int width = 0;
    std::vector<std::vector<PointType>> strokes;
};
struct StrokeFont {
    std::vector<Glyph> glyphs;  // ASCII 32 on
};

constexpr int BASELINE = 9, CAP_TOP = -12;  // the fonts' grid: capitals stand on 9 and reach -12
// The height of a capital, 21 units; TextHeight scales it to pixels.
constexpr int ASCENT = BASELINE - CAP_TOP;

// Each record has an eight-character header whose last three hold the number of coordinate pairs.
// The first pair gives the left and right edges, the rest are points, and every coordinate is its
// character less 'R'.
StrokeFont parse(std::string_view d) {
    StrokeFont f;
    size_t i = 0;
    while (i + 8 <= d.size()) {
        int n = 0;
        for (size_t k = 5; k < 8; k++)
            if (d[i + k] >= '0' && d[i + k] <= '9') n = n * 10 + (d[i + k] - '0');
        i += 8;
        // A record with no pairs, or one running past the end, stops the parse; glyphs already
        // read are kept.
        if (n < 1 || i + 2 * size_t(n) > d.size()) break;
        Glyph g;
        // Edges 'J' and 'Z' give -8 and 8, so the advance is 16. Points are shifted by left to
        // start at the origin.
        int left = d[i] - 'R', right = d[i + 1] - 'R';
        g.width = right - left;
        std::vector<PointType> stroke;
        for (int k = 1; k < n; k++) {
            char cx = d[i + 2 * k], cy = d[i + 2 * k + 1];
            // This pair lifts the pen: the stroke so far is stored and a new one begins. Empty
            // strokes are never stored, which lets draw_text read stroke[0] unchecked.
            if (cx == ' ' && cy == 'R') {
                if (!stroke.empty()) g.strokes.push_back(stroke);
                stroke.clear();
                continue;
            }
            stroke.push_back({cx - 'R' - left, cy - 'R' - BASELINE});
        }
        if (!stroke.empty()) g.strokes.push_back(stroke);
        f.glyphs.push_back(std::move(g));
        i += 2 * size_t(n);
    }
    return f;
}

const StrokeFont& stroke_font(int font) {
    // The fonts are parsed on first use and kept. Font numbers start at 1 here, so callers deal
    // with DefaultFont before coming this way.
    static std::vector<StrokeFont> fonts;
    if (fonts.empty())
        for (int k = 0; k < STROKE_FONTS; k++) fonts.push_back(parse(STROKE_FONT_DATA[k]));
    return fonts[size_t(font - 1)];
}

const Glyph* glyph(int font, unsigned char c) {
    const StrokeFont& f = stroke_font(font);
    // Control codes use the space glyph and codes past the table use '?'. The result is null only
    // when the table lacks even that.
    size_t k = c >= 32 ? size_t(c - 32) : 0;
    if (k >= f.glyphs.size()) k = '?' - 32;
    return k < f.glyphs.size() ? &f.glyphs[k] : nullptr;
}

// Pixels per font unit: a size of 3 is one pixel a unit (6 for the small font);
// UserCharSize takes the user's ratios instead of the size.
double unit() { return S().text.Font == SmallFont ? 6.0 : 3.0; }
double scale_x() {
    const State& s = S();
    // Size 4 gives 4/3 pixels a unit, or 4/6 in the small font.
    return s.text.CharSize == UserCharSize ? double(s.multx) / s.divx : s.text.CharSize / unit();
}
double scale_y() {
    const State& s = S();
    return s.text.CharSize == UserCharSize ? double(s.multy) / s.divy : s.text.CharSize / unit();
}
int bitmap_size() { return std::max(1, S().text.CharSize); }

// Where a point along the text (u) and down from the text's top (v) lands.
struct Place {
    int x0, y0;
    bool vert;
    PointType at(double u, double v) const {
        int iu = int(std::lround(u)), iv = int(std::lround(v));
        // Vertical text runs up the screen, so u is taken from y, while v, down from the text's
        // top, moves right.
        return vert ? PointType{x0 + iv, y0 - iu} : PointType{x0 + iu, y0 + iv};
    }
};

// Steps like thin_line but ignores line style and write mode, so glyphs stay solid.
void solid_line(PointType a, PointType b) {
    State& s = S();
    int dx = std::abs(b.X - a.X), dy = -std::abs(b.Y - a.Y);
    int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1, err = dx + dy;
    for (;;) {
        plot(a.X, a.Y, s.color);
        if (a.X == b.X && a.Y == b.Y) break;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, a.X += sx;
        if (e2 <= dx) err += dx, a.Y += sy;
    }
}

void draw_text(int x, int y, const std::string& str) {
    State& s = S();
    int w = TextWidth(str), h = TextHeight(str);
    bool vert = s.text.Direction == VertDir;
    Place p{};
    p.vert = vert;
    // Turned text is h wide and w tall, so the two measures swap roles. It starts at its bottom
    // end: with w = 48 and h = 16, centring puts the origin 8 left of x and 24 below y.
    if (vert) {
        p.x0 = s.vp.x1 + x - (s.text.Horiz == CenterText ? h / 2 : s.text.Horiz == RightText ? h : 0);
        p.y0 = s.vp.y1 + y + (s.text.Vert == CenterText ? w / 2 : s.text.Vert == TopText ? w : 0);
    } else {
        p.x0 = s.vp.x1 + x - (s.text.Horiz == CenterText ? w / 2 : s.text.Horiz == RightText ? w : 0);
        p.y0 = s.vp.y1 + y - (s.text.Vert == TopText ? 0 : s.text.Vert == CenterText ? h / 2 : h);
    }
    if (s.text.Font == DefaultFont) {
        int n = bitmap_size();
        for (size_t k = 0; k < str.size(); k++) {
            // The cast keeps characters above 127 from becoming negative indexes.
            const uint8_t* g = &s.font8[size_t(static_cast<unsigned char>(str[k])) * 8];
            for (int r = 0; r < 8; r++)
                for (int c = 0; c < 8; c++) {
                    if (!(g[r] & (0x80 >> c))) continue;
                    for (int i = 0; i < n; i++)
                        for (int j = 0; j < n; j++) {
                            // Each font pixel becomes an n by n block. At n = 2, column 3 of the
                            // second character covers u = 22 and 23.
                            PointType q = p.at(double(int(k) * 8 * n + c * n + i), double(r * n + j));
                            plot(q.X, q.Y, s.color);
                        }
                }
        }
        return;
    }
    double sx = scale_x(), sy = scale_y(), u = 0;
    for (unsigned char c : str) {
        const Glyph* g = glyph(s.text.Font, c);
        if (!g) continue;
        for (const auto& stroke : g->strokes) {
            // Stroke y is 0 on the baseline and negative above it, so adding h puts the baseline
            // at the bottom of the text box and the capitals' tops at 0.
            PointType prev = p.at(u + stroke[0].X * sx, h + stroke[0].Y * sy);
            // A lone point has no segment for the loop below, so it is drawn here as a dot.
            if (stroke.size() == 1) plot(prev.X, prev.Y, s.color);
            for (size_t k = 1; k < stroke.size(); k++) {
                PointType q = p.at(u + stroke[k].X * sx, h + stroke[k].Y * sy);
                solid_line(prev, q);
                prev = q;
            }
        }
        // The position stays fractional and is rounded only in at(), so errors do not build up
        // along the string.
        u += g->width * sx;
    }
}

}  // namespace

void OutTextXY(int x, int y, const std::string& s) {
    if (!on()) return;
    log_text(s);
    draw_text(x, y, s);
    flush();
}

void OutText(const std::string& s) {
    if (!on()) return;
    State& st = S();
    OutTextXY(st.cpx, st.cpy, s);
    // The current position advances only for left-justified horizontal text, where the end of one
    // string is the start of the next.
    if (st.text.Direction == HorizDir && st.text.Horiz == LeftText) st.cpx += TextWidth(s);
}

void SetTextStyle(int font, int direction, int size) {
    State& s = S();
    if (font < DefaultFont || font > GothicFont) return fail(grInvalidFont);
    if (direction != HorizDir && direction != VertDir) return fail(grError);
    s.text.Font = font, s.text.Direction = direction;
    // Sizes outside the range are pulled in rather than refused: 25 becomes 10.
    s.text.CharSize = std::clamp(size, font == DefaultFont ? 1 : 0, 10);
}

void SetTextJustify(int horiz, int vert) {
    if (horiz < LeftText || horiz > RightText || vert < BottomText || vert > TopText) return fail(grError);
    S().text.Horiz = horiz, S().text.Vert = vert;
}

void SetUserCharSize(int multx, int divx, int multy, int divy) {
    // Zero divisors must not get through, because scale_x and scale_y divide by them.
    if (multx <= 0 || divx <= 0 || multy <= 0 || divy <= 0) return fail(grError);
    State& s = S();
    s.multx = multx, s.divx = divx, s.multy = multy, s.divy = divy;
    // The default font reads CharSize as a whole-number magnification, so there the ratios are
    // stored but not switched on.
    if (s.text.Font != DefaultFont) s.text.CharSize = UserCharSize;
}

void GetTextSettings(TextSettingsType& ts) { ts = S().text; }

int TextWidth(const std::string& str) {
    const State& s = S();
    if (s.text.Font == DefaultFont) return int(str.size()) * 8 * bitmap_size();
    double u = 0;
    for (unsigned char c : str)
        if (const Glyph* g = glyph(s.text.Font, c)) u += g->width * scale_x();
    // Widths are summed first and rounded once, matching how draw_text advances. The length is
    // measured along the text in either direction.
    return int(std::lround(u));
}

// The height depends on font and size, not on the string: at size 4 a 21-unit capital gives 28
// pixels.
int TextHeight(const std::string&) {
    const State& s = S();
    if (s.text.Font == DefaultFont) return 8 * bitmap_size();
    return int(std::lround(ASCENT * scale_y()));
}
