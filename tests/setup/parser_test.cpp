// The set-up grammar and its parameter actions, on a QB10 card: what each
// statement sends to the firmware, every diagnostic in its order, yacc's
// error recovery, and what the parse leaves in the working set-up.
#include <gtest/gtest.h>

#include <functional>

#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/dos.h"
#include "setup/setup.h"
#include "setup_actions.h"

using kit_test::TestMachine;
using platform::CardSetup;

namespace {

// Runs short set-up texts through the parser inside a simulated machine and compares what comes
// back: the exit code, standard error, the bus trace and the card firmware's set-ups. parse()
// builds a machine, writes the text to its drive and runs parse_main on it; the tables feed it one
// case at a time, and the later tests look at block bytes, state between runs and the parser's own
// messages. The validity flag is not part of the run's result, so parse_main leaves it in this
// variable, which is meaningful only after a run.
bool parsed_valid = false;

// The program that the machine runs. Its exit code is the parser's own result, 0 or 1 in the
// tables, so a test can compare it directly.
int parse_main(const platform::Args& args) {
    int h = dos::open(args.at(0), dos::OpenMode::Read, true);
    // 99 is no result the tables expect, so a file that cannot be opened shows up as itself and
    // not as a parse that stopped.
    if (h < 0) return 99;
    // The scanner must have its handle before setup_parse asks for the first token.
    setup_input(h);
    int result = setup_parse();
    parsed_valid = setup_valid_parameters();
    dos::close(h);
    return result;
}

// The set-up function 7 calls in the bus trace, as "selector:first data bytes".
std::vector<std::string> function7_calls(platform::Machine& m) {
    std::vector<std::string> calls;
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    // Calls that the firmware refuses are counted too: the 110 baud case fails and still expects
    // one call.
    for (const auto& l : m.trace().lines())
        if (l.rfind("fw 88:07", 0) == 0) calls.push_back(l);
    return calls;
}

// Everything a test needs from a run, held by value because the machine and its card are destroyed
// when parse() returns.
struct ParseRun {
    platform::RunResult r;
    std::string err;
    CardSetup working, recorded;
    size_t calls;
};

// Gives each call its own machine, so no card state passes from one case to the next. The settings
// go to the machine when it is built, and the fault text goes to the card's firmware; with both
// left out, the card behaves as the QB10 does by default.
ParseRun parse(const std::string& text, const std::vector<std::pair<std::string, std::string>>& settings = {},
               const std::string& faults = "") {
    TestMachine m("QB10", settings);
    // The faults have to be in place before the run, because the parser calls the firmware while
    // it is still reading the file.
    m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse(faults);
    kit_test::write_file(m.drive_path("setup.txt"), text);
    // Cleared here because parse_main may end before it stores a new value, and the flag of the
    // case before would then be read as this one's.
    parsed_valid = false;
    ParseRun p;
    p.r = m.run(parse_main, {"setup.txt"});
    p.err = p.r.err;
    // The firmware keeps two set-ups: the working one, which the statements change, and the
    // recorded one, which has to stay as shipped. Both are copied out after the run.
    p.working = m->device<platform::CardFirmware>()->working_setup;
    p.recorded = m->device<platform::CardFirmware>()->recorded_setup;
    p.calls = function7_calls(*m).size();
    return p;
}

// The starting point for every expected set-up. The tests describe only what differs from it, so a
// field changed by mistake also fails the comparison.
const CardSetup SHIPPED = CardSetup::as_shipped(128, 64);

// One row of the statement tables. The name becomes part of the gtest name, so it must be unique
// within its table and hold only letters, digits and underscores.
struct Case {
    const char* name;
    std::string text;
    int result;
    std::string err;
    // What setup_valid_parameters says after the parse. It does not follow from the calls made: a
    // statement can be sent and its line still not be completed, which leaves this false with one
    // call counted.
    bool valid;
    size_t calls;                          // set-up function 7 calls made
    // May be null, which means that the working set-up must still equal the as-shipped one.
    std::function<void(CardSetup&)> want;  // the working set-up afterwards, from the as-shipped one
};

// gtest prints a parameter through this operator; without it a failing case would be shown as raw
// bytes.
std::ostream& operator<<(std::ostream& o, const Case& c) { return o << c.name; }

// One fixture for the three tables below, Simple, Lists and Recovery, so each of their rows goes
// through the same checks.
class Statements : public ::testing::TestWithParam<Case> {};

TEST_P(Statements, CheckSendAndReport) {
    const auto& c = GetParam();
    auto p = parse(c.text);
    EXPECT_EQ(p.r.exit_code, c.result) << p.err;
    EXPECT_EQ(p.err, c.err);
    EXPECT_EQ(parsed_valid, c.valid);
    EXPECT_EQ(p.calls, c.calls);
    CardSetup want = SHIPPED;
    // A null entry has to be skipped, since calling an empty std::function throws.
    if (c.want) c.want(want);
    EXPECT_TRUE(p.working == want);
    EXPECT_TRUE(p.recorded == SHIPPED);  // a parse never records
}

// The seven parameters in an order that passes both order tests (62 <= 64 and 3 <= 9). It has
// neither the statement keyword nor a line feed, so that a case can add further parameters after
// it.
const std::string FULL_TYPE =
    "pixels_per_line 240 number_of_lines 128 nybbles_per_line 60 cl1_start_column 62 cl1_end_column 64 "
    "flm_start_offset 3 flm_end_offset 9";

// The set-up that FULL_TYPE must produce; a number changed in one has to be changed in the other.
// Fields not named here keep their shipped values.
void full_type(CardSetup& s) {
    s.pixels_per_line = 240, s.number_of_lines = 128, s.nybbles_per_line = 60;
    s.cl1_start_column = 62, s.cl1_end_column = 64, s.flm_start_offset = 3, s.flm_end_offset = 9;
}

// The missing parameters are all reported, in this fixed order, and the parse stops only
// afterwards. A case lacking two of them expects just those two lines, in the same order.
const std::string ALL_SPECIFIERS =
    "\nLine 1: Missing pixels-per-line specifier.\n"
    "\nLine 1: Missing number-of-lines specifier.\n"
    "\nLine 1: Missing nybbles-per-line specifier.\n"
    "\nLine 1: Missing CL1 start column specifier.\n"
    "\nLine 1: Missing CL1 end column specifier.\n"
    "\nLine 1: Missing FLM start column specifier.\n"
    "\nLine 1: Missing FLM end column specifier.\n";

// One-value statements at the edges of their ranges. The parser tests a value before it calls:
// timeouts 0 and 61 make no call, 60 makes one. Baud rates fail in two places: 9601 has no code
// and is refused without a call, while 110 has code 0, is sent, and is refused by the firmware,
// hence one call. Intensity 4294967296 does not wrap to 0, as the scanner reads it as the largest
// 32-bit value. When a statement is repeated each one is sent and the last stays, as with never
// and then lcd_write.
INSTANTIATE_TEST_SUITE_P(
    Simple, Statements,
    ::testing::Values(
        Case{"Baud115200", "local_serial_baud: 115200\n", 0, "", true, 1, [](CardSetup& s) { s.baud_code = 15; }},
        Case{"Baud110IsCode0ButUnsupportedByDefault", "local_serial_baud: 110\n", 1,
             "\nLine 1: Unsupported baud rate.\n", false, 1, nullptr},
        Case{"Baud9601", "local_serial_baud: 9601\n", 1, "\nLine 1: Invalid baud rate.\n", false, 0, nullptr},
        Case{"BaudAlone", "local_serial_baud:\n", 1, "\nLine 1: Missing baud rate.\n", false, 0, nullptr},
        Case{"EnableOffNoOnYes", "lcd_display_enable: off\nlcd_display_enable: YES\nlcd_display_enable: no\n", 0, "",
             true, 3, [](CardSetup& s) { s.display_enable = 0; }},
        Case{"NumberAfterEnable", "lcd_display_enable: 1\n", 1, "\nLine 1: Missing display enable setting.\n", false,
             0, nullptr},
        Case{"Contrast", "lcd_display_contrast: 0FFFFh\n", 0, "", true, 1,
             [](CardSetup& s) { s.contrast = 65535; }},
        Case{"ContrastTooBig", "lcd_display_contrast: 65536\n", 1,
             "\nLine 1: Contrast must be in the range 0...65535.\n", false, 0, nullptr},
        Case{"ContrastAlone", "\n\nlcd_display_contrast: on\n", 1, "\nLine 3: Missing contrast setting.\n", false, 0,
             nullptr},
        Case{"Tweak", "lcd_temp_tweak: 0/32767\n", 0, "", true, 1,
             [](CardSetup& s) { s.tweak_numerator = 0, s.tweak_denominator = 32767; }},
        Case{"TweakNumeratorTooBig", "lcd_temp_tweak: 32768/2\n", 1,
             "\nLine 1: Contrast tweak numerator must be in the range 0...32767.\n", false, 0, nullptr},
        Case{"TweakDenominatorZero", "lcd_temp_tweak: 3/0\n", 1,
             "\nLine 1: Contrast tweak denominator must be in the range 1...32767.\n", false, 0, nullptr},
        Case{"TweakWithoutDenominator", "lcd_temp_tweak: 3/\n", 1,
             "\nLine 1: Missing or imcomplete contrast tweak setting.\n", false, 0, nullptr},
        Case{"TweakWithoutSlash", "lcd_temp_tweak: 3\n", 1,
             "\nLine 1: Missing or imcomplete contrast tweak setting.\n", false, 0, nullptr},
        Case{"TweakAlone", "lcd_temp_tweak:\n", 1, "\nLine 1: Missing or imcomplete contrast tweak setting.\n",
             false, 0, nullptr},
        Case{"Timeout60", "backlight_timeout: 60\n", 0, "", true, 1,
             [](CardSetup& s) { s.backlight_timeout = 60; }},
        Case{"Timeout0", "backlight_timeout: 0\n", 1, "\nLine 1: Timeout must be in the range 1...60.\n", false, 0,
             nullptr},
        Case{"Timeout61", "backlight_timeout: 61\n", 1, "\nLine 1: Timeout must be in the range 1...60.\n", false,
             0, nullptr},
        Case{"TimeoutAlone", "backlight_timeout: never\n", 1, "\nLine 1: Missing timeout setting.\n", false, 0,
             nullptr},
        Case{"BacklightModes", "backlight_turn_on: never\nbacklight_turn_on: lcd_write\n", 0, "", true, 2,
             [](CardSetup& s) { s.backlight_mode = 3; }},
        Case{"BacklightModeNumber", "backlight_turn_on: 2\n", 1, "\nLine 1: Missing backlight mode setting.\n", false,
             0, nullptr},
        Case{"Intensity", "backlight_intensity: 0\n", 0, "", true, 1,
             [](CardSetup& s) { s.backlight_intensity = 0; }},
        Case{"IntensityTooBig", "backlight_intensity: 4294967296\n", 1,
             "\nLine 1: Backlight intensity must be in the range 0...65535.\n", false, 0, nullptr},
        Case{"IntensityAlone", "backlight_intensity:\n", 1, "\nLine 1: Missing backlight intensity setting.\n", false,
             0, nullptr},
        Case{"KeywordThenUnrecognisedStopsQuietly", "lcd_display_contrast: dim\n", 1,
             "\nLine 1: I don't know what \"dim\" means.", false, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Statements that collect parameters and make one call at the end. Each value is range-tested as
// it is read, then checked for being a repeat, so a second pixels_per_line 9 is an error while 100
// is only ignored. The first values last across statements: the second lcd_display_type: sends 240
// and 128 again, giving two calls. The order tests come once nothing is missing, and both are made
// before stopping. ModeRedundant expects no change although it makes a call, because one plane and
// reverse video off are the shipped values.
INSTANTIATE_TEST_SUITE_P(
    Lists, Statements,
    ::testing::Values(
        Case{"FullConfiguration", "lcd_display_type: " + FULL_TYPE + "\n", 0, "", true, 1, full_type},
        Case{"ConfigurationOverContinuationLines",
             "lcd_display_type: \\\n  pixels_per_line 240 number_of_lines 128 nybbles_per_line 60 \\\n"
             "  cl1_start_column 62 cl1_end_column 64 flm_start_offset 3 flm_end_offset 9\n",
             0, "", true, 1, full_type},
        Case{"DiagnosticNamesTheContinuedLine", "lcd_display_type: \\\n  pixels_per_line 5\n", 1,
             "\nLine 2: Invalid number of pixels per display line: 5.\n", false, 0, nullptr},
        Case{"ConfigurationWithNoParameters", "lcd_display_type:\n", 1, ALL_SPECIFIERS, false, 0, nullptr},
        Case{"ConfigurationMissingTwo",
             "lcd_display_type: pixels_per_line 240 number_of_lines 128 nybbles_per_line 60 cl1_end_column 64 "
             "flm_start_offset 3\n",
             1,
             "\nLine 1: Missing CL1 start column specifier.\n"
             "\nLine 1: Missing FLM end column specifier.\n",
             false, 0, nullptr},
        Case{"RedundantParameterKeepsTheFirst",
             "lcd_display_type: pixels_per_line 240 pixels_per_line 100 number_of_lines 128 nybbles_per_line 60 "
             "cl1_start_column 62 cl1_end_column 64 flm_start_offset 3 flm_end_offset 9\n",
             0, "\nLine 1: Redundant parameter ignored.\n", true, 1, full_type},
        Case{"RedundantValueIsRangeTestedFirst",
             "lcd_display_type: " + FULL_TYPE + " pixels_per_line 9\n", 1,
             "\nLine 1: Invalid number of pixels per display line: 9.\n", false, 0, nullptr},
        Case{"SecondConfigurationResendsTheFirst",
             "lcd_display_type: " + FULL_TYPE + "\nlcd_display_type: pixels_per_line 16 number_of_lines 16\n", 0,
             "\nLine 2: Redundant parameter ignored.\n\nLine 2: Redundant parameter ignored.\n", true, 2, full_type},
        Case{"Cl1OrderMakesNoCall",
             "lcd_display_type: pixels_per_line 240 number_of_lines 128 nybbles_per_line 60 cl1_start_column 30 "
             "cl1_end_column 20 flm_start_offset 3 flm_end_offset 9\n",
             1, "\nLine 1: CL1 start column must be <= CL1 end column.\n", false, 0, nullptr},
        Case{"BothOrderTestsAreMade",
             "lcd_display_type: pixels_per_line 240 number_of_lines 128 nybbles_per_line 60 cl1_start_column 30 "
             "cl1_end_column 20 flm_start_offset 10 flm_end_offset 9\n",
             1,
             "\nLine 1: CL1 start column must be <= CL1 end column.\n"
             "\nLine 1: FLM start offset must be <= FLM end offset.\n",
             false, 0, nullptr},
        Case{"EachConfigurationRange",
             "lcd_display_type: number_of_lines 769\n", 1, "\nLine 1: Invalid number of display lines: 769.\n", false,
             0, nullptr},
        Case{"NybblesRange", "lcd_display_type: nybbles_per_line 7\n", 1,
             "\nLine 1: Invalid number of nybbles per display line: 7.\n", false, 0, nullptr},
        Case{"Cl1EndRange", "lcd_display_type: cl1_end_column 261\n", 1, "\nLine 1: Invalid CL1 end column: 261.\n",
             false, 0, nullptr},
        Case{"FlmRangeShowsTheLargestValue", "lcd_display_type: flm_end_offset 99999999999\n", 1,
             "\nLine 1: Invalid FLM end offset: 4294967295.\n", false, 0, nullptr},
        Case{"ConfigurationKeywordAlone", "lcd_display_type: pixels_per_line number_of_lines 20\n", 1,
             "\nLine 1: Missing number of pixels per display line.\n", false, 0, nullptr},
        Case{"FlmStartAlone", "lcd_display_type: flm_start_offset\n", 1, "\nLine 1: Missing FLM start offset.\n",
             false, 0, nullptr},
        Case{"SyntaxErrorDirectlyAfterTheKeyword", "lcd_display_type: 240\n", 1,
             "\nLine 1: Syntax error\n\nLine 1: Invalid LCD display configuration definition.\n", false, 0, nullptr},
        Case{"SyntaxErrorAfterSomeParameters", "lcd_display_type: pixels_per_line 240 always\n", 1,
             "\nLine 1: Syntax error\n", false, 0, nullptr},
        Case{"UnrecognisedFirstParameter", "lcd_display_type: pixelz 240\n", 1,
             "\nLine 1: I don't know what \"pixelz 240\" means.", false, 0, nullptr},
        Case{"Mode", "lcd_display_mode: display_reverse_video on number_of_planes 2\n", 0, "", true, 1,
             [](CardSetup& s) { s.planes = 2, s.reverse_video = 1; }},
        Case{"ModePlanesRange", "lcd_display_mode: number_of_planes 256\n", 1,
             "\nLine 1: Invalid number of display planes: 256.\n", false, 0, nullptr},
        Case{"ModeMissingBoth", "lcd_display_mode:\n", 1,
             "\nLine 1: Missing number-of-planes specifier.\n\nLine 1: Missing reverse video mode specifier.\n", false,
             0, nullptr},
        Case{"ModeReverseAlone", "lcd_display_mode: display_reverse_video 1\n", 1,
             "\nLine 1: Missing reverse video setting.\n", false, 0, nullptr},
        Case{"ModePlanesAlone", "lcd_display_mode: number_of_planes off\n", 1,
             "\nLine 1: Missing number of display planes.\n", false, 0, nullptr},
        Case{"ModeSyntaxErrorDirectlyAfterTheKeyword", "lcd_display_mode: yes\n", 1,
             "\nLine 1: Syntax error\n\nLine 1: Invalid LCD display mode definition.\n", false, 0, nullptr},
        Case{"ModeRedundant", "lcd_display_mode: number_of_planes 1 display_reverse_video no display_reverse_video yes\n",
             0, "\nLine 1: Redundant parameter ignored.\n", true, 1, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Recovery, Statements,
    ::testing::Values(
        Case{"ExtraTokensAfterACompleteStatement", "lcd_display_contrast: 99 7 on\n", 0, "\nLine 1: Syntax error\n",
             false, 1, [](CardSetup& s) { s.contrast = 99; }},
        Case{"NextLineAfterTheSkippedOneApplies", "lcd_display_contrast: 99 7\nbacklight_timeout: 3\n", 0,
             "\nLine 1: Syntax error\n", true, 2,
             [](CardSetup& s) { s.contrast = 99, s.backlight_timeout = 3; }},
        Case{"UnrecognisedWordAtALineStart", "blah blah\nlcd_display_contrast: 5\n", 0,
             "\nLine 1: I don't know what \"blah blah\" means.", true, 1, [](CardSetup& s) { s.contrast = 5; }},
        Case{"NoMessageWithinThreeTokens", "5\nalways\nlcd_display_enable: off\nalways\n", 0,
             "\nLine 1: Syntax error\n\nLine 4: Syntax error\n", true, 1,
             [](CardSetup& s) { s.display_enable = 0; }},
        Case{"OnlyCommentsAndMessages", "; nothing\nmessage: hello\n\n", 0, "", false, 0, nullptr},
        Case{"EmptyFile", "", 0, "", false, 0, nullptr},
        // The end of the file where a line feed should be: the statement was sent, the
        // line is not complete, and the end of the input can still end the file.
        Case{"StatementWithoutFinalLineFeed", "lcd_display_contrast: 7", 0, "\nLine 1: Syntax error\n", false, 1,
             [](CardSetup& s) { s.contrast = 7; }},
        Case{"StopKeepsWhatWasSentBefore", "lcd_display_contrast: 42\nbacklight_timeout: 99\nbacklight_intensity: 1\n",
             1, "\nLine 2: Timeout must be in the range 1...60.\n", true, 1, [](CardSetup& s) { s.contrast = 42; }}),
    [](const auto& info) { return std::string(info.param.name); });

// What the firmware refuses: its status, and the statement's own message.
struct FirmwareCase {
    const char* name;
    std::string text;
    // Machine settings as key and value; "setup.bauds" with "1200,9600" makes the card refuse
    // 19200, a rate the parser itself accepts.
    std::vector<std::pair<std::string, std::string>> settings;
    // Makes firmware calls fail: "88:07" names the set-up function, and a third field gives the
    // status to return. Status 2 on a baud call is reported as an unsupported rate, status 4 with
    // the general message.
    std::string faults;
    std::string err;
};

std::ostream& operator<<(std::ostream& o, const FirmwareCase& c) { return o << c.name; }

class FirmwareRefuses : public ::testing::TestWithParam<FirmwareCase> {};

// A refused call ends the parse with 1 after a single message, and none of the refused values may
// reach the working set-up.
TEST_P(FirmwareRefuses, StatementReportsTheFailedCall) {
    const auto& c = GetParam();
    auto p = parse(c.text, c.settings, c.faults);
    EXPECT_EQ(p.r.exit_code, 1);
    EXPECT_EQ(p.err, c.err);
    EXPECT_TRUE(p.working == SHIPPED);  // the firmware kept its working set-up
}

// One row for each kind of statement, since each has its own message for a failed call. Every
// value here passes the parser's tests, so the message can come only from the firmware's answer.
INSTANTIATE_TEST_SUITE_P(
    Table, FirmwareRefuses,
    ::testing::Values(
        FirmwareCase{"UnsupportedRateOfTheCard", "local_serial_baud: 19200\n", {{"setup.bauds", "1200,9600"}}, "",
                     "\nLine 1: Unsupported baud rate.\n"},
        FirmwareCase{"BaudCallFailsOtherwise", "local_serial_baud: 9600\n", {}, "fail=88:07:4",
                     "\nLine 1: Unable to set initial baud rate.\n"},
        FirmwareCase{"BaudStatus2FromAFault", "local_serial_baud: 9600\n", {}, "fail=88:07:2",
                     "\nLine 1: Unsupported baud rate.\n"},
        FirmwareCase{"Enable", "lcd_display_enable: on\n", {}, "fail=88:07", "\nLine 1: Unable to set LCD display xable.\n"},
        FirmwareCase{"Contrast", "lcd_display_contrast: 1\n", {}, "fail=88:07",
                     "\nLine 1: Unable to set LCD display contrast.\n"},
        FirmwareCase{"Tweak", "lcd_temp_tweak: 1/2\n", {}, "fail=88:07",
                     "\nLine 1: Unable to set LCD display contrast tweakage.\n"},
        FirmwareCase{"Timeout", "backlight_timeout: 2\n", {}, "fail=88:07",
                     "\nLine 1: Unable to set backlight timeout.\n"},
        FirmwareCase{"BacklightMode", "backlight_turn_on: always\n", {}, "fail=88:07",
                     "\nLine 1: Unable to set backlight mode.\n"},
        FirmwareCase{"Intensity", "backlight_intensity: 2\n", {}, "fail=88:07",
                     "\nLine 1: Unable to set backlight intensity.\n"},
        FirmwareCase{"Configuration", "lcd_display_type: " + FULL_TYPE + "\n", {}, "fail=88:07",
                     "\nLine 1: Unable to set LCD display configuration.\n"},
        // The panel has two planes: the firmware's own check refuses three.
        FirmwareCase{"ModeThreePlanes", "lcd_display_mode: number_of_planes 3 display_reverse_video off\n", {}, "",
                     "\nLine 1: Unable to set LCD display mode.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The blocks as the firmware sees them: function 7, the selector, the values
// little-endian from byte 3, and a status byte the caller never preset.
TEST(SetupBlocks, ConfigurationBlockLayout) {
    TestMachine m;
    // 258 is 0102h, so its two bytes differ and a swapped byte order would show.
    kit_test::write_file(m.drive_path("setup.txt"), "lcd_display_type: " + FULL_TYPE + "\nlcd_temp_tweak: 258/3\n");
    auto r = m.run(parse_main, {"setup.txt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto calls = function7_calls(*m);
    // Must hold before calls[0] and calls[1] are used below.
    ASSERT_EQ(calls.size(), 2u);
    // before the call: function 7, the status byte as it was, selector 0, then 240, 128, 60, 62, 64, 3, 9
    auto before = [](const std::string& l) { return l.substr(l.find('[') + 1, 47); };
    // The text after the bracket is cut to 47 characters, which is 16 bytes of two digits with 15
    // blanks between them. The first is the function number.
    EXPECT_EQ(before(calls[0]).substr(0, 3), "07 ");
    // Starting at character 6 passes over the function and status bytes. Then come selector 0 and
    // the words: 240 is 00F0h and appears as F0 00, 128 as 80 00. The cut falls inside the last
    // word, so only the low byte of 9 is compared.
    EXPECT_EQ(before(calls[0]).substr(6), "00 F0 00 80 00 3C 00 3E 00 40 00 03 00 09") << calls[0];
    EXPECT_EQ(before(calls[1]).substr(0, 3), "07 ");
    // Five bytes take 14 characters: selector 9, then 258 as 02 01 and 3 as 03 00.
    EXPECT_EQ(before(calls[1]).substr(6, 14), "09 02 01 03 00") << calls[1];
}

// The seen-sets and the stored values last for the whole run, and a new run starts afresh.
TEST(SetupRuns, EachRunStartsWithEmptySeenSets) {
    auto first = parse("lcd_display_type: " + FULL_TYPE + "\n");
    ASSERT_EQ(first.r.exit_code, 0);
    // Had the seen-sets outlived the first run, this statement would be a repeat with nothing
    // missing, and would be accepted as in SecondConfigurationResendsTheFirst.
    auto second = parse("lcd_display_type: pixels_per_line 16\n");
    EXPECT_EQ(second.r.exit_code, 1);
    EXPECT_EQ(second.err.find("Redundant"), std::string::npos);
    // Shows that the 128 lines given in the first run are forgotten as well.
    EXPECT_NE(second.err.find("Missing number-of-lines specifier."), std::string::npos);
}

// The parser's own messages, in the diagnostic form with the scanner's line.
int parser_messages_main(const platform::Args&) {
    int h = dos::open("setup.txt", dos::OpenMode::Read, true);
    setup_input(h);
    setup::parser_error("syntax error");
    setup::parser_error("memory exhausted");
    dos::close(h);
    return 0;
}

// Pins the translation of yacc's fixed texts: "syntax error" gains a capital, and "memory
// exhausted" comes out as a parser stack overflow.
TEST(SetupParser, OwnMessages) {
    TestMachine m;
    kit_test::write_file(m.drive_path("setup.txt"), "");
    auto r = m.run(parser_messages_main);
    EXPECT_EQ(r.err, "\nLine 1: Syntax error\n\nLine 1: Parser stack overflow\n");
}

}  // namespace
