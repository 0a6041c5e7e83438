/* The set-up file grammar.
 *
 * One statement a line. A simple statement hands its value to the firmware
 * (set-up function 7) as soon as the value is complete; the two list
 * statements collect their parameters and send them when the line ends.
 * yacc's error recovery: a line with a syntax error is skipped, an error
 * inside a list statement stops the parse. */

%define api.prefix {setup_yy}
%define api.pure full
%define api.value.type {struct setup_value}
%param {setup::Scanner& scanner}
%expect 2

%code requires {
#include "setup_scanner.h"
}

%code {
#include "setup_actions.h"

/* yacc's fixed stacks: more than 150 states is an overflow. */
#define YYINITDEPTH 151
#define YYMAXDEPTH 151
#define YYSTACK_USE_ALLOCA 0

static int setup_yylex(YYSTYPE* lval, setup::Scanner& scanner) { return scanner.next(&lval->n); }
static void setup_yyerror(setup::Scanner&, const char* msg) { setup::parser_error(msg); }

using namespace setup;
}

/* Token codes in the order of their declaration; 0 is the end of input. */
%token LCD_DISPLAY_TYPE 257 PIXELS_PER_LINE 258 NUMBER_OF_LINES 259 NYBBLES_PER_LINE 260
%token CL1_START_COLUMN 261 CL1_END_COLUMN 262 FLM_START_OFFSET 263 FLM_END_OFFSET 264
%token LCD_DISPLAY_MODE 265 NUMBER_OF_PLANES 266 DISPLAY_REVERSE_VIDEO 267
%token LCD_DISPLAY_ENABLE 268 LCD_DISPLAY_CONTRAST 269 LCD_TEMP_TWEAK 270 LOCAL_SERIAL_BAUD 271
%token BACKLIGHT_TIMEOUT 272 BACKLIGHT_TURN_ON 273
%token ALWAYS 274 NEVER 275 KEY 276 LCD_WRITE 277 KEY_OR_LCD_WRITE 278
%token BACKLIGHT_INTENSITY 279 YES 280 NO 281 ON 282 OFF 283 NUMBER 284 UNRECOGNISED 286
%token NEWLINE 10 SLASH 47

%%

setup_file
    : %empty
    | setup_file setup_line
    ;

setup_line
    : lcd_type_stmt NEWLINE         { if (!lcd_type_complete()) YYABORT; valid_line(); }
    | lcd_mode_stmt NEWLINE         { if (!lcd_mode_complete()) YYABORT; valid_line(); }
    | enable_stmt NEWLINE           { valid_line(); }
    | contrast_stmt NEWLINE         { valid_line(); }
    | tweak_stmt NEWLINE            { valid_line(); }
    | baud_stmt NEWLINE             { valid_line(); }
    | timeout_stmt NEWLINE          { valid_line(); }
    | backlight_mode_stmt NEWLINE   { valid_line(); }
    | intensity_stmt NEWLINE        { valid_line(); }
    | UNRECOGNISED
    | NEWLINE
    | error
    ;

/* lcd_display_type: the seven panel timing parameters, in any order. */
lcd_type_stmt
    : LCD_DISPLAY_TYPE lcd_type_params
    ;

lcd_type_params
    : %empty
    | lcd_type_params lcd_type_param
    | UNRECOGNISED                  { YYABORT; }
    | error                         { diagnostic("Invalid LCD display configuration definition."); YYABORT; }
    | lcd_type_params error         { YYABORT; }
    ;

