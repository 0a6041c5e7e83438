// Text windows: the firmware's text console (TTY) window, framed windows
// that save the screen under them and stack through Prev, the text query
// box, the pop-up message box and the initialised check of the library's
// heap records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lcdgfx/lcdgfx.h"

// ---- Heap records ------------------------------------------------------------
//
// Every record of the library on the far heap opens with two marker words:
// BABEh, CAFEh while it is alive, FACEh, DEADh once it has been disposed.
// A freed record keeps its bytes until the heap gives the block out again, so
// a second dispose finds the dead markers.
//@{
constexpr uint16_t MAGIC_ALIVE1 = 0xBABE, MAGIC_ALIVE2 = 0xCAFE, MAGIC_DEAD1 = 0xFACE, MAGIC_DEAD2 = 0xDEAD;
//@}
// Whether a record's markers say it is alive.
bool Initialised(platform::FarPtr rec);
// Writes the alive markers into a record.
void MarkAlive(platform::FarPtr rec);
// Writes the dead markers into a record.
void MarkDead(platform::FarPtr rec);

// A heap block of ImageSize(r) bytes with the screen under r saved in it;
// size is the block's size. An image past 64 KB is the heap error.
platform::FarPtr SaveUnder(TRect r, uint16_t& size);

// Record fields in far memory: a rectangle at `at`.
TRect PeekRect(platform::FarPtr at);
// Writes a rectangle at `at`.
void PokeRect(platform::FarPtr at, const TRect& r);
// The far pointer at `at`.
platform::FarPtr PeekPtr(platform::FarPtr at);
// Writes a far pointer at `at`.
void PokePtr(platform::FarPtr at, platform::FarPtr p);

// The TTYWin record, byte offsets of its fields.
namespace ttywin {
//@{
// The offsets of the record's fields: the markers, the window's area, the saved screen's size
// and block, whether it was saved, the TTY state and whether it is active, the window below it
// in the stack, the style; and the record's size.
constexpr uint16_t MAGIC1 = 0, MAGIC2 = 2, AREA = 4, SAVE_SIZE = 12, SAVE_BUF = 14, SAVED = 18, UNUSED = 19,
                   ZERO = 25, TTY = 26, ACTIVE = 53, HAS_PREV = 54, PREV = 55, STYLE = 59, BYTES = 60;
//@}
}
// A pointer to a TTYWin record (null: none).
using PTTYWin = FarHandle<struct TTYWinRecord>;
static_assert(sizeof(PTTYWin) == sizeof(platform::FarPtr));

// ---- The TTY ----------------------------------------------------------------------

// GetTtyState, SetTtyState and SetTtyWindow, which GfxInit uses too, are in lcdgfx.h.
// The TTY window to the whole screen.
void TtyFullScreen();
// The window shortened to a whole number of text lines, the rest split above and below.
void SetTtyWindowFit(TRect r);

// ---- Windows ------------------------------------------------------------------------

// frame 0 none, 1 single, 2 double; style 1 draws the outer lines in plane 1 only.
PTTYWin NewTtyWin(TRect r, uint8_t style, uint8_t frame);
// Puts the screen under a window back, gives the TTY to the window below it and frees the record.
void DisposeTtyWin(PTTYWin w);
// A framed window at (x, y) of cols x rows text cells: the prompt written, a line read into
// `answer` (at most 255 characters), the window put away.
void TtyQuery(int16_t x, int16_t y, uint16_t cols, uint16_t rows, std::string_view prompt, std::string& answer,
              uint8_t style);

// ---- Pop-up ---------------------------------------------------------------------------

//@{
// The pop-up's icon: its side in pixels and its size in bytes.
constexpr uint16_t POP_ICON_SIZE = 32, POP_ICON_BYTES = 128;
//@}
// The icon's bits.
extern const uint8_t POP_ICON_BITS[POP_ICON_BYTES];
// The icon as a picture in the program's data (put there on first use after GfxLoad).
const PictureRec& PopIcon();
// A modal message box in the middle of the screen with the icon and two lines.
void PopUp(std::string_view line1, std::string_view line2);
// PopUp(type_name, "No-init"): the message of a routine handed a record that is not alive.
void NoInit(std::string_view type_name);
