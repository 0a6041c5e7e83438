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
constexpr uint16_t MAGIC_ALIVE1 = 0xBABE, MAGIC_ALIVE2 = 0xCAFE, MAGIC_DEAD1 = 0xFACE, MAGIC_DEAD2 = 0xDEAD;
bool Initialised(platform::FarPtr rec);
void MarkAlive(platform::FarPtr rec);
void MarkDead(platform::FarPtr rec);

// A heap block of ImageSize(r) bytes with the screen under r saved in it;
// size is the block's size. An image past 64 KB is the heap error.
platform::FarPtr SaveUnder(TRect r, uint16_t& size);

// Record fields in far memory.
TRect PeekRect(platform::FarPtr at);
void PokeRect(platform::FarPtr at, const TRect& r);
platform::FarPtr PeekPtr(platform::FarPtr at);
void PokePtr(platform::FarPtr at, platform::FarPtr p);

// The TTYWin record, byte offsets of its fields.
namespace ttywin {
constexpr uint16_t MAGIC1 = 0, MAGIC2 = 2, AREA = 4, SAVE_SIZE = 12, SAVE_BUF = 14, SAVED = 18, UNUSED = 19,
                   ZERO = 25, TTY = 26, ACTIVE = 53, HAS_PREV = 54, PREV = 55, STYLE = 59, BYTES = 60;
}
// A pointer to a TTYWin record (null: none).
using PTTYWin = FarHandle<struct TTYWinRecord>;
static_assert(sizeof(PTTYWin) == sizeof(platform::FarPtr));

// ---- The TTY ----------------------------------------------------------------------

// GetTtyState, SetTtyState and SetTtyWindow, which GfxInit uses too, are in lcdgfx.h.
void TtyFullScreen();
// The window shortened to a whole number of text lines, the rest split above and below.
void SetTtyWindowFit(TRect r);

// ---- Windows ------------------------------------------------------------------------

// frame 0 none, 1 single, 2 double; style 1 draws the outer lines in plane 1 only.
PTTYWin NewTtyWin(TRect r, uint8_t style, uint8_t frame);
void DisposeTtyWin(PTTYWin w);
void TtyQuery(int16_t x, int16_t y, uint16_t cols, uint16_t rows, std::string_view prompt, std::string& answer,
              uint8_t style);

// ---- Pop-up ---------------------------------------------------------------------------

constexpr uint16_t POP_ICON_SIZE = 32, POP_ICON_BYTES = 128;
extern const uint8_t POP_ICON_BITS[POP_ICON_BYTES];
// The icon as a picture in the program's data (put there on first use after GfxLoad).
const PictureRec& PopIcon();
void PopUp(std::string_view line1, std::string_view line2);
void NoInit(std::string_view type_name);
