// Start and end, the driver file, results, the screen, attributes, pixels.
#include <algorithm>
#include <cstring>

#include "bgi/bgi_internal.h"
#include "platform/dos.h"

using platform::FarPtr;

namespace bgi {

namespace {
// The one graphics state behind every call in this file. InitGraph replaces it whole, while
// user_drivers sits outside it, so registered driver numbers stay valid from one InitGraph to the
// next.
State state;
// Registered user drivers; a driver's number is FirstUserDriver plus its place here.
std::vector<std::string> user_drivers;
constexpr size_t MAX_USER_DRIVERS = 10;
constexpr const char* DRIVER_MAGIC = "VORNLCD BGI driver 1\r\n";
constexpr const char* LOG_NAME = "BGITEXT.LOG";
constexpr uint8_t HAND_OVER = 0x0F;  // graphics function: the LCD goes back to the text console

// The firmware answers 0 for success; this turns that into true, and the callers choose the error
// code.
bool graphics_call(fw_block& b) { return fw_graphics_call(b.ptr()) == 0; }

// The card's 6 x 8 ROM font, each glyph centred in an 8 x 8 cell.
bool load_font8(State& s) {
    // Asks the firmware where its built-in font lies and how it is laid out, then copies the
    // glyphs out of card memory into s.font8, eight bytes a glyph. Returns false if the call is
    // refused or the cell cannot fit one byte per row.
    fw_block b(fw::graphics::BUILTIN_FONT);
    b.set(2, 0);
    if (!graphics_call(b)) return false;
    uint8_t cw = b.get(3), ch = b.get(4), row_bytes = b.get(5), glyph_bytes = b.get(6);
    uint16_t glyphs = b.getw(7);
    FarPtr bits{b.getw(11), b.getw(9)};
    if (cw == 0 || cw > 8 || ch == 0 || row_bytes == 0) return false;
    std::vector<uint8_t> rom(size_t(glyph_bytes) * glyphs);
    platform::read_mem(bits, rom.data(), rom.size());
    // Cleared first, so rows below the ROM glyph's height and characters the ROM does not have
    // come out blank.
    s.font8.assign(256 * 8, 0);
    // A 6-pixel glyph gives (8 - 6) / 2 = 1: each row moves one pixel right and leaves one blank
    // column on either side.
    int shift = (8 - cw) / 2;
    for (int g = 0; g < 256 && g < glyphs; g++)
        for (int r = 0; r < 8 && r < ch; r++) s.font8[g * 8 + r] = uint8_t(rom[g * glyph_bytes + r * row_bytes] >> shift);
    return true;
}

void log_close(State& s) {
    if (s.log_handle >= 0) dos::close(s.log_handle);
    // The handle is reset so that a second close does nothing and log_text stops writing to the
    // file.
    s.log_handle = -1;
}

// Takes the LCD from the text console: output that reached the LCD goes to the video display.
void take_lcd(State& s) {
    // Reads s.console, so fw_save_console must have filled it before this runs. Output routed
    // elsewhere than to the LCD keeps its route.
    if (s.console.route == fw::system::ROUTE_LCD) fw_system_set(fw::system::SET_ROUTE, fw::system::ROUTE_VIDEO);
    fw_cursor(fw::graphics::CURSOR_HIDDEN, &s.cursor);
}

// The reverse of take_lcd: the LCD goes back to the text console, then the cursor and the output
// route return to what was saved.
void give_lcd(State& s) {
    fw_block b(4, HAND_OVER);  // the console's window cleared, its cursor home
    fw_graphics_call(b.ptr());
    fw_cursor(s.cursor);
    fw_system_set(fw::system::SET_ROUTE, s.console.route);
}

}  // namespace

State& S() { return state; }
// Holds only the latest failure: a later one overwrites it, and a call that succeeds does not
// clear it. GraphResult does.
void fail(int code) { state.result = code; }
// Guard for the drawing calls. It is false both before InitGraph and while RestoreCrtMode has the
// text console on the LCD, and it records grNoInitGraph itself, so callers just return.
bool on() {
    if (state.active && !state.crt) return true;
    fail(grNoInitGraph);
    return false;
}

// The rectangle plot may write to, in screen coordinates with both corners included: the whole
// screen, or its overlap with the view port when clipping is on.
Rect clip_rect() {
    const State& s = state;
    Rect r{0, 0, s.w - 1, s.h - 1};
    if (s.vp.Clip) r = {std::max(0, s.vp.x1), std::max(0, s.vp.y1), std::min(s.w - 1, s.vp.x2), std::min(s.h - 1, s.vp.y2)};
    return r;
}

// Changes one pixel of the in-memory picture, in screen coordinates; points outside the clip
// rectangle are dropped without an error. Nothing reaches the LCD until flush, so a shape can plot
// many pixels and flush once.
void plot(int x, int y, int v, int op) {
    State& s = state;
    Rect c = clip_rect();
    if (x < c.x1 || x > c.x2 || y < c.y1 || y > c.y2) return;
    uint8_t& p = s.pix[size_t(y) * s.w + x];
    v = bit(v);
    switch (op) {
    case XORPut: p ^= uint8_t(v); break;
    case OrPut: p |= uint8_t(v); break;
    case AndPut: p &= uint8_t(v); break;
    // NotPut stores the inverse of the new value and ignores the pixel already there, unlike the
    // three operators above.
    case NotPut: p = uint8_t(!v); break;
    default: p = uint8_t(v); break;
    }
    // The dirty rectangle grows to enclose each plotted point, so two far corners make flush send
    // everything between them.
    Rect& d = s.dirty;
    if (d.empty()) d = {x, y, x, y};
    else d = {std::min(d.x1, x), std::min(d.y1, y), std::max(d.x2, x), std::max(d.y2, y)};
}

int pixel(int x, int y) {
    const State& s = state;
    if (x < 0 || y < 0 || x >= s.w || y >= s.h) return 0;
    return s.pix[size_t(y) * s.w + x];
}

// The pattern is an 8 x 8 tile counted from coordinate 0, not from the shape's edge, so
// neighbouring fills line up. At x = 10, y = 3 it tests row 3 with 0x80 >> 2 = 0x20. A clear bit
// gives the background colour, not a transparent pixel.
int fill_value(int x, int y) {
    const State& s = state;
    const uint8_t* pat = s.fill.Pattern == UserFill ? s.user_fill : FillPatterns[std::clamp(s.fill.Pattern, 0, 11)];
    return (pat[y & 7] & (0x80 >> (x & 7))) ? bit(s.fill.Color) : bit(s.bk);
}

// Packs the dirty part of the picture, one byte per pixel, into the far buffer at one bit per
// pixel, then has the firmware copy that rectangle to the LCD. Without a buffer, before InitGraph
// or after CloseGraph, it does nothing.
void flush() {
    State& s = state;
    Rect d = s.dirty;
    if (d.empty() || s.buf.null()) return;
    // Cleared before the copy, so a rectangle the firmware refuses is not sent again by the next
    // flush.
    s.dirty = Rect{};
    // Whole bytes are rewritten: for x from 10 to 20, b1 = 1 and b2 = 2, so pixels 8 to 23 are
    // packed. Starting at d.x1 instead would blank pixels 8 and 9 in the buffer.
    int b1 = d.x1 / 8, b2 = d.x2 / 8;
    std::vector<uint8_t> row(size_t(b2 - b1 + 1));
    for (int y = d.y1; y <= d.y2; y++) {
        std::fill(row.begin(), row.end(), 0);
        const uint8_t* p = &s.pix[size_t(y) * s.w];
        for (int x = b1 * 8; x < std::min(s.w, (b2 + 1) * 8); x++)
            if (p[x]) row[size_t(x / 8 - b1)] |= uint8_t(0x80 >> (x & 7));
        platform::write_mem(s.buf + uint32_t(y * s.stride + b1), row.data(), row.size());
    }
    fw_block b(fw::graphics::BITMAP_COPY);
    // The buffer is laid out like the screen, so the same corner serves at offsets 2 and 16. The
    // rectangle is in exact pixels, not rounded to bytes.
    b.setw(2, uint16_t(d.x1)), b.setw(4, uint16_t(d.y1)), b.setw(6, uint16_t(d.x2)), b.setw(8, uint16_t(d.y2));
    b.setw(10, s.stride);
    b.setp(12, s.buf);
    b.setw(16, uint16_t(d.x1)), b.setw(18, uint16_t(d.y1));
    b.set(26, 0x00);  // replace, both planes: a set pixel is dark
    b.set(27, 0x03);
    if (!graphics_call(b)) fail(grFirmwareFailed);
}

}  // namespace bgi

