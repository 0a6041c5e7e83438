// The parameter actions: what each statement checks and sends. The statement
// storage (the two list blocks, their seen-sets, the valid-parameter flag)
// lives for the whole run and is never cleared during it.
#include "setup_actions.h"

#include <memory>

#include "firmware/fw.h"
#include "platform/dos.h"
#include "setup.h"

namespace setup {

namespace {

// One row per LCD configuration parameter: both limits are inclusive, and `invalid` is a format
// string that takes the refused value, while the other two texts are printed as they stand.
struct LcdTypeText {
    uint32_t lo, hi;
    const char* invalid;   // out of range, with the value
    const char* alone;     // the keyword without its number
    const char* missing;   // not given by the end of the line
};

// Indexed by LcdTypeParam, so the rows must stay in the order of that enum. LCD_CL1_END_COLUMN is
// 4, for example, and picks the fifth row with its range 8..260.
const LcdTypeText LCD_TYPE[7] = {
    {16, 1024, "Invalid number of pixels per display line: %lu.", "Missing number of pixels per display line.",
     "Missing pixels-per-line specifier."},
    {16, 768, "Invalid number of display lines: %lu.", "Missing number of display lines.",
     "Missing number-of-lines specifier."},
    {8, 260, "Invalid number of nybbles per display line: %lu.", "Missing number of nybbles per display line.",
     "Missing nybbles-per-line specifier."},
    {8, 260, "Invalid CL1 start column: %lu.", "Missing CL1 start column.", "Missing CL1 start column specifier."},
    {8, 260, "Invalid CL1 end column: %lu.", "Missing CL1 end column.", "Missing CL1 end column specifier."},
    {0, 65535, "Invalid FLM start offset: %lu.", "Missing FLM start offset.", "Missing FLM start column specifier."},
    {0, 65535, "Invalid FLM end offset: %lu.", "Missing FLM end offset.", "Missing FLM end column specifier."},
};

// The position in this table is the code sent to the firmware, so entries can't be sorted,
// inserted or removed freely. 9600 stands at index 11 and goes out as 11.
const uint32_t BAUD_RATES[16] = {110,  150,  300,  600,  1200, 1800,  2000,  2400,
                                 3600, 4800, 7200, 9600, 19200, 38400, 57600, 115200};

// Static storage of one run of the reader.
struct Run {
    std::unique_ptr<Scanner> scanner;
    platform::FarPtr lcd_type_block;  // function 7, selector 0, seven words at 3..16
    platform::FarPtr lcd_mode_block;  // function 7, selector 1, planes at 3, reverse video at 4
    platform::FarPtr value_block;     // function 7 for the simple statements
    // Bit p is set once parameter p has been stored. Seven parameters fill bits 0 to 6, so a
    // complete set is 0x7F.
    uint8_t lcd_type_seen = 0;
    uint8_t lcd_mode_seen = 0;
    bool valid = false;
};

// Null until setup_input has run. The set_ and lcd_ functions use it without a test, so
// setup_input has to come before them.
std::unique_ptr<Run> run;

// Gives 0 when there is no run or no scanner yet, which lets diagnostic work at that stage too.
unsigned line() { return run && run->scanner ? run->scanner->line() : 0; }

void put(platform::FarPtr blk, uint16_t i, uint8_t v) { platform::pokeb(blk + i, v); }
void putw(platform::FarPtr blk, uint16_t i, uint16_t v) { platform::pokew(blk + i, v); }
uint16_t getw(platform::FarPtr blk, uint16_t i) { return platform::peekw(blk + i); }

// Prepares a block that the later calls reuse: function code in byte 0, selector in byte 2.
// Parameters start at byte 3, and byte 1 is where set_baud reads the status.
platform::FarPtr function7(fw_function f, Selector sel) {
    platform::FarPtr blk = platform::static_alloc(f.block);
    put(blk, 0, f.code);
    put(blk, 2, sel);
    return blk;
}

// The call, and the failure message when it failed.
bool call(platform::FarPtr blk, const char* failed) {
    if (fw_setup_call(blk) == 0) return true;
    diagnostic(failed);
    return false;
}

}  // namespace

void diagnostic(const char* text) { dos::eprintf("\nLine %u: %s\n", line(), text); }

// Rewords the two texts the parser produces itself. The comparison is of the whole text, so a
// longer message that merely starts with "syntax error" is printed unchanged.
void parser_error(const char* msg) {
    std::string_view m(msg);
    if (m == "memory exhausted") diagnostic("Parser stack overflow");
    else if (m == "syntax error") diagnostic("Syntax error");
    else diagnostic(msg);
}

bool in_range(uint32_t v, uint32_t lo, uint32_t hi, const char* message) {
    if (v >= lo && v <= hi) return true;
    diagnostic(message);
    return false;
}

// Only the low 8 bits go out: 300 would be sent as 44. The range has to be tested before this
// call, as in_range does. The selector is written each time because all simple statements share
// value_block.
bool set_byte(Selector sel, uint32_t v, const char* failed) {
    put(run->value_block, 2, sel);
    put(run->value_block, 3, uint8_t(v));
    return call(run->value_block, failed);
}

// The word occupies bytes 3 and 4, and anything above 65535 loses its upper half.
bool set_word(Selector sel, uint32_t v, const char* failed) {
    put(run->value_block, 2, sel);
    putw(run->value_block, 3, uint16_t(v));
    return call(run->value_block, failed);
}

// Numerator in bytes 3 and 4, denominator in bytes 5 and 6, each cut to 16 bits.
bool set_tweak(uint32_t numerator, uint32_t denominator) {
    put(run->value_block, 2, SEL_TWEAK);
    putw(run->value_block, 3, uint16_t(numerator));
    putw(run->value_block, 5, uint16_t(denominator));
    return call(run->value_block, "Unable to set LCD display contrast tweakage.");
}

bool set_baud(uint32_t rate) {
    int code = -1;
    for (int i = 0; i < 16; i++)
        if (BAUD_RATES[i] == rate) code = i;
    if (code < 0) {
        diagnostic("Invalid baud rate.");
        return false;
    }
    put(run->value_block, 2, SEL_BAUD);
    put(run->value_block, 3, uint8_t(code));
    // Calls the firmware directly instead of through call(), because the message depends on the
    // status the firmware leaves in byte 1 of the block.
    if (fw_setup_call(run->value_block) == 0) return true;
    // The firmware says status 2 for a rate its port does not support.
    diagnostic(platform::peekb(run->value_block + 1) == 2 ? "Unsupported baud rate." : "Unable to set initial baud rate.");
    return false;
}

bool lcd_type_param(LcdTypeParam p, uint32_t v) {
    const LcdTypeText& t = LCD_TYPE[p];
    // The range is tested before the seen-set, so a repeated parameter that is out of range stops
    // the parse, while a repeated one in range is only reported and the first value stays.
    if (v < t.lo || v > t.hi) {
        diagnostic(dos::format(t.invalid, static_cast<unsigned long>(v)).c_str());
        return false;
    }
    if (run->lcd_type_seen & 1u << p) {
        diagnostic("Redundant parameter ignored.");
        return true;
    }
    // Parameter p has its word at 3 + 2p: the first at byte 3, LCD_FLM_END_OFFSET (6) at byte 15.
    putw(run->lcd_type_block, uint16_t(3 + 2 * p), uint16_t(v));
    run->lcd_type_seen = uint8_t(run->lcd_type_seen | 1u << p);
    return true;
}

void missing(LcdTypeParam p) { diagnostic(LCD_TYPE[p].alone); }

bool lcd_type_complete() {
    bool complete = true;
    // Runs through all seven without stopping, so one line reports every parameter it lacks.
    // Parameters seen on an earlier line of the same run still count.
    for (int p = 0; p < 7; p++)
        if (!(run->lcd_type_seen & 1u << p)) {
            diagnostic(LCD_TYPE[p].missing);
            complete = false;
        }
    if (!complete) return false;
    bool ordered = true;
    // The pairs can be compared only now, when both words are known to be stored, since parameters
    // may be seen in different orders. Equal start and end are accepted.
    if (getw(run->lcd_type_block, 3 + 2 * LCD_CL1_START_COLUMN) > getw(run->lcd_type_block, 3 + 2 * LCD_CL1_END_COLUMN)) {
        diagnostic("CL1 start column must be <= CL1 end column.");
        ordered = false;
    }
    if (getw(run->lcd_type_block, 3 + 2 * LCD_FLM_START_OFFSET) > getw(run->lcd_type_block, 3 + 2 * LCD_FLM_END_OFFSET)) {
        diagnostic("FLM start offset must be <= FLM end offset.");
        ordered = false;
    }
    // A wrong order short-circuits the call, so the firmware gets no configuration that failed a
    // check.
    return ordered && call(run->lcd_type_block, "Unable to set LCD display configuration.");
}

bool lcd_mode_param(LcdModeParam p, uint32_t v) {
    // Only the plane count is tested here; the reverse video value is stored as its low byte
    // without a check.
    if (p == MODE_PLANES && (v < 1 || v > 255)) {
        diagnostic(dos::format("Invalid number of display planes: %lu.", static_cast<unsigned long>(v)).c_str());
        return false;
    }
    if (run->lcd_mode_seen & 1u << p) {
        diagnostic("Redundant parameter ignored.");
        return true;
    }
    put(run->lcd_mode_block, uint16_t(3 + p), uint8_t(v));
    run->lcd_mode_seen = uint8_t(run->lcd_mode_seen | 1u << p);
    return true;
}

bool lcd_mode_complete() {
    bool complete = true;
    if (!(run->lcd_mode_seen & 1u << MODE_PLANES)) {
        diagnostic("Missing number-of-planes specifier.");
        complete = false;
    }
    if (!(run->lcd_mode_seen & 1u << MODE_REVERSE_VIDEO)) {
        diagnostic("Missing reverse video mode specifier.");
        complete = false;
    }
    return complete && call(run->lcd_mode_block, "Unable to set LCD display mode.");
}

void valid_line() { run->valid = true; }

}  // namespace setup

void setup_input(int handle) {
    using namespace setup;
    // Replacing the Run destroys the previous one with its scanner, and the new one starts with
    // empty seen-sets and a clear flag.
    run = std::make_unique<Run>();
    run->scanner = std::make_unique<Scanner>(handle);
    run->lcd_type_block = function7(fw::setup::SET_LCD_TYPE, SEL_LCD_TYPE);
    run->lcd_mode_block = function7(fw::setup::SET_LCD_MODE, SEL_LCD_MODE);
    // The selector given here is only a starting value: each set_ function writes its own before
    // it calls the firmware.
    run->value_block = function7(fw::setup::SET_VALUE, SEL_ENABLE);
}

int setup_parse() {
    using namespace setup;
    // Without a run the result is 1 as well, but no diagnostic is printed.
    if (!run) return 1;
    return run_parser(*run->scanner);
}

bool setup_valid_parameters() { return setup::run && setup::run->valid; }
