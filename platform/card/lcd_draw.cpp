#include "platform/card/lcd_draw.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

bool DrawOp::valid() const {
    switch (op()) {
    case draw_mode::REPLACE:
    case draw_mode::INVERSE:
    case draw_mode::SET:
    case draw_mode::ERASE:
    case draw_mode::TOGGLE: return true;
    default: return false;
    }
}

uint8_t DrawOp::plane_bits() const {
    uint8_t p = planes & (Lcd::PLANE0 | Lcd::PLANE1);
    return p ? p : uint8_t(Lcd::PLANE0 | Lcd::PLANE1);
}

namespace {
bool put_bit(uint8_t op, bool cur, bool s) {
    switch (op) {
    case draw_mode::REPLACE: return s;
    case draw_mode::INVERSE: return !s;
    case draw_mode::SET: return cur || s;
    case draw_mode::ERASE: return cur && !s;
    case draw_mode::TOGGLE: return cur != s;
    default: return cur;
    }
}
}  // namespace

uint8_t DrawOp::apply(uint8_t v, bool s) const {
    uint8_t o = op();
    for (uint8_t b : {Lcd::PLANE0, Lcd::PLANE1}) {
        if (!(plane_bits() & b)) continue;
        v = put_bit(o, v & b, s) ? uint8_t(v | b) : uint8_t(v & ~b);
    }
    if (mode & draw_mode::BLINK)
        v = put_bit(o, v & Lcd::BLINK, s) ? uint8_t(v | Lcd::BLINK) : uint8_t(v & ~Lcd::BLINK);
    else if (o == draw_mode::REPLACE || o == draw_mode::INVERSE)
        v = uint8_t(v & ~Lcd::BLINK);
    return v;
}

Rect clip_to(const Lcd& lcd, Rect r) {
    r.x1 = std::max(r.x1, 0), r.y1 = std::max(r.y1, 0);
    r.x2 = std::min(r.x2, int(lcd.width()) - 1), r.y2 = std::min(r.y2, int(lcd.height()) - 1);
    return r;
}

void draw_pixel(Lcd& lcd, int x, int y, bool s, const DrawOp& op) {
    if (lcd.inside(x, y)) lcd.put(x, y, op.apply(lcd.at(x, y), s));
}

void draw_line(Lcd& lcd, int x1, int y1, int x2, int y2, uint8_t line, const DrawOp& op) {
    DrawOp o = op;
    if (o.op() == draw_mode::INVERSE) o.mode = uint8_t((o.mode & draw_mode::BLINK) | draw_mode::REPLACE);
    bool s = line != 0;
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        draw_pixel(lcd, x1, y1, s, o);
        if (x1 == x2 && y1 == y2) break;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x1 += sx;
        if (e2 <= dx) err += dx, y1 += sy;
    }
}

void draw_bits(Lcd& lcd, const Rect& src, int dx, int dy, const std::function<bool(int, int)>& bit,
               const DrawOp& op) {
    if (src.empty()) return;
    // Only the part that lands on the screen is read.
    Rect dst = clip_to(lcd, {dx, dy, dx + src.width() - 1, dy + src.height() - 1});
    for (int y = dst.y1; y <= dst.y2; y++)
        for (int x = dst.x1; x <= dst.x2; x++) draw_pixel(lcd, x, y, bit(src.x1 + x - dx, src.y1 + y - dy), op);
}

namespace {
// What an operation makes of each pixel byte with each source bit, worked out
// the first time the pair comes up, so that a large figure applies it once.
class PixelTable {
public:
    explicit PixelTable(const DrawOp& op) : op_(op) { std::fill(std::begin(known_), std::end(known_), uint64_t(0)); }
    uint8_t operator()(uint8_t v, bool s) {
        unsigned k = unsigned(v) * 2 + (s ? 1 : 0);
        uint64_t bit = uint64_t(1) << (k & 63);
        if (!(known_[k >> 6] & bit)) known_[k >> 6] |= bit, t_[k] = op_.apply(v, s);
        return t_[k];
    }

private:
    const DrawOp& op_;
    uint64_t known_[8];  // which of the 512 pairs t_ holds
    uint8_t t_[512];
};
}  // namespace

