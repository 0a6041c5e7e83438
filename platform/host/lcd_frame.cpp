/*
 * Turns the state of the LCD into a self-contained frame, works out the shade and colour of its
 * pixels, and converts frames to bytes and back. LcdFrame::of copies what it needs, so a frame
 * stays as it was while the LCD changes. Drawing goes from a pixel byte to a shade and from there
 * to a palette colour, with the cursor laid over the pixels. The byte form has a fixed header
 * followed by the pixels, and serialise and parse must agree on it field by field.
 */
#include "platform/host/lcd_frame.h"

#include <cstring>

namespace platform {

const Rgb LCD_PALETTE[shade::COUNT] = {
    {0xC8, 0xD8, 0x98}, {0x20, 0x30, 0x90}, {0x80, 0x50, 0x10},
    {0x10, 0x18, 0x10}, {0xD0, 0x20, 0x20}, {0x80, 0x80, 0x80},
};

uint8_t pixel_shade(uint8_t p, bool inverted, bool blink_shown) {
    uint8_t planes = p & (Lcd::PLANE0 | Lcd::PLANE1);
    if (planes && (p & Lcd::BLINK) && blink_shown) return shade::BLINK;
    uint8_t s = planes && (p & Lcd::BLINK) ? shade::OFF : planes;  // plane bits 1, 2, 3 are the shades
    // Only the two extremes swap; single-plane shades keep their colour. A blinking pixel in its
    // hidden half is already OFF here, so on an inverted display it becomes BOTH, like the
    // background around it.
    if (inverted && (s == shade::OFF || s == shade::BOTH)) s = s == shade::OFF ? shade::BOTH : shade::OFF;
    return s;
}

LcdFrame LcdFrame::of(const Lcd& lcd, const LcdConsole* console, uint64_t now_ns) {
    LcdFrame f;
    f.width = lcd.width(), f.height = lcd.height();
    f.pixels = lcd.pixels();
    f.inverted = lcd.inverted;
    f.backlight = lcd.backlight;
    f.time_ns = now_ns;
    // Without a shown cursor the fields keep their defaults, whose width of 0 matches no pixel in
    // shade_at.
    if (console && console->cursor_shown && console->cols() > 0 && console->rows() > 0) {
        f.cursor_x = int16_t(console->x + console->col * console->font.cell_w);
        // The bar is the last pixel row of the cell: with y 0, row 0 and cells 8 high it lies at
        // 7.
        f.cursor_y = int16_t(console->y + (console->row + 1) * console->font.cell_h - 1);
        f.cursor_w = int16_t(console->font.cell_w);
    }
    return f;
}

bool LcdFrame::same_picture(const LcdFrame& o) const {
    return width == o.width && height == o.height && inverted == o.inverted && backlight == o.backlight &&
           cursor_x == o.cursor_x && cursor_y == o.cursor_y && cursor_w == o.cursor_w && pixels == o.pixels;
}

bool LcdFrame::blinks() const {
    for (uint8_t p : pixels)
        if ((p & Lcd::BLINK) && (p & (Lcd::PLANE0 | Lcd::PLANE1))) return true;
    return false;
}

uint8_t LcdFrame::shade_at(int x, int y, bool blink_shown) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return shade::OFF;
    // Tested before the pixel, so the cursor covers what is under it and neither inverts nor
    // blinks.
    if (y == cursor_y && x >= cursor_x && x < cursor_x + cursor_w) return shade::CURSOR;
    return pixel_shade(pixels[size_t(y) * width + size_t(x)], inverted, blink_shown);
}

Rgb LcdFrame::colour(uint8_t s) const {
    Rgb c = LCD_PALETTE[s];
    if (s != shade::OFF || backlight >= 100) return c;
    // A dimmed backlight: the panel's background darkens, down to a third at 0.
    auto dim = [&](uint8_t v) { return uint8_t(v * (100 + 2 * backlight) / 300); };
    return {dim(c.r), dim(c.g), dim(c.b)};
}

namespace {
constexpr char MAGIC[8] = {'V', 'O', 'R', 'N', 'L', 'C', 'D', '1'};
// Magic, width, height, inverted, backlight, cursor x, y and width, time: 29 bytes. A change to
// the fields in serialise or parse must change this sum too.
constexpr size_t HEADER = 8 + 2 + 2 + 1 + 2 + 2 + 2 + 2 + 8;

// Lowest byte first, whatever the host's byte order: 320 in two bytes is 0x40, 0x01.
void put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(uint8_t(v >> (8 * i)));
}
// Moves the caller's pointer on, so the order of the calls in parse is the order of the fields.
uint64_t get(const uint8_t*& p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++) v |= uint64_t(*p++) << (8 * i);
    return v;
}
}  // namespace

std::vector<uint8_t> LcdFrame::serialise() const {
    std::vector<uint8_t> out(MAGIC, MAGIC + 8);
    put(out, width, 2), put(out, height, 2), put(out, inverted, 1), put(out, backlight, 2);
    // A cursor position of -1 travels as 0xFFFF and becomes -1 again through the int16_t cast in
    // parse.
    put(out, uint16_t(cursor_x), 2), put(out, uint16_t(cursor_y), 2), put(out, uint16_t(cursor_w), 2);
    put(out, time_ns, 8);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

std::optional<LcdFrame> LcdFrame::parse(const std::vector<uint8_t>& b) {
    if (b.size() < HEADER || memcmp(b.data(), MAGIC, 8) != 0) return std::nullopt;
    const uint8_t* p = b.data() + 8;
    LcdFrame f;
    f.width = uint16_t(get(p, 2)), f.height = uint16_t(get(p, 2));
    f.inverted = get(p, 1) != 0;
    f.backlight = uint16_t(get(p, 2));
    f.cursor_x = int16_t(get(p, 2)), f.cursor_y = int16_t(get(p, 2)), f.cursor_w = int16_t(get(p, 2));
    f.time_ns = get(p, 8);
    // The size must match exactly, so a truncated frame or one with trailing bytes is refused
    // before the pixels are copied.
    if (f.width > 1024 || f.height > 1024 || b.size() != HEADER + size_t(f.width) * f.height) return std::nullopt;
    f.pixels.assign(p, b.data() + b.size());
    return f;
}

}  // namespace platform