using namespace bgi;

std::string DriverFileImage() {
    std::string image = DRIVER_MAGIC;  // appended to, not added: gcc 12 sees a false bound in the sum
    image += "The LCD of a Vorn card, through its graphics firmware.\r\n\x1A";
    return image;
}

// Registers a driver by its bare name of 1 to 8 characters, without path or extension, in upper
// case. A name already known gets its old number back, even when the table is full, because the
// search comes before the limit.
int InstallUserDriver(const std::string& name, void*) {
    std::string up = name;
    for (auto& c : up) c = char(toupper(static_cast<unsigned char>(c)));
    if (up.empty() || up.size() > 8 || up.find_first_of(".\\/: ") != std::string::npos) return grError;
    // The driver draws through the card's graphics firmware: without it there is nothing to register.
    if (!fw_graphics_present()) return grNoFirmware;
    auto at = std::find(user_drivers.begin(), user_drivers.end(), up);
    if (at != user_drivers.end()) return FirstUserDriver + int(at - user_drivers.begin());
    if (user_drivers.size() >= MAX_USER_DRIVERS) return grError;
    user_drivers.push_back(up);
    return FirstUserDriver + int(user_drivers.size() - 1);
}

void InitGraph(int& driver, int& mode, const std::string& path) {
    State& s = state;
    // What a run before this one left (tests run programs one after another in one process).
    s = State{};
    size_t n = size_t(driver - FirstUserDriver);
    if (driver < FirstUserDriver || n >= user_drivers.size()) return fail(grInvalidDriver);
    std::string dir = path;
    // "C:\BGI" becomes "C:\BGI\", while "C:" stays as it is and an empty path means the current
    // directory.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != ':' && dir.back() != '/') dir += '\\';
    int h = dos::open(dir + user_drivers[n] + ".BGI", dos::OpenMode::Read);
    if (h < 0) return fail(grFileNotFound);
    char head[32] = {};
    // Only the opening signature is read and compared; the text after it in DriverFileImage does
    // not matter here.
    long got = dos::read(h, head, uint32_t(strlen(DRIVER_MAGIC)));
    dos::close(h);
    if (got != long(strlen(DRIVER_MAGIC)) || memcmp(head, DRIVER_MAGIC, size_t(got)) != 0) return fail(grInvalidDriver);
    if (mode != VornLcdMode) return fail(grInvalidMode);
    if (!fw_graphics_present()) return fail(grNoFirmware);
    fw_block q(fw::graphics::SCREEN_SIZE);
    if (!graphics_call(q) || q.getw(2) == 0 || q.getw(4) == 0) return fail(grNoFirmware);
    s.w = q.getw(2), s.h = q.getw(4);
    // Rounded up to whole bytes: a width of 122 needs (122 + 7) / 8 = 16 bytes a row.
    s.stride = uint16_t((s.w + 7) / 8);
    s.buf = platform::farmalloc(uint32_t(s.stride) * s.h);
    if (s.buf.null()) return fail(grNoLoadMem);
    if (!load_font8(s)) {
        platform::farfree(s.buf);
        s.buf = {};
        return fail(grNoFirmware);
    }
    s.pix.assign(size_t(s.w) * s.h, 0);
    s.driver = driver, s.mode = mode;
    s.driver_dir = dir;
    // The order counts: take_lcd needs the saved console, and ClearDevice below draws only once
    // active is set.
    s.console = fw_save_console();
    take_lcd(s);
    s.active = true;
    // A log that cannot be created does not fail InitGraph; log_text then keeps its lines in
    // memory only.
    s.log_handle = dos::create(dir + LOG_NAME, true);
    GraphDefaults();
    ClearDevice();
    s.result = grOk;
}

