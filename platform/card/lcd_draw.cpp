/*
 * Draws lines, bitmaps and patterns into the LCD's pixel bytes, and packs and restores rectangles
 * of the screen. A DrawOp says how one source bit changes the chosen planes and the blink bit.
 * Lines and draw_bits apply it pixel by pixel through draw_pixel; draw_bitmap and fill_pattern use
 * masks derived from the same DrawOp::apply, so a new operation belongs there. Those two write
 * straight into the pixel array and depend on clip_to having cut the rectangle to the screen
 * first. save_image and restore_image share one byte layout and must change together.
 */
#include "platform/card/lcd_draw.h"

#include <algorithm>
#include <cstdlib>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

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

// No plane chosen means both, so the result is 1 to 3, which masks_of relies on for its index.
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

// Each chosen plane bit goes through put_bit on its own. The blink bit follows the same operation
// when the mode has BLINK; otherwise REPLACE and INVERSE clear it and the other operations keep
// it.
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

// A rectangle wholly off the screen comes back with its ends crossed, so callers test empty() or
// use loops that then do not run.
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
    // INVERSE is drawn as REPLACE, so a non-zero line value sets pixels in both modes; the blink
    // flag is carried over.
    if (o.op() == draw_mode::INVERSE) o.mode = uint8_t((o.mode & draw_mode::BLINK) | draw_mode::REPLACE);
    bool s = line != 0;
    // This is Bresenham's method with dy held negative, so one error term serves every direction.
    // From (0, 0) to (3, 1), err starts at 3 - 1 = 2 and the pixels are (0, 0), (1, 0), (2, 1),
    // (3, 1).
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        draw_pixel(lcd, x1, y1, s, o);
        if (x1 == x2 && y1 == y2) break;
        // Both tests use the error from before either step, which lets one pass move diagonally.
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
// An operation keeps, sets, clears or inverts each bit of a pixel byte on its
// own, so for each source bit it is (v & keep) ^ flip. The masks of every mode
// and plane mask are worked out once.
struct PixelMasks {
    uint8_t keep[2], flip[2];
};
const PixelMasks& masks_of(const DrawOp& op) {
    // The table is built at the first call. Slots for plane mask 0 stay empty and are not looked
    // up.
    static const auto table = [] {
        std::vector<PixelMasks> t(256 * 4);
        for (unsigned mode = 0; mode < 256; mode++)
            for (unsigned planes = 1; planes < 4; planes++) {
                DrawOp o{uint8_t(mode), uint8_t(planes)};
                PixelMasks& m = t[mode * 4 + planes];
                for (int s = 0; s < 2; s++) {
                    // A zero byte gives flip directly, and all ones give keep ^ flip, so the XOR
                    // of the two is keep. TOGGLE on both planes without blink, source bit 1, gives
                    // 0x03 and 0xFC: keep 0xFF, flip 0x03.
                    uint8_t none = o.apply(0x00, s), all = o.apply(0xFF, s);
                    m.flip[s] = none, m.keep[s] = uint8_t(none ^ all);
                }
            }
        return t;
    }();
    return table[op.mode * 4u + op.plane_bits()];
}
constexpr uint64_t times8(uint8_t v) { return v * 0x0101010101010101ull; }
// Eight bytes, 0xFF where the bit of b is 1: byte 0 (the leftmost pixel) for its top bit.
constexpr auto SPREAD = [] {
    // For b = 0x81 the entry is 0xFF000000000000FF, the top bit filling the lowest byte.
    std::array<uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; b++)
        for (unsigned k = 0; k < 8; k++)
            if (b & (0x80u >> k)) t[b] |= uint64_t(0xFF) << (8 * k);
    return t;
}();
static_assert(std::endian::native == std::endian::little, "eight pixels are one word, leftmost lowest");
}  // namespace

