// The stroke fonts' glyph data: for each font the .jhf records of ASCII 32 to
// 127 run together (a glyph number of 5 characters, a count of 3, then that
// many coordinate pairs, the first the glyph's left and right edge; " R" lifts
// the pen; coordinates are offsets from 'R').
#pragma once

namespace bgi {
constexpr int STROKE_FONTS = 4;  // TriplexFont, SmallFont, SansSerifFont, GothicFont
// The glyph data of each stroke font, in the order of the font numbers.
extern const char* const STROKE_FONT_DATA[STROKE_FONTS];
}  // namespace bgi