// Reading the result also resets it to grOk, so a caller that needs the code twice must keep it.
int GraphResult() {
    int r = state.result;
    state.result = grOk;
    return r;
}

std::string GraphErrorMsg(int code) {
    switch (code) {
    case grOk: return "No error";
    case grNoInitGraph: return "Graphics not initialized (use InitGraph)";
    case grNoFirmware: return "No LCD graphics firmware on this card";
    case grFileNotFound: return "Driver file VORNLCD.BGI not found";
    case grInvalidDriver: return "Not a valid driver file or driver number";
    case grNoLoadMem: return "Not enough memory for the screen buffer";
    case grNoFloodMem: return "Not enough memory to flood fill";
    case grInvalidMode: return "No such graphics mode for this driver";
    case grError: return "Graphics error (bad argument)";
    case grInvalidFont: return "No such font";
    case grFirmwareFailed: return "The LCD firmware refused a call";
    default: return "Graphics error #" + std::to_string(code);
    }
}

// Works from graphics and from text mode; in text mode RestoreCrtMode has already given the LCD
// back. The text log stays readable until the next InitGraph.
void CloseGraph() {
    State& s = state;
    if (!s.active) return fail(grNoInitGraph);
    flush();
    if (!s.crt) give_lcd(s);
    fw_restore_console(s.console);
    log_close(s);
    platform::farfree(s.buf);
    s.buf = {};
    s.active = false;
    s.crt = false;
}