lcd_type_param
    : PIXELS_PER_LINE NUMBER        { if (!lcd_type_param(LCD_PIXELS_PER_LINE, $2.n)) YYABORT; }
    | PIXELS_PER_LINE               { missing(LCD_PIXELS_PER_LINE); YYABORT; }
    | PIXELS_PER_LINE UNRECOGNISED  { YYABORT; }
    | NUMBER_OF_LINES NUMBER        { if (!lcd_type_param(LCD_NUMBER_OF_LINES, $2.n)) YYABORT; }
    | NUMBER_OF_LINES               { missing(LCD_NUMBER_OF_LINES); YYABORT; }
    | NUMBER_OF_LINES UNRECOGNISED  { YYABORT; }
    | NYBBLES_PER_LINE NUMBER       { if (!lcd_type_param(LCD_NYBBLES_PER_LINE, $2.n)) YYABORT; }
    | NYBBLES_PER_LINE              { missing(LCD_NYBBLES_PER_LINE); YYABORT; }
    | NYBBLES_PER_LINE UNRECOGNISED { YYABORT; }
    | CL1_START_COLUMN NUMBER       { if (!lcd_type_param(LCD_CL1_START_COLUMN, $2.n)) YYABORT; }
    | CL1_START_COLUMN              { missing(LCD_CL1_START_COLUMN); YYABORT; }
    | CL1_START_COLUMN UNRECOGNISED { YYABORT; }
    | CL1_END_COLUMN NUMBER         { if (!lcd_type_param(LCD_CL1_END_COLUMN, $2.n)) YYABORT; }
    | CL1_END_COLUMN                { missing(LCD_CL1_END_COLUMN); YYABORT; }
    | CL1_END_COLUMN UNRECOGNISED   { YYABORT; }
    | FLM_START_OFFSET NUMBER       { if (!lcd_type_param(LCD_FLM_START_OFFSET, $2.n)) YYABORT; }
    | FLM_START_OFFSET              { missing(LCD_FLM_START_OFFSET); YYABORT; }
    | FLM_START_OFFSET UNRECOGNISED { YYABORT; }
    | FLM_END_OFFSET NUMBER         { if (!lcd_type_param(LCD_FLM_END_OFFSET, $2.n)) YYABORT; }
    | FLM_END_OFFSET                { missing(LCD_FLM_END_OFFSET); YYABORT; }
    | FLM_END_OFFSET UNRECOGNISED   { YYABORT; }
    ;

/* lcd_display_mode: planes and reverse video, in either order. */
lcd_mode_stmt
    : LCD_DISPLAY_MODE lcd_mode_params
    ;

lcd_mode_params
    : %empty
    | lcd_mode_params lcd_mode_param
    | UNRECOGNISED                  { YYABORT; }
    | error                         { diagnostic("Invalid LCD display mode definition."); YYABORT; }
    | lcd_mode_params error         { YYABORT; }
    ;

lcd_mode_param
    : NUMBER_OF_PLANES NUMBER       { if (!lcd_mode_param(MODE_PLANES, $2.n)) YYABORT; }
    | NUMBER_OF_PLANES              { diagnostic("Missing number of display planes."); YYABORT; }
    | NUMBER_OF_PLANES UNRECOGNISED { YYABORT; }
    | DISPLAY_REVERSE_VIDEO on_off  { if (!lcd_mode_param(MODE_REVERSE_VIDEO, $2.n)) YYABORT; }
    | DISPLAY_REVERSE_VIDEO         { diagnostic("Missing reverse video setting."); YYABORT; }
    | DISPLAY_REVERSE_VIDEO UNRECOGNISED { YYABORT; }
    ;

/* The simple statements. */
enable_stmt
    : LCD_DISPLAY_ENABLE on_off     { if (!set_byte(SEL_ENABLE, $2.n, "Unable to set LCD display xable.")) YYABORT; }
    | LCD_DISPLAY_ENABLE            { diagnostic("Missing display enable setting."); YYABORT; }
    | LCD_DISPLAY_ENABLE UNRECOGNISED { YYABORT; }
    ;

contrast_stmt
    : LCD_DISPLAY_CONTRAST NUMBER   {
                                        if (!in_range($2.n, 0, 65535, "Contrast must be in the range 0...65535.") ||
                                            !set_word(SEL_CONTRAST, $2.n, "Unable to set LCD display contrast."))
                                            YYABORT;
                                    }
    | LCD_DISPLAY_CONTRAST          { diagnostic("Missing contrast setting."); YYABORT; }
    | LCD_DISPLAY_CONTRAST UNRECOGNISED { YYABORT; }
    ;

