// Lines, rectangles, bars, polygons, circles, arcs, ellipses, slices and fills.
#include <algorithm>
#include <cmath>

#include "bgi/bgi_internal.h"

using namespace bgi;

// Each entry is eight rows of eight pixels, one byte a row. Read with the most significant bit on
// the left, 0x01, 0x02, 0x04 moves the set pixel one column left on each row down, which gives the
// rising slash.
const uint8_t FillPatterns[12][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // EmptyFill: the background
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // SolidFill
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // LineFill: ---
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // LtSlashFill: ///
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},  // SlashFill: /// thick
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81},  // BkSlashFill: \\\ thick
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // LtBkSlashFill: \\\ .
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // HatchFill: a grid
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // XHatchFill: crossed diagonals
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // InterleaveFill
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // WideDotFill
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // CloseDotFill
};

namespace bgi {

namespace {
constexpr double PI = 3.14159265358979323846;

// View-port coordinates become screen coordinates by adding this and oy(). plot, line_abs and
// fill_span expect the sum, so each public call adds it exactly once.
int ox() { return S().vp.x1; }
int oy() { return S().vp.y1; }

// A line one pixel wide: Bresenham, the style's bit for each pixel along it.
void thin_line(int x1, int y1, int x2, int y2, int across) {
    // The pattern is read from its top bit and repeats every 16 steps: 0xF0F0 gives four pixels
    // on, four off. Bits count steps along the longer axis, not distance.
    State& s = S();
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy, i = 0;
    // A thick line widens across its longer axis: steep lines spread in x, the others in y.
    // Spreading along the line would add no width.
    bool steep = -dy > dx;
    for (;;) {
        if (s.line.Pattern & (0x8000 >> (i++ & 15))) {
            for (int k = -across; k <= across; k++)
                steep ? plot(x1 + k, y1, s.color, s.write_mode) : plot(x1, y1 + k, s.color, s.write_mode);
        }
        // The test comes after the plot, so both end points are drawn and a line of zero length
        // still gives one pixel.
        if (x1 == x2 && y1 == y2) break;
        int e2 = 2 * err;
        // Both tests use the same e2, taken before err changes, so one pass may step in x and y
        // together and move diagonally.
        if (e2 >= dy) err += dy, x1 += sx;
        if (e2 <= dx) err += dx, y1 += sy;
    }
}

// The parametric angle of an offset from an ellipse's centre, 0..360
// counter-clockwise from three o'clock (screen y grows downwards).
double angle_of(int dx, int dy, int rx, int ry) {
    // Dividing by the radii turns the ellipse into a circle first, so the angle matches the
    // parameter at_angle uses. The floor of 1 keeps a flat ellipse from dividing by zero.
    double a = std::atan2(-double(dy) / std::max(ry, 1), double(dx) / std::max(rx, 1)) * 180 / PI;
    return a < 0 ? a + 360 : a;
}

// Whether an angle lies on the way from start counter-clockwise to end.
bool within(double a, int start, int end) {
    if (end - start >= 360) return true;
    // Both the start and the span are brought into 0..360, so arcs may cross zero. From 350 to 10,
    // s is 350 and span is 20; an angle of 5 gives d = 15 and lies inside.
    double s = std::fmod(std::fmod(start, 360.0) + 360, 360.0), span = std::fmod(std::fmod(end - start, 360.0) + 360, 360.0);
    double d = std::fmod(a - s + 360, 360.0);
    return d <= span + 1e-9;
}

PointType at_angle(int x, int y, int deg, int rx, int ry) {
    // y is subtracted because screen rows grow downwards: with both radii 10, 90 degrees lands at
    // (x, y - 10).
    double t = deg * PI / 180;
    return {x + int(std::lround(rx * std::cos(t))), y - int(std::lround(ry * std::sin(t)))};
}

// An outline of the ellipse between two angles, in the current colour (view-port coordinates).
void arc_outline(int x, int y, int start, int end, int rx, int ry) {
    State& s = S();
    for (const auto& p : ellipse_outline(rx, ry))
        if (within(angle_of(p.X, p.Y, rx, ry), start, end)) plot(ox() + x + p.X, oy() + y + p.Y, s.color);
    // The centre and end points are kept in view-port coordinates for GetArcCoords, and Sector
    // reads them back to draw its two radii.
    s.arc = {x, y, 0, 0, 0, 0};
    PointType a = at_angle(x, y, start, rx, ry), b = at_angle(x, y, end, rx, ry);
    s.arc.XStart = a.X, s.arc.YStart = a.Y, s.arc.XEnd = b.X, s.arc.YEnd = b.Y;
}

int y_radius(int r) {
    const State& s = S();
    // Scales a horizontal radius by the aspect ratio so that circles look round; with the default
    // equal values the radius is unchanged.
    return int(std::lround(double(r) * s.xasp / s.yasp));
}

// The pixels inside an ellipse and between two angles, filled with the fill style.
void fill_slice(int x, int y, int start, int end, int rx, int ry) {
    for (int dy = -ry; dy <= ry; dy++) {
        double f = ry ? 1.0 - double(dy) * dy / (double(ry) * ry) : 1.0;
        // Half the row's width comes from the ellipse equation, rounded to the nearest pixel as in
        // ellipse_outline, so fill and outline meet. With both radii 5 and dy = 3, f is 0.64 and
        // half is 4, giving nine pixels.
        int half = int(std::floor(rx * std::sqrt(std::max(0.0, f)) + 0.5));
        // The centre has no direction of its own and atan2 would call it 0 degrees, so it is
        // accepted without the angle test.
        for (int dx = -half; dx <= half; dx++)
            if ((dx == 0 && dy == 0) || within(angle_of(dx, dy, rx, ry), start, end))
                plot(ox() + x + dx, oy() + y + dy, fill_value(ox() + x + dx, oy() + y + dy));
    }
}

}  // namespace

// Thick lines get one extra pixel on each side, three in all; every other thickness draws one.
void line_abs(int x1, int y1, int x2, int y2) { thin_line(x1, y1, x2, y2, S().line.Thickness == ThickWidth ? 1 : 0); }

// Both ends are included, and nothing is drawn when xa is greater than xb. Pixels replace what is
// there, whatever the write mode.
void fill_span(int y, int xa, int xb) {
    for (int x = xa; x <= xb; x++) plot(x, y, fill_value(x, y));
}

// One quadrant's points of the outline, mirrored to all four: for every column
// the nearest row, and for every row the nearest column, so the outline has no gaps.
std::vector<PointType> ellipse_outline(int rx, int ry) {
    std::vector<PointType> q;
    rx = std::max(rx, 0), ry = std::max(ry, 0);
    // Stepping by column leaves holes where the curve is steep, and stepping by row leaves them
    // where it is flat, so both passes are needed.
    for (int x = 0; x <= rx; x++) {
        double f = rx ? 1.0 - double(x) * x / (double(rx) * rx) : 1.0;
        q.push_back({x, int(std::floor(ry * std::sqrt(std::max(0.0, f)) + 0.5))});
    }
    for (int y = 0; y <= ry; y++) {
        double f = ry ? 1.0 - double(y) * y / (double(ry) * ry) : 1.0;
        q.push_back({int(std::floor(rx * std::sqrt(std::max(0.0, f)) + 0.5)), y});
    }
    std::vector<PointType> all;
    for (const auto& p : q)
        for (int sx : {1, -1})
            for (int sy : {1, -1}) all.push_back({p.X * sx, p.Y * sy});
    // Mirroring repeats points on the axes and the two passes share many others. std::unique drops
    // only adjacent equals, so the sort has to come first.
    std::sort(all.begin(), all.end(), [](const PointType& a, const PointType& b) { return a.X != b.X ? a.X < b.X : a.Y < b.Y; });
    all.erase(std::unique(all.begin(), all.end(), [](const PointType& a, const PointType& b) { return a.X == b.X && a.Y == b.Y; }),
              all.end());
    return all;
}

}  // namespace bgi