// Leaves the buffer and the active flag in place, so SetGraphMode can come back without a new
// InitGraph. Drawing calls fail in between.
void RestoreCrtMode() {
    State& s = state;
    if (!s.active || s.crt) return;
    flush();
    give_lcd(s);
    s.crt = true;
}

// Comes back with default settings and a cleared screen; the earlier picture is not restored.
void SetGraphMode(int mode) {
    State& s = state;
    if (!s.active) return fail(grNoInitGraph);
    if (mode != VornLcdMode) return fail(grInvalidMode);
    if (s.crt) take_lcd(s);
    s.crt = false;
    GraphDefaults();
    ClearDevice();
}

int GetGraphMode() { return state.mode; }
// The driver number is a valid index into user_drivers only while graphics is active.
std::string GetDriverName() { return state.active ? user_drivers[size_t(state.driver - FirstUserDriver)] : ""; }
std::string GetModeName(int mode) {
    if (mode != VornLcdMode) return "Invalid mode";
    return std::to_string(state.w) + " x " + std::to_string(state.h) + " LCD";
}
void GetModeRange(int driver, int& lo, int& hi) {
    bool known = driver >= FirstUserDriver && size_t(driver - FirstUserDriver) < user_drivers.size();
    lo = known ? VornLcdMode : -1;
    hi = known ? VornLcdMode : -1;
}
bool GraphActive() { return state.active; }

int GetMaxX() { return state.w - 1; }
int GetMaxY() { return state.h - 1; }
int GetMaxColor() { return 1; }
int GetPaletteSize() { return 2; }
void GetPalette(PaletteType& p) { p = state.palette; }
void GetDefaultPalette(PaletteType& p) { p = PaletteType{}; }
void SetPalette(int index, int color) {
    if (index < 0 || index >= 2) return fail(grError);
    state.palette.Colors[index] = color;
}
void SetAllPalette(const PaletteType& p) {
    if (p.Size != 2) return fail(grError);
    state.palette = p;
}
void GetAspectRatio(uint16_t& xasp, uint16_t& yasp) { xasp = state.xasp, yasp = state.yasp; }
void SetAspectRatio(uint16_t xasp, uint16_t yasp) {
    if (xasp == 0 || yasp == 0) return fail(grError);
    state.xasp = xasp, state.yasp = yasp;
}

// Resets settings only and draws nothing. It needs s.w and s.h, so InitGraph calls it after the
// screen size is known.
void GraphDefaults() {
    State& s = state;
    s.vp = {0, 0, s.w - 1, s.h - 1, true};
    s.color = GetMaxColor(), s.bk = 0, s.write_mode = CopyPut;
    s.line = LineSettingsType{};
    s.fill = FillSettingsType{SolidFill, GetMaxColor()};
    std::fill(std::begin(s.user_fill), std::end(s.user_fill), 0xFF);
    s.text = TextSettingsType{};
    s.multx = s.divx = s.multy = s.divy = 1;
    s.cpx = s.cpy = 0;
    s.palette = PaletteType{};
    s.xasp = s.yasp = 10000;
}