tweak_stmt
    : LCD_TEMP_TWEAK tweak_numerator SLASH tweak_denominator
                                    { if (!set_tweak($2.n, $4.n)) YYABORT; }
    | LCD_TEMP_TWEAK tweak_numerator SLASH
                                    { diagnostic("Missing or imcomplete contrast tweak setting."); YYABORT; }
    | LCD_TEMP_TWEAK tweak_numerator
                                    { diagnostic("Missing or imcomplete contrast tweak setting."); YYABORT; }
    | LCD_TEMP_TWEAK                { diagnostic("Missing or imcomplete contrast tweak setting."); YYABORT; }
    | LCD_TEMP_TWEAK UNRECOGNISED   { YYABORT; }
    ;

tweak_numerator
    : NUMBER                        {
                                        if (!in_range($1.n, 0, 32767, "Contrast tweak numerator must be in the range 0...32767."))
                                            YYABORT;
                                        $$.n = $1.n;
                                    }
    ;

tweak_denominator
    : NUMBER                        {
                                        if (!in_range($1.n, 1, 32767, "Contrast tweak denominator must be in the range 1...32767."))
                                            YYABORT;
                                        $$.n = $1.n;
                                    }
    ;

baud_stmt
    : LOCAL_SERIAL_BAUD NUMBER      { if (!set_baud($2.n)) YYABORT; }
    | LOCAL_SERIAL_BAUD             { diagnostic("Missing baud rate."); YYABORT; }
    | LOCAL_SERIAL_BAUD UNRECOGNISED { YYABORT; }
    ;

timeout_stmt
    : BACKLIGHT_TIMEOUT NUMBER      {
                                        if (!in_range($2.n, 1, 60, "Timeout must be in the range 1...60.") ||
                                            !set_byte(SEL_TIMEOUT, $2.n, "Unable to set backlight timeout."))
                                            YYABORT;
                                    }
    | BACKLIGHT_TIMEOUT             { diagnostic("Missing timeout setting."); YYABORT; }
    | BACKLIGHT_TIMEOUT UNRECOGNISED { YYABORT; }
    ;

backlight_mode_stmt
    : BACKLIGHT_TURN_ON backlight_choice
                                    { if (!set_word(SEL_BACKLIGHT_MODE, $2.n, "Unable to set backlight mode.")) YYABORT; }
    | BACKLIGHT_TURN_ON             { diagnostic("Missing backlight mode setting."); YYABORT; }
    | BACKLIGHT_TURN_ON UNRECOGNISED { YYABORT; }
    ;

intensity_stmt
    : BACKLIGHT_INTENSITY NUMBER    {
                                        if (!in_range($2.n, 0, 65535, "Backlight intensity must be in the range 0...65535.") ||
                                            !set_word(SEL_INTENSITY, $2.n, "Unable to set backlight intensity."))
                                            YYABORT;
                                    }
    | BACKLIGHT_INTENSITY           { diagnostic("Missing backlight intensity setting."); YYABORT; }
    | BACKLIGHT_INTENSITY UNRECOGNISED { YYABORT; }
    ;

/* Keyword choices. */
on_off
    : ON                            { $$.n = 1; }
    | YES                           { $$.n = 1; }
    | OFF                           { $$.n = 0; }
    | NO                            { $$.n = 0; }
    ;

backlight_choice
    : ALWAYS                        { $$.n = 0; }
    | NEVER                         { $$.n = 1; }
    | KEY                           { $$.n = 2; }
    | LCD_WRITE                     { $$.n = 3; }
    | KEY_OR_LCD_WRITE              { $$.n = 4; }
    ;

%%

namespace setup {

int run_parser(Scanner& scanner) { return setup_yyparse(scanner) == 0 ? 0 : 1; }

}  // namespace setup
