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

// A rectangle of the LCD, corners (x1, y1) and (x2, y2) included.
struct TRect {
    //@{
    // The corners.
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    //@}
    // Equal when all four corners are.
    bool operator==(const TRect&) const = default;
};

// A point of the LCD.
struct TPoint {
    //@{
    // The column and the row.
    int16_t x = 0, y = 0;
    //@}
    // Equal when both coordinates are.
    bool operator==(const TPoint&) const = default;
};

// An 8 x 8 fill pattern, one byte a row, most significant bit leftmost.
using TPattern = std::array<uint8_t, 8>;

// 0 solid, 1 empty, 2 checkerboard, 3..5 stripes and dots, 6 diagonal cross, 7 grid.
constexpr int PATTERNS = 8;
// The eight fill patterns.
extern const TPattern PatternTable[PATTERNS];
// Where pattern n lies in the program's data (the far pointer the firmware is given).
platform::FarPtr PatternPtr(int n);

// A picture: XDim x YDim pixels at PicPtr, rows top to bottom, (XDim + 7) / 8 bytes a row.
struct PictureRec {
    //@{
    // The width and height in pixels.
    uint16_t XDim = 0, YDim = 0;
    //@}
    platform::FarPtr PicPtr;  // the picture's bits
};

// The firmware's 10-byte font descriptor.
struct TFontDesc {
    //@{
    // The cell's width and height in pixels, the bytes of a glyph row and of a glyph.
    uint8_t CellW = 0, CellH = 0, RowBytes = 0, GlyphBytes = 0;
    //@}
    uint16_t Glyphs = 0;  // how many glyphs the font has
    platform::FarPtr Bits;  // glyph n at Bits + n x GlyphBytes
    // Equal when every field is.
    bool operator==(const TFontDesc&) const = default;
};
// The size of a font descriptor in bytes.
constexpr uint16_t FONT_DESC_BYTES = 10;

// The firmware's 27-byte text console state, opaque to the library except
// for the TTY font (8..17), the cell size (18, 19), the cursor (20, 21) and
// the owner flag (26).
struct TTtyState {
    //@{
    // The state's size and the offsets of the TTY font, cell size, cursor and owner flag.
    static constexpr uint16_t BYTES = 27, FONT = 8, CELL_W = 18, CELL_H = 19, CURSOR = 20, OWNER = 26;
    //@}
    std::array<uint8_t, BYTES> b{};  // the state's bytes
    // The TTY font of bytes 8..17.
    TFontDesc Font() const;
    // Sets the TTY font of bytes 8..17.
    void SetFont(const TFontDesc& f);
    // Equal when every byte is.
    bool operator==(const TTtyState&) const = default;
};

// Drawing modes: normal, inverse, toggle (XOR), blink.
//@{
constexpr uint8_t MODE_NORMAL = 0x00, MODE_INVERSE = 0x01, MODE_TOGGLE = 0x06, MODE_BLINK = 0x80;
//@}
//@{
// Plane masks: the first plane, the second, both.
constexpr uint8_t PLANE_1 = 0x01, PLANE_2 = 0x02, PLANES_BOTH = 0x03;
//@}
// Console output routes and input selections: fw::system::ROUTE_LCD and the like (firmware/fw_functions.h).
// Side codes of ExtendSide, TitleAt and the titled boxes.
//@{
constexpr int SIDE_TOP = 0, SIDE_BOTTOM = 1, SIDE_RIGHT = 2, SIDE_LEFT = 3;
//@}

// ---- Globals (one set per program) -----------------------------------------

// The whole LCD, as GetScreenRect gave it at start-up.
extern TRect ScreenRect;
//@{
// The TTY state in use, and the one GfxInit found (GfxDone puts it back).
extern TTtyState TtyState, SavedTtyState;
//@}
//@{
// The graphics font in use, and the two built-in fonts (0 and 1).
extern TFontDesc GfxFont, Font0, Font1;
//@}
//@{
// The line style byte and the drawing mode of the foreground.
extern uint8_t FgLine, FgMode;
//@}
//@{
// The foreground and the background fill patterns.
extern platform::FarPtr FgPattern, BgPattern;
//@}
// The console output route GfxInit found (GfxDone puts it back).
extern uint8_t SavedRoute;
// The console selection GfxInit found (GfxDone puts it back).
extern uint8_t SavedConsole[2];
extern platform::FarPtr CurTtyWin;  // the TTYWin record that owns the TTY (ttywin.h)

// The graphics text cell, from GfxFont.
inline int16_t CharW() { return GfxFont.CellW; }
// The height of the graphics text cell.
inline int16_t CharH() { return GfxFont.CellH; }

