// Firmware access, start-up and shut-down, firmware state, fonts, keyboard.
#include <algorithm>
#include <string>

#include "firmware/bios.h"
#include "lcdgfx/gfx_blocks.h"
#include "platform/dos.h"

using platform::FarPtr;
using gfx_block::get_font;
using gfx_block::put_font;
using gfx_block::put_rect;

// Talks to the card's firmware through parameter blocks: a block is filled at fixed byte offsets,
// handed over by VideoCall or SystemCall, and results are read from the same block. GfxInit checks
// the firmware, saves route, console and TTY state, and then changes them; GfxDone writes the
// saved values back. In between, the globals are the library's copy of the fonts and TTY state, so
// a change made only in TtyState reaches the firmware with the next SetTtyState or SetTtyWindow.
const TPattern PatternTable[PATTERNS] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}, {0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC},
    {0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0xF0, 0xF0}, {0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
};

TRect ScreenRect;
TTtyState TtyState, SavedTtyState;
TFontDesc GfxFont, Font0, Font1;
uint8_t FgLine, FgMode;
FarPtr FgPattern, BgPattern;
uint8_t SavedRoute;
uint8_t SavedConsole[2];

namespace {
bool Started = false;  // GfxInit has changed the card's settings, and GfxDone has not put them back
}
FarPtr CurTtyWin;

namespace {

// The core's constant data in the program's data segment: the pattern table.
FarPtr library_data;
uint32_t loads;

TFontDesc font_from(fw_function function) {
    fw_block b(function);
    VideoCall(b.ptr());
    return get_font(b, 2);
}

// The font number takes byte 2 of the block, so the descriptor comes back from byte 3, not from
// byte 2 as in font_from.
TFontDesc builtin_font(uint8_t n) {
    fw_block b(fw::graphics::BUILTIN_FONT);
    b.set(2, n);
    VideoCall(b.ptr());
    return get_font(b, 3);
}

void send_font(fw_function function, const TFontDesc& f) {
    fw_block b(function);
    put_font(b, 2, f);
    VideoCall(b.ptr());
}

// The query block after function 00h; preset is byte 2 on the way in.
struct Query {
    uint8_t answer;
    uint16_t revision;
};
Query query(uint8_t preset) {
    fw_block b(fw::graphics::QUERY);
    b.set(2, preset);
    // A block that comes back untouched then reads as revision 0, which GfxInit turns down with
    // the others up to 4.
    b.setw(4, 0);
    VideoCall(b.ptr());
    return {b.get(2), b.getw(4)};
}

}  // namespace

TFontDesc TTtyState::Font() const {
    TFontDesc f;
    f.CellW = b[FONT], f.CellH = b[FONT + 1], f.RowBytes = b[FONT + 2], f.GlyphBytes = b[FONT + 3];
    f.Glyphs = uint16_t(b[FONT + 4] | b[FONT + 5] << 8);
    // The offset lies before the segment, each low byte first: bytes 14 to 17 holding 34h 12h 00h
    // C0h make C000:1234.
    f.Bits = {uint16_t(b[FONT + 8] | b[FONT + 9] << 8), uint16_t(b[FONT + 6] | b[FONT + 7] << 8)};
    return f;
}

void TTtyState::SetFont(const TFontDesc& f) {
    b[FONT] = f.CellW, b[FONT + 1] = f.CellH, b[FONT + 2] = f.RowBytes, b[FONT + 3] = f.GlyphBytes;
    b[FONT + 4] = uint8_t(f.Glyphs), b[FONT + 5] = uint8_t(f.Glyphs >> 8);
    b[FONT + 6] = uint8_t(f.Bits.off), b[FONT + 7] = uint8_t(f.Bits.off >> 8);
    b[FONT + 8] = uint8_t(f.Bits.seg), b[FONT + 9] = uint8_t(f.Bits.seg >> 8);
}

namespace {
// AH = group, CX:BX = the block; AL is not set, and the status byte is left unread.
void group_call(uint8_t vector, uint8_t group, FarPtr block) {
    platform::Regs r;
    r.set_ah(group);
    r.cx = block.seg, r.bx = block.off;
    platform::int86x(vector, r);
}
}  // namespace

void VideoCall(FarPtr block) { group_call(0x10, 0x81, block); }
void SystemCall(FarPtr block) { group_call(0x1A, 0x87, block); }

