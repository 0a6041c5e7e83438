// Instrument objects on the LCD: bar graphs (Bargrph) that grow and shrink
// with a value, edge meters (Edgemet) whose pointer slides along a scale box,
// and titled boxes (TitldBx) that frame an area under a caption strip and
// host the others. All are records on the far heap with the markers of
// ttywin.h; each New... routine saves the screen under its rectangle first.
// Bar graphs and edge meters are never freed: the titled box (or window)
// around them puts the screen back when it is disposed.
#pragma once

#include <cstdint>
#include <string_view>

#include "lcdgfx/ttywin.h"

// ---- Records (byte offsets of their fields) -------------------------------------
//
// The scale that bar graphs and edge meters share, at an offset of its own in
// each record: Scale (pixels per unit, an 8-byte real), Offset (-min), Min,
// Max, Step (0: no ticks), Horizontal (1 across, left = min; 0 upwards,
// bottom = min) and Box, the rectangle positions are measured against.
namespace tscale {
constexpr uint16_t SCALE = 0, OFFSET = 8, MIN = 10, MAX = 12, STEP = 14, HORIZONTAL = 16, BOX = 17, BYTES = 25;
}

namespace bargrph {
constexpr uint16_t MAGIC1 = 0, MAGIC2 = 2, OUTER = 4, BAR = 12, DELTA = 20, LEN = 28, SCALE = 30,
                   SAVE_BUF = SCALE + tscale::BYTES, SAVE_SIZE = SAVE_BUF + 4, BYTES = SAVE_SIZE + 2;
}

namespace edgemet {
constexpr uint16_t MAGIC1 = 0, MAGIC2 = 2, OUTER = 4, UNUSED = 12, WINDOW = 14, PTR_SIZE = 22, PTR_AREA = 24,
                   SRC_OFFSET = 32, MIN_COPY = 34, SCALE = 36, SAVE_BUF = SCALE + tscale::BYTES,
                   SAVE_SIZE = SAVE_BUF + 4, BYTES = SAVE_SIZE + 2;
}

namespace titldbx {
// Title: a length byte and up to 255 characters.
constexpr uint16_t MAGIC1 = 0, MAGIC2 = 2, OUTER = 4, TITLE_BOX = 12, BODY = 20, TITLE = 28, SIDE = TITLE + 256,
                   ALIGN = SIDE + 1, SAVE_BUF = ALIGN + 1, SAVE_SIZE = SAVE_BUF + 4, BYTES = SAVE_SIZE + 2;
}

// Pointers to the records, one type for each kind (FarHandle, lcdgfx.h).
using PBargrph = FarHandle<struct BargrphRecord>;
using PEdgemet = FarHandle<struct EdgemetRecord>;
using PTitldBx = FarHandle<struct TitldBxRecord>;

// The pointer bitmaps: a triangle 32 x 63 pointing right (apex row 31, the
// full width) and one 64 x 31 pointing down (apex the pixel at column 32 of
// row 30). Put in the program's data on first use after GfxLoad.
constexpr uint16_t POINTER_RIGHT_W = 32, POINTER_RIGHT_H = 63, POINTER_DOWN_W = 64, POINTER_DOWN_H = 31;
platform::FarPtr PointerRight();
platform::FarPtr PointerDown();

// ---- Bar graphs -------------------------------------------------------------------

PBargrph NewBarAcross(TRect r, int16_t min, int16_t max, int16_t step, bool boxed);
PBargrph NewBarUp(TRect r, int16_t min, int16_t max, int16_t step, bool boxed);
void InitBarAcross(PBargrph m, TRect r, int16_t min, int16_t max, int16_t step, bool boxed);
void InitBarUp(PBargrph m, TRect r, int16_t min, int16_t max, int16_t step, bool boxed);
// No marker check: they work on whatever the record holds.
void SetBarAcross(PBargrph m, int16_t value);
void SetBarUp(PBargrph m, int16_t value);
// Checks the markers, then the one of the two above that fits the bar.
void SetBarGraph(PBargrph m, int16_t value);
// The caption of the k-th tick beside the scale.
void BarLabel(PBargrph m, uint16_t k, std::string_view s);

// ---- Edge meters ------------------------------------------------------------------

PEdgemet NewEdgeUp(TRect r, int16_t min, int16_t max, int16_t step);
PEdgemet NewEdgeAcross(TRect r, int16_t min, int16_t max, int16_t step);
void InitEdgeUp(PEdgemet m, TRect r, int16_t min, int16_t max, int16_t step);
void InitEdgeAcross(PEdgemet m, TRect r, int16_t min, int16_t max, int16_t step);
void SetEdgeUp(PEdgemet m, int16_t value);
void SetEdgeAcross(PEdgemet m, int16_t value);
void EdgeLabel(PEdgemet m, uint16_t k, std::string_view s);

// ---- Titled boxes -----------------------------------------------------------------

// side 0 top, 1 bottom, 2 right, 3 left (the strip); align 0 or 3 from the
// start of the strip, 1 centred.
PTitldBx NewTitledBox(TRect r, std::string_view title, uint8_t side, uint8_t align);
void InitTitledBox(PTitldBx m, TRect r, std::string_view title, uint8_t side, uint8_t align);
void HighlightTitle(PTitldBx m);  // inverts the strip's inside; a second call puts it back
void GetBody(PTitldBx m, TRect& r);
void DisposeTitledBox(PTitldBx m);

// ---- Inside the library -------------------------------------------------------------

// pos(v) of a scale: trunc((v - min) x Scale + 0.5).
int32_t ScalePos(double scale, int16_t offset, int32_t v);
// The run-time's end on a real division by zero (a range with max = min):
// "Runtime error 200: division by zero", exit code 200.
[[noreturn]] void DivisionError();