// Coordinates are relative to the view port. The line is drawn in the shared pixels first, and
// flush then sends the changed rows to the LCD.
void Line(int x1, int y1, int x2, int y2) {
    if (!on()) return;
    line_abs(ox() + x1, oy() + y1, ox() + x2, oy() + y2);
    flush();
}

void LineTo(int x, int y) {
    State& s = S();
    Line(s.cpx, s.cpy, x, y);
    // The end point becomes the current position, so successive calls to LineTo or LineRel join
    // up.
    s.cpx = x, s.cpy = y;
}

void LineRel(int dx, int dy) { LineTo(S().cpx + dx, S().cpy + dy); }

void Rectangle(int x1, int y1, int x2, int y2) {
    if (!on()) return;
    int a = ox(), b = oy();
    line_abs(a + x1, b + y1, a + x2, b + y1);
    line_abs(a + x2, b + y1, a + x2, b + y2);
    line_abs(a + x2, b + y2, a + x1, b + y2);
    line_abs(a + x1, b + y2, a + x1, b + y1);
    flush();
}

void Bar(int x1, int y1, int x2, int y2) {
    if (!on()) return;
    // fill_span and the row loop only count upwards, so corners given in the other order are
    // swapped first.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int y = y1; y <= y2; y++) fill_span(oy() + y, ox() + x1, ox() + x2);
    flush();
}