void GfxLoad() {
    ScreenRect = {};
    TtyState = SavedTtyState = {};
    GfxFont = Font0 = Font1 = {};
    SavedRoute = 0;
    SavedConsole[0] = SavedConsole[1] = 0;
    Started = false;
    CurTtyWin = {};
    // Must be set before the PatternPtr calls below, since PatternPtr calls GfxLoad as long as it
    // is null.
    library_data = platform::static_alloc(PATTERNS * 8);
    for (int n = 0; n < PATTERNS; n++) platform::write_mem(library_data + uint32_t(n * 8), PatternTable[n].data(), 8);
    loads++;
    // A normal display's colours until GfxInit asks the firmware, so that a
    // program without GfxInit draws visible lines on a clear background.
    FgLine = 0xFF, FgPattern = PatternPtr(0), BgPattern = PatternPtr(1), FgMode = MODE_NORMAL;
}

uint32_t GfxLoads() { return loads; }

// Loads the table on first use, so a pointer can be had before GfxInit. Numbers outside the table
// go to its nearest end: 9 gives pattern 7, at byte 56, and -1 gives pattern 0.
FarPtr PatternPtr(int n) {
    if (library_data.null()) GfxLoad();
    return library_data + uint32_t(std::clamp(n, 0, PATTERNS - 1) * 8);
}

void GfxInit() {
    GfxLoad();
    if (query(fw::PRESENCE_ASK).answer != fw::PRESENCE_ANSWER) Fatal("Vorn graphics not supported on this computer!");
    SavedRoute = GetRoute();
    GetConsole(SavedConsole[0], SavedConsole[1]);
    // Both refusals come before the first change to the card, so Fatal can leave without GfxDone.
    if (query(0).revision <= 4) Fatal("BIOS Needs to be upgraded to run this code");
    // From here on the card is changed.
    Started = true;
    SetRoute(fw::system::ROUTE_LCD);
    GetScreenRect(ScreenRect);
    GetTtyState(TtyState);
    // Copied before the font is replaced, so that GfxDone gives back the font the firmware had.
    SavedTtyState = TtyState;
    TtyState.SetFont(font_from(fw::graphics::TTY_FONT));
    GfxFont = font_from(fw::graphics::GRAPHICS_FONT);
    Font0 = builtin_font(0);
    Font1 = builtin_font(1);
    // Also what sends the new TTY font to the firmware, as the window call is preceded by a
    // SetTtyState.
    SetTtyWindow(ScreenRect);
    CursorOff();
    if (!DisplayInverted()) {
        FgLine = 0xFF, FgPattern = PatternPtr(0), BgPattern = PatternPtr(1), FgMode = MODE_NORMAL;
    } else {
        // Line byte, patterns and mode change together, so code that draws with these globals need
        // not ask which display it has.
        FgLine = 0x00, FgPattern = PatternPtr(1), BgPattern = PatternPtr(0), FgMode = MODE_INVERSE;
    }
}

void GfxDone() {
    Started = false;
    SetRoute(SavedRoute);
    SetConsole(SavedConsole[0], SavedConsole[1]);
    // With any other saved route the TTY state and the cursor stay as the program left them.
    if (SavedRoute == fw::system::ROUTE_LCD) {
        SetTtyState(SavedTtyState, true);
        CursorOn();
    }
}

void SelectLcdConsole() { SetConsole(fw::system::INPUT_LCD, 0xFF); }

void Fatal(std::string_view msg) {
    std::string text = "\n\a";
    text += msg;
    text += '\n';
    dos::out(text);
    dos::exit(2);
}

void RunTimeError(int code, std::string_view text) {
    // The message goes where the program's text goes; then, as the run-time's exit does, the
    // library puts back the route and console selection it found.
    dos::out(text);
    // Before GfxInit has saved the settings, SavedRoute and SavedConsole hold zeros, and GfxDone
    // would write those to the card.
    if (Started) GfxDone();
    dos::exit(code);
}

void HeapError() { RunTimeError(203, "Runtime error 203: heap overflow\n"); }

// The caller never gets null: a request above 65535 bytes, or one the far heap refuses, ends the
// program through HeapError.
FarPtr GetMem(uint32_t bytes) {
    if (bytes > 0xFFFF) HeapError();
    FarPtr p = platform::farmalloc(bytes);
    if (p.null()) HeapError();
    return p;
}

void FreeMem(FarPtr p) { platform::farfree(p); }