// The rows callback is asked once for the whole visible block, as packed bytes, and each line is
// then drawn eight pixels to a word.
void draw_bitmap(Lcd& lcd, const Rect& src, int dx, int dy, const BitmapRows& rows, const DrawOp& op) {
    if (src.empty()) return;
    Rect dst = clip_to(lcd, {dx, dy, dx + src.width() - 1, dy + src.height() - 1});
    if (dst.empty()) return;
    const PixelMasks& pm = masks_of(op);
    // keep_d and flip_d hold where the masks for source bits 0 and 1 differ. XORing them in under
    // a lane mask turns the 0 mask into the 1 mask for just the pixels whose bit is set, with no
    // branch per pixel.
    uint64_t keep0 = times8(pm.keep[0]), keep_d = times8(uint8_t(pm.keep[0] ^ pm.keep[1]));
    uint64_t flip0 = times8(pm.flip[0]), flip_d = times8(uint8_t(pm.flip[0] ^ pm.flip[1]));
    auto& px = lcd.pixels();
    const uint8_t* end = px.data() + px.size();
    int sx0 = src.x1 + dst.x1 - dx, width = dst.x2 - dst.x1 + 1;
    // With sx0 = 5 and width = 10 the bits span bytes 0 and 1, so bx0 is 0, nbytes 2 and r 5.
    int bx0 = sx0 >> 3, nbytes = ((sx0 + width - 1) >> 3) - bx0 + 1, r = sx0 & 7;
    // one byte more at the end: a word's next byte, shifted away when nothing of it is drawn
    size_t size = static_cast<size_t>(nbytes) * size_t(dst.height()) + 1;
    uint8_t small[1024];
    std::vector<uint8_t> large(size > sizeof small ? size : 0);
    uint8_t* block = size > sizeof small ? large.data() : small;
    // The callback is asked for nbytes per row only, so the spare byte needs a value of its own
    // before the last row's final word reads it.
    block[size - 1] = 0;
    rows(bx0, src.y1 + dst.y1 - dy, nbytes, dst.height(), block);
    for (int y = dst.y1; y <= dst.y2; y++) {
        const uint8_t* in = block + size_t(y - dst.y1) * size_t(nbytes);
        uint8_t* out = px.data() + size_t(y) * lcd.width() + dst.x1;
        int i = 0;
        auto word = [&](int at, uint64_t lanes) {  // pixels at .. at + 7 where lanes has 0xFF
            // With r = 5, the low 3 bits of one byte and the top 5 of the next make up the eight
            // pixels. With r = 0 the second byte is shifted right by 8 as an int and adds nothing.
            auto bits = uint8_t((in[at >> 3] << r) | (in[(at >> 3) + 1] >> (8 - r)));
            uint64_t m = SPREAD[bits], v;
            // memcpy, because out + at need not be aligned for a 64-bit access.
            std::memcpy(&v, out + at, 8);
            uint64_t put = (v & (keep0 ^ (keep_d & m))) ^ (flip0 ^ (flip_d & m));
            v = (put & lanes) | (v & ~lanes);
            std::memcpy(out + at, &v, 8);
        };
        for (; i + 8 <= width; i += 8) word(i, ~uint64_t(0));
        // the last few as a word too while eight bytes from there are still the screen's
        if (i < width && out + i + 8 <= end) word(i, ~uint64_t(0) >> (8 * (8 - (width - i)))), i = width;
        // Pixels are left here only where a whole word would run past the end of the pixel array,
        // at most seven of them.
        for (; i < width; i++) {
            int s = (in[(r + i) >> 3] >> (7 - ((r + i) & 7))) & 1;
            out[i] = uint8_t((out[i] & pm.keep[s]) ^ pm.flip[s]);
        }
    }
}