// ---- Firmware access --------------------------------------------------------

// int 10h AH = 81h and int 1Ah AH = 87h with CX:BX = the block; the status
// byte is not examined.
void VideoCall(platform::FarPtr block);
// int 1Ah AH = 87h with CX:BX = the block (the system group).
void SystemCall(platform::FarPtr block);

// ---- Start and end -----------------------------------------------------------

// What loading the program does for the library: the globals to their first
// values (the colours those of a normal display), the pattern table into the
// program's data. GfxInit begins with it.
void GfxLoad();
// How many times GfxLoad has run: a part of the library with constant data of
// its own puts that into the program's data on first use after each load.
uint32_t GfxLoads();
// Starts the library: checks for the graphics firmware, loads, saves the card's settings.
void GfxInit();
// Ends the program's use of the LCD: the card's settings put back as GfxInit found them.
void GfxDone();
// Selects the LCD as console (function 02h with [2] = 2, [3] = FFh).
void SelectLcdConsole();
// A line end, BEL, msg and a line end on standard output; exit code 2.
[[noreturn]] void Fatal(std::string_view msg);
// The run-time's heap error: a block the far heap cannot give (or one past 64 KB).
[[noreturn]] void HeapError();
// A run-time error: the message, the card's settings put back as GfxDone does, the exit code.
[[noreturn]] void RunTimeError(int code, std::string_view text);
// A block of `bytes` on the far heap; HeapError when there is no room.
platform::FarPtr GetMem(uint32_t bytes);
// Gives a block from GetMem back.
void FreeMem(platform::FarPtr p);

// A handle of one kind of record on the heap (PTTYWin, PBargrph, PEdgemet, PTitldBx): a far
// pointer and nothing more in memory, kept apart from the other kinds by the compiler. It is
// made from a bare far pointer and goes where one is wanted; a handle of another kind is
// refused, so that an edge meter cannot be handed to a bar graph's routine.
template <class Kind>
struct FarHandle : platform::FarPtr {
    // No handle (a null far pointer).
    FarHandle() = default;
    // A handle of this kind from a bare far pointer.
    constexpr FarHandle(const platform::FarPtr& p) : platform::FarPtr(p) {}
    template <class Other>
    // A handle of another kind is refused at compile time.
    FarHandle(const FarHandle<Other>&) = delete;
};

// ---- Firmware state -----------------------------------------------------------

// Whether the graphics firmware answers its query.
bool GfxPresent();
// The graphics firmware's revision.
uint16_t GfxRevision();
// The screen's width and height in pixels, and its bits per pixel.
void GetScreenSize(uint16_t& w, uint16_t& h, uint8_t& b);
// The whole screen as a rectangle.
void GetScreenRect(TRect& r);
// Whether the display is inverted (light on dark).
bool DisplayInverted();
// Hides the text cursor.
void CursorOff();
// Shows the text cursor.
void CursorOn();
// The console output route.
uint8_t GetRoute();
// Sets the console output route.
void SetRoute(uint8_t route);
// The console input selection.
void GetConsole(uint8_t& a, uint8_t& b);
// Sets the console input selection.
void SetConsole(uint8_t a, uint8_t b);
// The firmware's TTY state (functions 21h, 22h) and window (15h).
void GetTtyState(TTtyState& s);
// TtyState := s with byte 26 = FFh (enable) or 00h, then function 22h with it.
void SetTtyState(TTtyState s, bool enable);
// Function 22h with TtyState (byte 26 = 00h), function 15h with r, function 21h back into TtyState.
void SetTtyWindow(TRect r);

// ---- Geometry (16-bit signed arithmetic, wrapping as the card's does) -----------

// r := (x1, y1, x2, y2).
void SetRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, TRect& r);
// o := r grown by dx on the left and right and by dy at top and bottom (negative amounts shrink).
void InflateRect(TRect r, TRect& o, int16_t dx, int16_t dy);
// o := r with one side (0 top, 1 bottom, 2 right, 3 left) moved out by `amount`.
void ExtendSide(TRect r, TRect& o, int side, int16_t amount);
// x2 - x1.
int16_t RectWidth(const TRect& r);
// y2 - y1.
int16_t RectHeight(const TRect& r);
// (x1 + x2) / 2.
int16_t CenterX(const TRect& r);
// (y1 + y2) / 2.
int16_t CenterY(const TRect& r);
// Splits r at x1 + w into a left part a and a right part b that share that column.
void SplitAcross(TRect r, TRect& a, TRect& b, uint16_t w);
// Splits r at y1 + h into an upper part a and a lower part b that share that row.
void SplitDown(TRect r, TRect& a, TRect& b, uint16_t h);
// o := the span of columns i to j (from 1) of n equal columns of r.
void ColumnCell(TRect r, TRect& o, uint16_t n, uint16_t i, uint16_t j);
// o := the span of rows i to j (from 1) of n equal rows of r.
void RowCell(TRect r, TRect& o, uint16_t n, uint16_t i, uint16_t j);

