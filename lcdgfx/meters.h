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
//@{
// The offsets of the scale's fields, and its size.
constexpr uint16_t SCALE = 0, OFFSET = 8, MIN = 10, MAX = 12, STEP = 14, HORIZONTAL = 16, BOX = 17, BYTES = 25;
//@}
}

namespace bargrph {
//@{
// The byte offsets of a bar graph's fields: the markers, the outer rectangle, the bar, its
// growth, its length, the scale, the saved screen; and the record's size.
constexpr uint16_t MAGIC1 = 0, MAGIC2 = 2, OUTER = 4, BAR = 12, DELTA = 20, LEN = 28, SCALE = 30,
                   SAVE_BUF = SCALE + tscale::BYTES, SAVE_SIZE = SAVE_BUF + 4, BYTES = SAVE_SIZE + 2;
//@}
}

namespace edgemet {
//@{
// The byte offsets of an edge meter's fields: the markers, the outer rectangle, the pointer's
// window, size and area, the bitmap offset, the scale, the saved screen; and the record's size.
constexpr uint16_t MAGIC1 = 0, MAGIC2 = 2, OUTER = 4, UNUSED = 12, WINDOW = 14, PTR_SIZE = 22, PTR_AREA = 24,
                   SRC_OFFSET = 32, MIN_COPY = 34, SCALE = 36, SAVE_BUF = SCALE + tscale::BYTES,
                   SAVE_SIZE = SAVE_BUF + 4, BYTES = SAVE_SIZE + 2;
//@}
}

namespace titldbx {
// Title: a length byte and up to 255 characters.
//@{
// The byte offsets of a titled box's fields: the markers, the outer rectangle, the caption
// strip, the body, the title, the strip's side and alignment, the saved screen; and the record's size.
constexpr uint16_t MAGIC1 = 0, MAGIC2 = 2, OUTER = 4, TITLE_BOX = 12, BODY = 20, TITLE = 28, SIDE = TITLE + 256,
                   ALIGN = SIDE + 1, SAVE_BUF = ALIGN + 1, SAVE_SIZE = SAVE_BUF + 4, BYTES = SAVE_SIZE + 2;
//@}
}

// Pointers to the records, one type for each kind (FarHandle, lcdgfx.h).
//@{
using PBargrph = FarHandle<struct BargrphRecord>;
using PEdgemet = FarHandle<struct EdgemetRecord>;
using PTitldBx = FarHandle<struct TitldBxRecord>;
//@}

// The pointer bitmaps: a triangle 32 x 63 pointing right (apex row 31, the
// full width) and one 64 x 31 pointing down (apex the pixel at column 32 of
// row 30). Put in the program's data on first use after GfxLoad.
//@{
// The pointer bitmaps' widths and heights.
constexpr uint16_t POINTER_RIGHT_W = 32, POINTER_RIGHT_H = 63, POINTER_DOWN_W = 64, POINTER_DOWN_H = 31;
//@}
// The right-pointing triangle, 32 x 63.
platform::FarPtr PointerRight();
// The downward-pointing triangle, 64 x 31.
platform::FarPtr PointerDown();

// ---- Bar graphs -------------------------------------------------------------------

// A new bar graph in r growing from the left with the value, on a scale of min to max with a
// tick each `step` (0: none); boxed draws the frame around it. The screen under r is saved.
PBargrph NewBarAcross(TRect r, int16_t min, int16_t max, int16_t step, bool boxed);
// The same, growing upwards from the bottom.
PBargrph NewBarUp(TRect r, int16_t min, int16_t max, int16_t step, bool boxed);
// Sets up a bar graph across in a record of the program's own (no screen saved, no markers).
void InitBarAcross(PBargrph m, TRect r, int16_t min, int16_t max, int16_t step, bool boxed);
// Sets up a bar graph upwards in a record of the program's own.
void InitBarUp(PBargrph m, TRect r, int16_t min, int16_t max, int16_t step, bool boxed);
// Moves the bar to `value`, drawing only what changes. No marker check: they work on
// whatever the record holds. SetBarUp is the same for a bar that grows upwards.
void SetBarAcross(PBargrph m, int16_t value);
// The upward bar to `value`, drawing only what changes (no marker check).
void SetBarUp(PBargrph m, int16_t value);
// Checks the markers, then the one of the two above that fits the bar.
void SetBarGraph(PBargrph m, int16_t value);
// The caption of the k-th tick beside the scale.
void BarLabel(PBargrph m, uint16_t k, std::string_view s);

// ---- Edge meters ------------------------------------------------------------------

// A new edge meter in r: a scale box with ticks each `step` and a pointer at min on its
// left that slides up with the value. The screen under r is saved.
PEdgemet NewEdgeUp(TRect r, int16_t min, int16_t max, int16_t step);
// The same, with the pointer above a scale across.
PEdgemet NewEdgeAcross(TRect r, int16_t min, int16_t max, int16_t step);
// Sets up an upward edge meter in a record of the program's own.
void InitEdgeUp(PEdgemet m, TRect r, int16_t min, int16_t max, int16_t step);
// Sets up an edge meter across in a record of the program's own.
void InitEdgeAcross(PEdgemet m, TRect r, int16_t min, int16_t max, int16_t step);
// Moves the pointer to `value` (erased and redrawn only when it moves).
void SetEdgeUp(PEdgemet m, int16_t value);
// Moves the pointer of a meter across to `value`.
void SetEdgeAcross(PEdgemet m, int16_t value);
// The caption of the k-th tick beside the scale.
void EdgeLabel(PEdgemet m, uint16_t k, std::string_view s);

// ---- Titled boxes -----------------------------------------------------------------

// A new titled box in r with its caption strip on a side: side 0 top, 1 bottom,
// 2 right, 3 left (the strip); align 0 or 3 from the start of the strip, 1 centred.
// The screen under r is saved.
PTitldBx NewTitledBox(TRect r, std::string_view title, uint8_t side, uint8_t align);
// Sets up a titled box in a record of the program's own.
void InitTitledBox(PTitldBx m, TRect r, std::string_view title, uint8_t side, uint8_t align);
void HighlightTitle(PTitldBx m);  // inverts the strip's inside; a second call puts it back
// The body of the box, the rectangle that objects inside it are laid out in.
void GetBody(PTitldBx m, TRect& r);
// Puts the screen under the box back and frees the box (its markers say so afterwards).
void DisposeTitledBox(PTitldBx m);

// ---- Inside the library -------------------------------------------------------------

// pos(v) of a scale: trunc((v - min) x Scale + 0.5).
int32_t ScalePos(double scale, int16_t offset, int32_t v);
// The run-time's end on a real division by zero (a range with max = min):
// "Runtime error 200: division by zero", exit code 200.
[[noreturn]] void DivisionError();
