// The LCD graphics library: drawing primitives over the card firmware's
// graphics group (int 10h, AH = 81h) and system group (int 1Ah, AH = 87h),
// start-up and shut-down, rectangle geometry, fonts, text placement, screen
// save and restore and the keyboard helpers. Text windows and the pop-up
// message box are in ttywin.h.
//
// A program calls GfxInit first (or GfxLoad, when it does without the
// start-up checks), then SelectLcdConsole, draws, and calls GfxDone.
// Coordinates are 16-bit signed pixels, (0, 0) the top-left of the LCD;
// rectangles are inclusive. Every drawing routine is one firmware call.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "firmware/fw_functions.h"
#include "platform/platform.h"

// ---- Data model -----------------------------------------------------------

struct TRect {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const TRect&) const = default;
};

struct TPoint {
    int16_t x = 0, y = 0;
    bool operator==(const TPoint&) const = default;
};

// An 8 x 8 fill pattern, one byte a row, most significant bit leftmost.
using TPattern = std::array<uint8_t, 8>;

// 0 solid, 1 empty, 2 checkerboard, 3..5 stripes and dots, 6 diagonal cross, 7 grid.
constexpr int PATTERNS = 8;
extern const TPattern PatternTable[PATTERNS];
// Where pattern n lies in the program's data (the far pointer the firmware is given).
platform::FarPtr PatternPtr(int n);

// A picture: XDim x YDim pixels at PicPtr, rows top to bottom, (XDim + 7) / 8 bytes a row.
struct PictureRec {
    uint16_t XDim = 0, YDim = 0;
    platform::FarPtr PicPtr;
};

// The firmware's 10-byte font descriptor.
struct TFontDesc {
    uint8_t CellW = 0, CellH = 0, RowBytes = 0, GlyphBytes = 0;
    uint16_t Glyphs = 0;
    platform::FarPtr Bits;  // glyph n at Bits + n x GlyphBytes
    bool operator==(const TFontDesc&) const = default;
};
constexpr uint16_t FONT_DESC_BYTES = 10;

// The firmware's 27-byte text console state, opaque to the library except
// for the TTY font (8..17), the cell size (18, 19), the cursor (20, 21) and
// the owner flag (26).
struct TTtyState {
    static constexpr uint16_t BYTES = 27, FONT = 8, CELL_W = 18, CELL_H = 19, CURSOR = 20, OWNER = 26;
    std::array<uint8_t, BYTES> b{};
    TFontDesc Font() const;
    void SetFont(const TFontDesc& f);
    bool operator==(const TTtyState&) const = default;
};

// Drawing attributes.
constexpr uint8_t MODE_NORMAL = 0x00, MODE_INVERSE = 0x01, MODE_TOGGLE = 0x06, MODE_BLINK = 0x80;
constexpr uint8_t PLANE_1 = 0x01, PLANE_2 = 0x02, PLANES_BOTH = 0x03;
// Console output routes and input selections: fw::system::ROUTE_LCD and the like (firmware/fw_functions.h).
// Side codes of ExtendSide, TitleAt and the titled boxes.
constexpr int SIDE_TOP = 0, SIDE_BOTTOM = 1, SIDE_RIGHT = 2, SIDE_LEFT = 3;

// ---- Globals (one set per program) -----------------------------------------

extern TRect ScreenRect;
extern TTtyState TtyState, SavedTtyState;
extern TFontDesc GfxFont, Font0, Font1;
extern uint8_t FgLine, FgMode;
extern platform::FarPtr FgPattern, BgPattern;
extern uint8_t SavedRoute;
extern uint8_t SavedConsole[2];
extern platform::FarPtr CurTtyWin;  // the TTYWin record that owns the TTY (ttywin.h)

// The graphics text cell, from GfxFont.
inline int16_t CharW() { return GfxFont.CellW; }
inline int16_t CharH() { return GfxFont.CellH; }

// ---- Firmware access --------------------------------------------------------

// int 10h AH = 81h and int 1Ah AH = 87h with CX:BX = the block; the status
// byte is not examined.
void VideoCall(platform::FarPtr block);
void SystemCall(platform::FarPtr block);

// ---- Start and end -----------------------------------------------------------

// What loading the program does for the library: the globals to their first
// values (the colours those of a normal display), the pattern table into the
// program's data. GfxInit begins with it.
void GfxLoad();
// How many times GfxLoad has run: a part of the library with constant data of
// its own puts that into the program's data on first use after each load.
uint32_t GfxLoads();
void GfxInit();
void GfxDone();
void SelectLcdConsole();
// A line end, BEL, msg and a line end on standard output; exit code 2.
[[noreturn]] void Fatal(std::string_view msg);
// The run-time's heap error: a block the far heap cannot give (or one past 64 KB).
[[noreturn]] void HeapError();
// A run-time error: the message, the card's settings put back as GfxDone does, the exit code.
[[noreturn]] void RunTimeError(int code, std::string_view text);
platform::FarPtr GetMem(uint32_t bytes);
void FreeMem(platform::FarPtr p);