void draw_bitmap(Lcd& lcd, const Rect& src, int dx, int dy, const std::function<uint8_t(int, int)>& byte,
                 const DrawOp& op) {
    if (src.empty()) return;
    Rect dst = clip_to(lcd, {dx, dy, dx + src.width() - 1, dy + src.height() - 1});
    if (dst.empty()) return;
    PixelTable apply(op);
    // set, erase and toggle leave a pixel as it is where the source bit is 0
    bool zero_keeps = op.op() == draw_mode::SET || op.op() == draw_mode::ERASE || op.op() == draw_mode::TOGGLE;
    auto& px = lcd.pixels();
    for (int y = dst.y1; y <= dst.y2; y++) {
        int sy = src.y1 + y - dy, sx = src.x1 + dst.x1 - dx;
        uint8_t bits = byte(sx >> 3, sy);
        uint8_t* out = px.data() + size_t(y) * lcd.width() + dst.x1;
        for (int n = dst.x2 - dst.x1 + 1; n > 0; n--, sx++, out++) {
            if ((sx & 7) == 0) {
                bits = byte(sx >> 3, sy);
                if (bits == 0 && zero_keeps && n >= 8) {
                    sx += 7, out += 7, n -= 7;
                    continue;
                }
            }
            bool s = (bits << (sx & 7)) & 0x80;
            if (s || !zero_keeps) *out = apply(*out, s);
        }
    }
}

void fill_pattern(Lcd& lcd, const Rect& r, const uint8_t pattern[8], const DrawOp& op) {
    Rect c = clip_to(lcd, r);
    if (c.empty()) return;
    PixelTable apply(op);
    auto& px = lcd.pixels();
    for (int y = c.y1; y <= c.y2; y++) {
        uint8_t* row = px.data() + size_t(y) * lcd.width();
        for (int x = c.x1; x <= c.x2; x++) row[x] = apply(row[x], pattern[y & 7] & (0x80 >> (x & 7)));
    }
}

namespace {
// The three bits of a pixel byte that an image keeps, in the order of its packed rows.
constexpr uint8_t IMAGE_BITS[3] = {Lcd::PLANE0, Lcd::PLANE1, Lcd::BLINK};
uint32_t packed_row(int width) { return uint32_t(width + 7) / 8; }
}  // namespace

uint32_t image_size(const Lcd& lcd, const Rect& r) {
    Rect c = clip_to(lcd, r);
    if (c.empty()) return 0;
    return IMAGE_HEADER + 3 * packed_row(c.width()) * uint32_t(c.height());
}

std::vector<uint8_t> save_image(const Lcd& lcd, const Rect& r) {
    Rect c = clip_to(lcd, r);
    std::vector<uint8_t> out;
    if (c.empty()) return out;
    out.reserve(image_size(lcd, c));
    auto word = [&](int v) {
        out.push_back(uint8_t(v & 0xFF));
        out.push_back(uint8_t((v >> 8) & 0xFF));
    };
    uint32_t row = packed_row(c.width());
    out.push_back('L'), out.push_back('I');
    word(c.x1), word(c.y1), word(c.x2), word(c.y2), word(int(row));
    for (int y = c.y1; y <= c.y2; y++)
        for (uint8_t bit : IMAGE_BITS) {
            size_t at = out.size();
            out.resize(at + row, 0);
            for (int x = c.x1; x <= c.x2; x++)
                if (lcd.at(x, y) & bit) out[at + size_t(x - c.x1) / 8] |= uint8_t(0x80 >> ((x - c.x1) % 8));
        }
    return out;
}

bool restore_image(Lcd& lcd, const std::function<uint8_t(uint32_t)>& byte) {
    if (byte(0) != 'L' || byte(1) != 'I') return false;
    auto word = [&](uint32_t i) { return int(int16_t(byte(i) | byte(i + 1) << 8)); };
    Rect r{word(2), word(4), word(6), word(8)};
    Rect c = clip_to(lcd, r);
    // Only an image this firmware saved on this screen is put back.
    if (r.empty() || c.x1 != r.x1 || c.y1 != r.y1 || c.x2 != r.x2 || c.y2 != r.y2) return false;
    uint32_t row = packed_row(r.width());
    if (uint32_t(word(10)) != row) return false;
    uint32_t at = IMAGE_HEADER;
    std::vector<uint8_t> bits(row);
    for (int y = r.y1; y <= r.y2; y++) {
        for (int x = r.x1; x <= r.x2; x++) lcd.put(x, y, 0);
        for (uint8_t bit : IMAGE_BITS) {
            for (uint32_t i = 0; i < row; i++) bits[i] = byte(at++);
            for (int x = r.x1; x <= r.x2; x++)
                if (bits[size_t(x - r.x1) / 8] & (0x80 >> ((x - r.x1) % 8))) lcd.put(x, y, uint8_t(lcd.at(x, y) | bit));
        }
    }
    return true;
}

}  // namespace platform