void Bar3D(int x1, int y1, int x2, int y2, int depth, bool top) {
    if (!on()) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // The front face is filled before its edges are drawn, so the outline stays on top of the
    // pattern.
    Bar(x1, y1, x2, y2);
    // The slant rises three quarters of its depth in whole pixels: a depth of 10 goes 10 right and
    // 7 up.
    int a = ox(), b = oy(), d = depth, e = depth * 3 / 4;  // the depth drawn at a slant
    line_abs(a + x1, b + y1, a + x2, b + y1);
    line_abs(a + x2, b + y1, a + x2, b + y2);
    line_abs(a + x2, b + y2, a + x1, b + y2);
    line_abs(a + x1, b + y2, a + x1, b + y1);
    if (d != 0) {
        line_abs(a + x2, b + y2, a + x2 + d, b + y2 - e);
        line_abs(a + x2 + d, b + y2 - e, a + x2 + d, b + y1 - e);
        // Without the top, the two upper slanted edges and the back edge are left out, as suits a
        // bar with another stacked on it.
        if (top) {
            line_abs(a + x2, b + y1, a + x2 + d, b + y1 - e);
            line_abs(a + x1, b + y1, a + x1 + d, b + y1 - e);
            line_abs(a + x1 + d, b + y1 - e, a + x2 + d, b + y1 - e);
        }
    }
    flush();
}

void DrawPoly(int n, const PointType* p) {
    if (!on()) return;
    if (n < 2 || !p) return fail(grError);
    // Draws n - 1 segments and does not close the shape; a caller who wants it closed repeats the
    // first point at the end.
    for (int i = 0; i + 1 < n; i++) line_abs(ox() + p[i].X, oy() + p[i].Y, ox() + p[i + 1].X, oy() + p[i + 1].Y);
    flush();
}

// Scan lines through the pixel rows: each row fills between pairs of the
// edges' crossings (even-odd), then the outline is drawn over the edge pixels.
void FillPoly(int n, const PointType* p) {
    if (!on()) return;
    if (n < 3 || !p) return fail(grError);
    int lo = p[0].Y, hi = p[0].Y;
    for (int i = 1; i < n; i++) lo = std::min(lo, p[i].Y), hi = std::max(hi, p[i].Y);
    std::vector<double> xs;
    for (int y = lo; y <= hi; y++) {
        xs.clear();
        // Sampling at half rows means no whole-number vertex lies on the scan line, so a vertex is
        // never counted twice.
        double yc = y + 0.5;
        for (int i = 0; i < n; i++) {
            const PointType& a = p[i];
            const PointType& b = p[(i + 1) % n];
            // An edge counts only when its ends lie on opposite sides of yc. Horizontal edges
            // therefore never qualify, which also keeps b.Y - a.Y from being zero in the division.
            if ((a.Y <= yc) != (b.Y <= yc)) xs.push_back(a.X + (yc - a.Y) * double(b.X - a.X) / double(b.Y - a.Y));
        }
        std::sort(xs.begin(), xs.end());
        // Only pixels whose centres lie between the crossings are filled: crossings at 0 and 10
        // fill columns 0 to 9, and the outline covers column 10.
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            fill_span(oy() + y, ox() + int(std::ceil(xs[k] - 0.5)), ox() + int(std::floor(xs[k + 1] - 0.5)));
    }
    for (int i = 0; i < n; i++) {
        const PointType& a = p[i];
        const PointType& b = p[(i + 1) % n];
        line_abs(ox() + a.X, oy() + a.Y, ox() + b.X, oy() + b.Y);
    }
    flush();
}

void Circle(int x, int y, int radius) {
    if (!on()) return;
    State& s = S();
    int ry = y_radius(radius);
    // Circle goes straight to the outline, so it leaves the coordinates that GetArcCoords returns
    // as they were.
    for (const auto& p : ellipse_outline(radius, ry)) plot(ox() + x + p.X, oy() + y + p.Y, s.color);
    flush();
}

void Arc(int x, int y, int start, int end, int radius) { Ellipse(x, y, start, end, radius, y_radius(radius)); }

void GetArcCoords(ArcCoordsType& ac) { ac = S().arc; }

void Ellipse(int x, int y, int start, int end, int rx, int ry) {
    if (!on()) return;
    arc_outline(x, y, start, end, rx, ry);
    flush();
}

void FillEllipse(int x, int y, int rx, int ry) {
    if (!on()) return;
    fill_slice(x, y, 0, 360, rx, ry);
    // The outline follows the fill because both cover the rim pixels, and the drawing colour must
    // win there.
    arc_outline(x, y, 0, 360, rx, ry);
    flush();
}