// A handle of one kind of record on the heap (PTTYWin, PBargrph, PEdgemet, PTitldBx): a far
// pointer and nothing more in memory, kept apart from the other kinds by the compiler. It is
// made from a bare far pointer and goes where one is wanted; a handle of another kind is
// refused, so that an edge meter cannot be handed to a bar graph's routine.
template <class Kind>
struct FarHandle : platform::FarPtr {
    FarHandle() = default;
    constexpr FarHandle(const platform::FarPtr& p) : platform::FarPtr(p) {}
    template <class Other>
    FarHandle(const FarHandle<Other>&) = delete;
};

// ---- Firmware state -----------------------------------------------------------

bool GfxPresent();
uint16_t GfxRevision();
void GetScreenSize(uint16_t& w, uint16_t& h, uint8_t& b);
void GetScreenRect(TRect& r);
bool DisplayInverted();
void CursorOff();
void CursorOn();
uint8_t GetRoute();
void SetRoute(uint8_t route);
void GetConsole(uint8_t& a, uint8_t& b);
void SetConsole(uint8_t a, uint8_t b);
// The firmware's TTY state (functions 21h, 22h) and window (15h).
void GetTtyState(TTtyState& s);
// TtyState := s with byte 26 = FFh (enable) or 00h, then function 22h with it.
void SetTtyState(TTtyState s, bool enable);
// Function 22h with TtyState (byte 26 = 00h), function 15h with r, function 21h back into TtyState.
void SetTtyWindow(TRect r);

// ---- Geometry (16-bit signed arithmetic, wrapping as the card's does) -----------

void SetRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, TRect& r);
void InflateRect(TRect r, TRect& o, int16_t dx, int16_t dy);
void ExtendSide(TRect r, TRect& o, int side, int16_t amount);
int16_t RectWidth(const TRect& r);
int16_t RectHeight(const TRect& r);
int16_t CenterX(const TRect& r);
int16_t CenterY(const TRect& r);
void SplitAcross(TRect r, TRect& a, TRect& b, uint16_t w);
void SplitDown(TRect r, TRect& a, TRect& b, uint16_t h);
void ColumnCell(TRect r, TRect& o, uint16_t n, uint16_t i, uint16_t j);
void RowCell(TRect r, TRect& o, uint16_t n, uint16_t i, uint16_t j);

// ---- Fonts ----------------------------------------------------------------------

void SelectTtyFont(int n);  // 0 or 1; taken by the next text state set
void SelectGfxFont(int n);  // 0 or 1
void SetGfxFont(const TFontDesc& f);
void SetTtyFont(const TFontDesc& f);

// ---- Drawing --------------------------------------------------------------------

void DrawLine(TPoint p1, TPoint p2, uint8_t line, uint8_t mode, uint8_t planes);
void DrawBox(TRect r, uint8_t line, uint8_t mode, uint8_t planes);
void DrawBox(TRect r);  // FgLine, FgMode, both planes
void FillRect(TRect r, platform::FarPtr pattern, uint8_t mode, uint8_t planes);
void PutBitmap(platform::FarPtr bits, uint16_t w, uint16_t h, int16_t x, int16_t y, uint8_t mode, uint8_t planes);
void ViewBitmap(platform::FarPtr bits, uint16_t bw, uint16_t bh, uint16_t sx, uint16_t sy, TRect r, uint8_t mode,
                uint8_t planes);
void PutImage(const PictureRec& img, int16_t x, int16_t y, uint8_t mode, uint8_t planes);
void DrawChar(int16_t x, int16_t y, uint16_t ch, uint8_t mode, uint8_t planes);
// Strings are length-prefixed on the card: at most 255 characters are drawn.
void DrawString(int16_t x, int16_t y, int16_t dx, int16_t dy, std::string_view s, uint8_t mode, uint8_t planes);

// Text placement in the graphics font; the library's own callers take the defaults.
void TextCentered(TRect r, std::string_view s, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
void TextCenteredDown(TRect r, std::string_view s, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
void TextLeft(TRect r, std::string_view s, int16_t off, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
void TextTop(TRect r, std::string_view s, int16_t off, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
void TextCenteredAt(TPoint p, std::string_view s, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
void TextCenteredDownAt(TPoint p, std::string_view s, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
void TextFrom(TPoint p, std::string_view s, int16_t off, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
void TextFromDown(TPoint p, std::string_view s, int16_t off, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
// A caption outside r: side 0/1 with align 0 (from the left) or 1 (centred),
// side 3/2 with align 3 (from the top) or 1 (centred).
void TitleAt(TRect r, int side, int align, std::string_view s);

void SetPattern(platform::FarPtr p);
void FillCurrent(TRect r);

// ---- Screen save ----------------------------------------------------------------

uint32_t ImageSize(TRect r);  // callers allocate its low 16 bits
void SaveImage(TRect r, platform::FarPtr buf);
void RestoreImage(platform::FarPtr buf);

// ---- Keyboard (BIOS int 16h) ------------------------------------------------------

bool KeyPressed();
uint16_t ReadKey();   // scan code high, character low
void WaitKey();       // route 3 while waiting; the key stays in the buffer
void WaitReadKey();   // the same, and the key is read and dropped
