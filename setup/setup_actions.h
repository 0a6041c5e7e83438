// The parameter actions of the set-up grammar: range tests, the seen-sets of
// the two list statements, and the set-up function 7 calls.
#pragma once

#include <cstdint>

#include "setup_scanner.h"

namespace setup {

// Set-up function 7 selectors (block byte 2).
enum Selector : uint8_t {
    SEL_LCD_TYPE = 0,
    SEL_LCD_MODE = 1,
    SEL_ENABLE = 2,
    SEL_CONTRAST = 3,
    SEL_BAUD = 4,
    SEL_TIMEOUT = 5,
    SEL_BACKLIGHT_MODE = 6,
    SEL_INTENSITY = 8,
    SEL_TWEAK = 9,
};

// The words of the LCD configuration, in block and seen-set order.
enum LcdTypeParam {
    LCD_PIXELS_PER_LINE,
    LCD_NUMBER_OF_LINES,
    LCD_NYBBLES_PER_LINE,
    LCD_CL1_START_COLUMN,
    LCD_CL1_END_COLUMN,
    LCD_FLM_START_OFFSET,
    LCD_FLM_END_OFFSET,
};
// The parameters of the LCD mode statement, in block and seen-set order.
enum LcdModeParam { MODE_PLANES, MODE_REVERSE_VIDEO };

// "\nLine %u: <text>\n" on the standard error stream.
void diagnostic(const char* text);
void parser_error(const char* msg);  // the parser's own: syntax error, stack overflow

// Whether lo <= v <= hi; if not, the message as a diagnostic of the line.
bool in_range(uint32_t v, uint32_t lo, uint32_t hi, const char* message);

// A simple statement's value to the firmware; false (after the message) when the call failed.
bool set_byte(Selector sel, uint32_t v, const char* failed);
// A word parameter's value to the firmware, as set_byte.
bool set_word(Selector sel, uint32_t v, const char* failed);
// The contrast tweak's two words to the firmware.
bool set_tweak(uint32_t numerator, uint32_t denominator);
// The serial rate as its baud code to the firmware; an unknown rate is a diagnostic.
bool set_baud(uint32_t rate);

// The list statements: one parameter as it is read, then the checks and the
// firmware call when the line ends. False means the parse stops.
bool lcd_type_param(LcdTypeParam p, uint32_t v);
void missing(LcdTypeParam p);  // the keyword alone
// The LCD configuration line has ended: every word seen, then the firmware call.
bool lcd_type_complete();
// One parameter of the LCD mode statement as it is read.
bool lcd_mode_param(LcdModeParam p, uint32_t v);
// The LCD mode line has ended: the checks, then the firmware call.
bool lcd_mode_complete();

// Notes a valid parameter line (the run's valid-parameter flag).
void valid_line();

int run_parser(Scanner& scanner);  // the generated parser

}  // namespace setup