// ---- Fonts ----------------------------------------------------------------------

void SelectTtyFont(int n);  // 0 or 1; taken by the next text state set
void SelectGfxFont(int n);  // 0 or 1
// Sets the graphics font (function 18h); CharW and CharH follow it.
void SetGfxFont(const TFontDesc& f);
// Sets the TTY font (function 13h) and keeps it in TtyState.
void SetTtyFont(const TFontDesc& f);

// ---- Drawing --------------------------------------------------------------------

// A line from p1 to p2 in a line style, mode and planes.
void DrawLine(TPoint p1, TPoint p2, uint8_t line, uint8_t mode, uint8_t planes);
// The outline of r in a line style, mode and planes.
void DrawBox(TRect r, uint8_t line, uint8_t mode, uint8_t planes);
void DrawBox(TRect r);  // FgLine, FgMode, both planes
// Fills r with an 8 x 8 pattern.
void FillRect(TRect r, platform::FarPtr pattern, uint8_t mode, uint8_t planes);
// Draws a w x h bitmap with its top-left at (x, y).
void PutBitmap(platform::FarPtr bits, uint16_t w, uint16_t h, int16_t x, int16_t y, uint8_t mode, uint8_t planes);
// Draws the part of a bw x bh bitmap from (sx, sy) that fits r, into r.
void ViewBitmap(platform::FarPtr bits, uint16_t bw, uint16_t bh, uint16_t sx, uint16_t sy, TRect r, uint8_t mode,
                uint8_t planes);
// Draws a picture with its top-left at (x, y).
void PutImage(const PictureRec& img, int16_t x, int16_t y, uint8_t mode, uint8_t planes);
// Draws one character of the graphics font with its top-left at (x, y).
void DrawChar(int16_t x, int16_t y, uint16_t ch, uint8_t mode, uint8_t planes);
// Strings are length-prefixed on the card: at most 255 characters are drawn.
void DrawString(int16_t x, int16_t y, int16_t dx, int16_t dy, std::string_view s, uint8_t mode, uint8_t planes);

// Text placement in the graphics font; the library's own callers take the defaults.
// The text centred in r.
void TextCentered(TRect r, std::string_view s, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
// The text centred in r, written downwards.
void TextCenteredDown(TRect r, std::string_view s, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
// The text vertically centred in r, `off` pixels from its left side.
void TextLeft(TRect r, std::string_view s, int16_t off, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
// The text written downwards, horizontally centred in r, `off` pixels from its top.
void TextTop(TRect r, std::string_view s, int16_t off, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
// The text centred on p.
void TextCenteredAt(TPoint p, std::string_view s, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
// The text written downwards, centred on p.
void TextCenteredDownAt(TPoint p, std::string_view s, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
// The text from p, `off` pixels along and centred across.
void TextFrom(TPoint p, std::string_view s, int16_t off, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
// The text written downwards from p, `off` pixels along and centred across.
void TextFromDown(TPoint p, std::string_view s, int16_t off, uint8_t mode = FgMode, uint8_t planes = PLANES_BOTH);
// A caption outside r: side 0/1 with align 0 (from the left) or 1 (centred),
// side 3/2 with align 3 (from the top) or 1 (centred).
void TitleAt(TRect r, int side, int align, std::string_view s);

// Makes p the pattern of FillCurrent.
void SetPattern(platform::FarPtr p);
// Fills r with the pattern SetPattern chose.
void FillCurrent(TRect r);

// ---- Screen save ----------------------------------------------------------------

uint32_t ImageSize(TRect r);  // callers allocate its low 16 bits
// Saves the screen under r into buf (ImageSize(r) bytes).
void SaveImage(TRect r, platform::FarPtr buf);
// Puts a saved screen area back where it was.
void RestoreImage(platform::FarPtr buf);

// ---- Keyboard (BIOS int 16h) ------------------------------------------------------

// Whether a key waits in the BIOS keyboard buffer.
bool KeyPressed();
uint16_t ReadKey();   // scan code high, character low
void WaitKey();       // route 3 while waiting; the key stays in the buffer
void WaitReadKey();   // the same, and the key is read and dropped