// Fills the whole screen whatever the view port or clipping, by writing the picture directly
// instead of through plot.
void ClearDevice() {
    if (!on()) return;
    State& s = state;
    std::fill(s.pix.begin(), s.pix.end(), uint8_t(bit(s.bk)));
    s.dirty = {0, 0, s.w - 1, s.h - 1};
    s.cpx = s.cpy = 0;
    flush();
}

// Corners are inclusive screen coordinates. A bad rectangle leaves the old view port in force; a
// good one moves the current position to its top left corner.
void SetViewPort(int x1, int y1, int x2, int y2, bool clip) {
    State& s = state;
    if (!on()) return;
    if (x1 < 0 || y1 < 0 || x2 >= s.w || y2 >= s.h || x1 > x2 || y1 > y2) return fail(grError);
    s.vp = {x1, y1, x2, y2, clip};
    s.cpx = s.cpy = 0;
}

void GetViewSettings(ViewPortType& vp) { vp = state.vp; }

void ClearViewPort() {
    if (!on()) return;
    State& s = state;
    for (int y = s.vp.y1; y <= s.vp.y2; y++)
        for (int x = s.vp.x1; x <= s.vp.x2; x++) plot(x, y, s.bk);
    // Clipping off lets plot reach the screen; the view port is what clears here.
    s.cpx = s.cpy = 0;
    flush();
}

void SetColor(int color) { state.color = color; }
int GetColor() { return state.color; }
void SetBkColor(int color) { state.bk = color; }
int GetBkColor() { return state.bk; }
void SetWriteMode(int mode) {
    if (mode < CopyPut || mode > NotPut) return fail(grError);
    state.write_mode = mode;
}

// The pattern argument counts only for UserBitLn. The range check comes first because the style
// indexes the four-entry table.
void SetLineStyle(int style, uint16_t pattern, int thickness) {
    if (style < SolidLn || style > UserBitLn || (thickness != NormWidth && thickness != ThickWidth)) return fail(grError);
    static constexpr uint16_t STYLES[] = {0xFFFF, 0xCCCC, 0xFC30, 0xF8F8};
    state.line = {style, style == UserBitLn ? pattern : STYLES[style], thickness};
}
void GetLineSettings(LineSettingsType& ls) { ls = state.line; }

void SetFillStyle(int pattern, int color) {
    if (pattern < EmptyFill || pattern > UserFill) return fail(grError);
    state.fill = {pattern, color};
}
// Copies eight rows and selects them at once; SetFillStyle with UserFill can select the same rows
// again later.
void SetFillPattern(const FillPatternType pattern, int color) {
    std::copy(pattern, pattern + 8, state.user_fill);
    state.fill = {UserFill, color};
}
void GetFillSettings(FillSettingsType& fs) { fs = state.fill; }
void GetFillPattern(FillPatternType pattern) { std::copy(std::begin(state.user_fill), std::end(state.user_fill), pattern); }

// Coordinates are relative to the view port. Each call makes its own firmware copy, so code
// drawing many pixels should use plot and one flush.
void PutPixel(int x, int y, int color) {
    if (!on()) return;
    plot(state.vp.x1 + x, state.vp.y1 + y, color);
    flush();
}
// Not limited by clipping: a point outside the view port but on the screen is still read, and one
// off the screen gives 0.
int GetPixel(int x, int y) { return on() ? pixel(state.vp.x1 + x, state.vp.y1 + y) : 0; }
int GetX() { return state.cpx; }
int GetY() { return state.cpy; }
// The position is relative to the view port and is not checked, so it may lie outside it.
void MoveTo(int x, int y) { state.cpx = x, state.cpy = y; }
void MoveRel(int dx, int dy) { state.cpx += dx, state.cpy += dy; }

const std::vector<std::string>& TextLog() { return state.log; }

namespace bgi {
// Keeps the string in memory in every case; the line end is added only to the copy in the file.
void log_text(const std::string& s) {
    state.log.push_back(s);
    if (state.log_handle >= 0) {
        std::string line = s + "\n";
        dos::write(state.log_handle, line.data(), uint32_t(line.size()));
    }
}
}  // namespace bgi