bool GfxPresent() { return query(fw::PRESENCE_ASK).answer == fw::PRESENCE_ANSWER; }
uint16_t GfxRevision() { return query(0).revision; }

void GetScreenSize(uint16_t& w, uint16_t& h, uint8_t& b) {
    fw_block blk(fw::graphics::SCREEN_SIZE);
    VideoCall(blk.ptr());
    w = blk.getw(2), h = blk.getw(4), b = blk.get(6);
}

void GetScreenRect(TRect& r) {
    uint16_t w, h;
    uint8_t b;
    GetScreenSize(w, h, b);
    // The corners are inclusive, so a 640 x 200 screen gives (0, 0, 639, 199).
    r = {0, 0, int16_t(w - 1), int16_t(h - 1)};
}

bool DisplayInverted() {
    fw_block b(fw::graphics::INVERTED);
    VideoCall(b.ptr());
    return b.get(2) != 0;
}

void GetTtyState(TTtyState& s) {
    fw_block b(fw::graphics::GET_TTY_STATE);
    VideoCall(b.ptr());
    platform::read_mem(b.ptr() + 2, s.b.data(), TTtyState::BYTES);
}

// Takes s by value, so TtyState itself can be passed, and a caller's own record keeps its owner
// byte while TtyState takes the one sent.
void SetTtyState(TTtyState s, bool enable) {
    s.b[TTtyState::OWNER] = enable ? 0xFF : 0x00;
    TtyState = s;
    fw_block b(fw::graphics::SET_TTY_STATE);
    platform::write_mem(b.ptr() + 2, s.b.data(), TTtyState::BYTES);
    VideoCall(b.ptr());
}

void SetTtyWindow(TRect r) {
    SetTtyState(TtyState, false);
    fw_block b(fw::graphics::SET_TTY_WINDOW);
    put_rect(b, 2, r);
    VideoCall(b.ptr());
    // Without this read TtyState would still hold the state from before the window call, and the
    // next SetTtyState made from it would send that back.
    GetTtyState(TtyState);
}

void CursorOff() { fw_cursor(fw::graphics::CURSOR_HIDDEN); }
void CursorOn() { fw_cursor(fw::graphics::CURSOR_SHOWN); }

uint8_t GetRoute() { return fw_system_get(fw::system::GET_ROUTE); }
void SetRoute(uint8_t route) { fw_system_set(fw::system::SET_ROUTE, route); }

void GetConsole(uint8_t& a, uint8_t& b) {
    fw_block blk(fw::system::GET_CONSOLE);
    SystemCall(blk.ptr());
    a = blk.get(2), b = blk.get(3);
}

void SetConsole(uint8_t a, uint8_t b) { fw_system_set(fw::system::SET_CONSOLE, a, b); }

// Makes no firmware call, unlike SetTtyFont. The cell size is set along with the font, and the
// cursor goes back to 0, 0. Any n but 0 or 1 changes nothing.
void SelectTtyFont(int n) {
    if (n != 0 && n != 1) return;
    const TFontDesc& f = n == 0 ? Font0 : Font1;
    TtyState.SetFont(f);
    TtyState.b[TTtyState::CELL_W] = f.CellW;
    TtyState.b[TTtyState::CELL_H] = f.CellH;
    TtyState.b[TTtyState::CURSOR] = TtyState.b[TTtyState::CURSOR + 1] = 0;
}

void SelectGfxFont(int n) {
    if (n != 0 && n != 1) return;
    SetGfxFont(n == 0 ? Font0 : Font1);
}

void SetGfxFont(const TFontDesc& f) {
    GfxFont = f;
    send_font(fw::graphics::SET_GRAPHICS_FONT, f);
}

void SetTtyFont(const TFontDesc& f) {
    TtyState.SetFont(f);
    send_font(fw::graphics::SET_TTY_FONT, f);
}

bool KeyPressed() { return bios_key_waiting(); }

uint16_t ReadKey() { return bios_read_key(); }

// Polls without reading, so the key is still there for a later ReadKey. The route ends as the LCD,
// whatever it was before.
void WaitKey() {
    SetRoute(fw::system::ROUTE_HELD);
    while (!KeyPressed()) {
    }
    SetRoute(fw::system::ROUTE_LCD);
}

void WaitReadKey() {
    SetRoute(fw::system::ROUTE_HELD);
    ReadKey();
    SetRoute(fw::system::ROUTE_LCD);
}