void Sector(int x, int y, int start, int end, int rx, int ry) {
    if (!on()) return;
    fill_slice(x, y, start, end, rx, ry);
    arc_outline(x, y, start, end, rx, ry);
    const ArcCoordsType& a = S().arc;
    // a refers to the state arc_outline has just set, so this must follow that call. A full turn
    // has no straight sides, so its radii are skipped.
    if (end - start < 360) {
        line_abs(ox() + x, oy() + y, ox() + a.XStart, oy() + a.YStart);
        line_abs(ox() + x, oy() + y, ox() + a.XEnd, oy() + a.YEnd);
    }
    flush();
}

void PieSlice(int x, int y, int start, int end, int radius) { Sector(x, y, start, end, radius, y_radius(radius)); }

// Fills the area around (x, y) up to pixels of the border colour (or the view
// port's edge): row spans from a stack, with a map of the pixels already done
// so a pattern with clear pixels cannot send the fill round again.
void FloodFill(int x, int y, int border) {
    if (!on()) return;
    Rect c = clip_rect();
    x += ox(), y += oy();
    int b = bit(border);
    // An empty clip rectangle also returns here, since no x or y can lie within it, so the map
    // below always has a positive size.
    if (x < c.x1 || x > c.x2 || y < c.y1 || y > c.y2 || pixel(x, y) == b) return;
    int w = c.x2 - c.x1 + 1;
    std::vector<uint8_t> done(size_t(w) * (c.y2 - c.y1 + 1), 0);
    // The map index is valid only inside the clip rectangle, so callers check the bounds before
    // asking.
    auto inside = [&](int px, int py) { return pixel(px, py) != b && !done[size_t(py - c.y1) * w + (px - c.x1)]; };
    std::vector<PointType> todo{{x, y}};
    while (!todo.empty()) {
        PointType p = todo.back();
        todo.pop_back();
        // A span can be reached from several neighbours, so a stacked seed may have been covered
        // since it was pushed.
        if (!inside(p.X, p.Y)) continue;
        int l = p.X, r = p.X;
        while (l > c.x1 && inside(l - 1, p.Y)) l--;
        while (r < c.x2 && inside(r + 1, p.Y)) r++;
        for (int i = l; i <= r; i++) done[size_t(p.Y - c.y1) * w + (i - c.x1)] = 1;
        for (int ny : {p.Y - 1, p.Y + 1}) {
            if (ny < c.y1 || ny > c.y2) continue;
            // Only the first pixel of each open run is pushed. Under a span 3 to 9 with a border
            // pixel at 6, the seeds are 3 and 7; a run reaching further left is widened when
            // popped.
            for (int i = l; i <= r; i++)
                if (inside(i, ny) && (i == l || !inside(i - 1, ny))) todo.push_back({i, ny});
        }
    }
    // Painting waits until the search is over, because pattern pixels drawn earlier could be
    // mistaken for the border.
    for (int py = c.y1; py <= c.y2; py++)
        for (int px = c.x1; px <= c.x2; px++)
            if (done[size_t(py - c.y1) * w + (px - c.x1)]) plot(px, py, fill_value(px, py));
    flush();
}

uint32_t ImageSize(int x1, int y1, int x2, int y2) {
    int w = std::abs(x2 - x1) + 1, h = std::abs(y2 - y1) + 1;
    // Four header bytes plus one byte a pixel, with both corners included: (0, 0) to (15, 7) needs
    // 4 + 16 * 8 = 132.
    return 4 + uint32_t(w) * uint32_t(h);
}

void GetImage(int x1, int y1, int x2, int y2, std::vector<uint8_t>& bm) {
    if (!on()) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    int w = x2 - x1 + 1, h = y2 - y1 + 1;
    bm.assign(ImageSize(x1, y1, x2, y2), 0);
    // Width and height are stored less one, low byte first: a width of 300 is kept as 299, bytes
    // 0x2B and 0x01. PutImage adds the one back.
    bm[0] = uint8_t(w - 1), bm[1] = uint8_t((w - 1) >> 8), bm[2] = uint8_t(h - 1), bm[3] = uint8_t((h - 1) >> 8);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) bm[4 + size_t(y) * w + x] = uint8_t(pixel(ox() + x1 + x, oy() + y1 + y));
}

void PutImage(int x, int y, const std::vector<uint8_t>& bm, int op) {
    if (!on()) return;
    if (bm.size() < 4 || op < CopyPut || op > NotPut) return fail(grError);
    int w = (bm[0] | bm[1] << 8) + 1, h = (bm[2] | bm[3] << 8) + 1;
    // The header decides how many bytes are read, so a buffer shorter than it promises is refused
    // before any pixel is drawn.
    if (bm.size() < 4 + size_t(w) * h) return fail(grError);
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) plot(ox() + x + c, oy() + y + r, bm[4 + size_t(r) * w + c], op);
    flush();
}