// The pattern is anchored to the screen, not to the rectangle, so neighbouring fills join without
// a seam: x = 10, y = 9 uses row 1, mask 0x20, wherever r begins.
void fill_pattern(Lcd& lcd, const Rect& r, const uint8_t pattern[8], const DrawOp& op) {
    Rect c = clip_to(lcd, r);
    if (c.empty()) return;
    const PixelMasks& pm = masks_of(op);
    auto& px = lcd.pixels();
    for (int y = c.y1; y <= c.y2; y++) {
        uint8_t* row = px.data() + size_t(y) * lcd.width();
        for (int x = c.x1; x <= c.x2; x++) {
            int s = (pattern[y & 7] >> (7 - (x & 7))) & 1;
            row[x] = uint8_t((row[x] & pm.keep[s]) ^ pm.flip[s]);
        }
    }
}

namespace {
// The three bits of a pixel byte that an image keeps, in the order of its packed rows.
constexpr uint8_t IMAGE_BITS[3] = {Lcd::PLANE0, Lcd::PLANE1, Lcd::BLINK};
uint32_t packed_row(int width) { return uint32_t(width + 7) / 8; }
}  // namespace

// The size is for the clipped rectangle: 12 by 10 pixels need 2 bytes a row, three rows a line, so
// 60 bytes after the header.
uint32_t image_size(const Lcd& lcd, const Rect& r) {
    Rect c = clip_to(lcd, r);
    if (c.empty()) return 0;
    return IMAGE_HEADER + 3 * packed_row(c.width()) * uint32_t(c.height());
}

// The bytes are 'L', 'I', five words with the low byte first (corners and row size), then for each
// line its packed rows in IMAGE_BITS order. The header must come to IMAGE_HEADER bytes, where
// restore_image starts reading the rows.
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
    for (int y = c.y1; y <= c.y2; y++) {
        const uint8_t* px = lcd.pixels().data() + size_t(y) * lcd.width() + c.x1;
        for (uint8_t bit : IMAGE_BITS) {
            size_t at = out.size();
            // Growing with zeros lets the loop set only the 1 bits, and leaves the padding at a
            // row's end clear.
            out.resize(at + row, 0);
            for (int i = 0; i < c.width(); i++)
                if (px[i] & bit) out[at + size_t(i) / 8] |= uint8_t(0x80 >> (i % 8));
        }
    }
    return out;
}

// The screen is not touched until the whole header has been accepted, so a false return leaves the
// picture as it was.
bool restore_image(Lcd& lcd, const std::function<uint8_t(uint32_t)>& byte) {
    if (byte(0) != 'L' || byte(1) != 'I') return false;
    auto word = [&](uint32_t i) { return int(int16_t(byte(i) | byte(i + 1) << 8)); };
    Rect r{word(2), word(4), word(6), word(8)};
    Rect c = clip_to(lcd, r);
    // Only an image this firmware saved on this screen is put back.
    if (r.empty() || c.x1 != r.x1 || c.y1 != r.y1 || c.x2 != r.x2 || c.y2 != r.y2) return false;
    uint32_t row = packed_row(r.width());
    // The row size follows from the width, so a mismatch shows that the header does not hold
    // together.
    if (uint32_t(word(10)) != row) return false;
    uint32_t at = IMAGE_HEADER;
    std::vector<uint8_t> bits(row);
    for (int y = r.y1; y <= r.y2; y++) {
        uint8_t* px = lcd.pixels().data() + size_t(y) * lcd.width() + r.x1;
        // The bits are ORed in below, so the old pixels have to be cleared first.
        std::fill(px, px + r.width(), uint8_t(0));
        for (uint8_t bit : IMAGE_BITS) {
            // The offset runs on through rows and lines without a reset, so the reading order has
            // to match the writing order in save_image exactly.
            for (uint32_t i = 0; i < row; i++) bits[i] = byte(at++);
            for (int i = 0; i < r.width(); i++)
                if (bits[size_t(i) / 8] & (0x80 >> (i % 8))) px[i] |= bit;
        }
    }
    return true;
}

}  // namespace platform
