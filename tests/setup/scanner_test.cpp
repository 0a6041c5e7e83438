// The set-up file scanner on its own: tokens with their values and lines,
// and what it writes to standard output and standard error.
#include <gtest/gtest.h>

#include <cstring>

#include "kit_test.h"
#include "platform/dos.h"
#include "setup/setup_scanner.h"
#include "setup_grammar.hpp"

using kit_test::TestMachine;

namespace {

// Runs the scanner without the parser: scan_main reads a file inside a test machine and appends a
// Tok for each token to a shared list, which the tests compare once the run is over. One table
// covers tokens, values, line numbers and both output streams, a second the length limit of a
// single match, and a small test fixes the token codes. Since scan_main empties the list when it
// starts, the list describes the latest run only.
struct Tok {
    int code;
    uint32_t value;
    unsigned line;
    bool operator==(const Tok&) const = default;
};

// Lets gtest show a failed comparison of token lists as readable entries instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Tok& t) {
    return o << "{" << t.code << ", " << t.value << ", line " << t.line << "}";
}

// Lives outside scan_main so that the tokens found so far are still there when the scanner ends
// the program in the middle of a file, which the token buffer test relies on.
std::vector<Tok> scanned;

// Scans the file named by the argument, in text mode, to the end.
int scan_main(const platform::Args& args) {
    scanned.clear();
    int h = dos::open(args.at(0), dos::OpenMode::Read, true);
    if (h < 0) return 99;
    setup::Scanner s(h);
    // The bound keeps a scanner that never reports the end of the file from hanging the test; the
    // overlong token list then fails the comparison.
    for (int guard = 0; guard < 10000; guard++) {
        uint32_t v = 0;
        int code = s.next(&v);
        // Code 0 is the end of the input, as yacc expects it, and is not recorded.
        if (code == 0) break;
        // Only a NUMBER has a value worth comparing; other tokens are stored with 0. The line is
        // asked for after next(), so it belongs to the token just returned, and a line feed counts
        // as part of the line it ends.
        scanned.push_back({code, code == NUMBER ? v : 0, s.line()});
    }
    dos::close(h);
    return 0;
}

struct ScanCase {
    const char* name;
    std::string text;
    std::vector<Tok> tokens;
    // Standard output: the text of message directives, each with a line feed in front, and the
    // bytes from 80h up that the scanner passes through.
    std::string out;
    std::string err;
};

std::ostream& operator<<(std::ostream& o, const ScanCase& c) { return o << c.name; }

class ScannerCases : public ::testing::TestWithParam<ScanCase> {};

// The exit code is asserted first, because the token list means little if the file was not opened
// or the scan was cut short.
TEST_P(ScannerCases, TokensAndMessages) {
    const auto& c = GetParam();
    TestMachine m;
    kit_test::write_file(m.drive_path("setup.txt"), c.text);
    auto r = m.run(scan_main, {"setup.txt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(scanned, c.tokens);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
}

const int NL = NEWLINE;

INSTANTIATE_TEST_SUITE_P(
    Table, ScannerCases,
    ::testing::Values(
        ScanCase{"MixedCaseKeywordAndHex",
                 "Backlight_Timeout: 0x0A\n",
                 {{BACKLIGHT_TIMEOUT, 0, 1}, {NUMBER, 10, 1}, {NL, 0, 1}},
                 "",
                 ""},
        ScanCase{"MessageKeepsCapitalsAndBlanks", "message:  Hello World\nkey\n",
                 {{KEY, 0, 2}, {NL, 0, 2}}, "\n  Hello World", ""},
        ScanCase{"MessageDirectiveWithBlanksBeforeColon", "MESSAGE \t: Mixed Case ;not a comment\n",
                 {}, "\n Mixed Case ;not a comment", ""},
        ScanCase{"NumberThenUnrecognisedRest", "12abc Def\n",
                 {{NUMBER, 12, 1}, {UNRECOGNISED, 0, 1}}, "",
                 "\nLine 1: I don't know what \"abc def\" means."},
        ScanCase{"ContinuationJoinsLines", "lcd_display_type: \\ to the next line\npixels_per_line 20\n",
                 {{LCD_DISPLAY_TYPE, 0, 1}, {PIXELS_PER_LINE, 0, 2}, {NUMBER, 20, 2}, {NL, 0, 2}}, "", ""},
        ScanCase{"LoneCarriageReturnIsUnrecognised", "lcd_display_enable: on\r off\n",
                 {{LCD_DISPLAY_ENABLE, 0, 1}, {ON, 0, 1}, {UNRECOGNISED, 0, 1}}, "",
                 "\nLine 1: I don't know what \"\r off\" means."},
        ScanCase{"CrLfIsOneLineFeed", "key\r\nnever\r\n",
                 {{KEY, 0, 1}, {NL, 0, 1}, {NEVER, 0, 2}, {NL, 0, 2}}, "", ""},
        ScanCase{"HighBytesGoToStandardOutput", "\xE9key \xFF\n",
                 {{KEY, 0, 1}, {NL, 0, 1}}, "\xE9\xFF", ""},
        ScanCase{"HighBytesInsideAnUnrecognisedWord", "zz\x80q\n",
                 {{UNRECOGNISED, 0, 1}}, "\x80", "\nLine 1: I don't know what \"zzq\" means."},
        ScanCase{"BeginningOfAKeywordIsUnrecognised", "Pixel 5\n",
                 {{UNRECOGNISED, 0, 1}}, "", "\nLine 1: I don't know what \"pixel 5\" means."},
        ScanCase{"KeywordFollowedByLetters", "keyx\n",
                 {{KEY, 0, 1}, {UNRECOGNISED, 0, 1}}, "", "\nLine 1: I don't know what \"x\" means."},
        ScanCase{"KeywordNeedsItsColon", "backlight_timeout :\n",
                 {{UNRECOGNISED, 0, 1}}, "", "\nLine 1: I don't know what \"backlight_timeout :\" means."},
        ScanCase{"NumberForms", "ffh AH 0x1F 1fh 017 0x 4294967295 4294967296 0xFFFFFFFFF\n",
                 {{NUMBER, 255, 1},
                  {NUMBER, 10, 1},
                  {NUMBER, 31, 1},
                  {NUMBER, 31, 1},
                  {NUMBER, 17, 1},
                  {NUMBER, 0, 1},
                  {UNRECOGNISED, 0, 1}},
                 "", "\nLine 1: I don't know what \"x 4294967295 4294967296 0xfffffffff\" means."},
        ScanCase{"ValuesBeyond32BitsReadAsTheLargest", "4294967296 0xFFFFFFFFF 4294967295\n",
                 {{NUMBER, 0xFFFFFFFF, 1}, {NUMBER, 0xFFFFFFFF, 1}, {NUMBER, 0xFFFFFFFF, 1}, {NL, 0, 1}}, "", ""},
        ScanCase{"ChoicesAndSlash", "YES no On OFF 3/4 always key_or_lcd_write lcd_write\n",
                 {{YES, 0, 1},
                  {NO, 0, 1},
                  {ON, 0, 1},
                  {OFF, 0, 1},
                  {NUMBER, 3, 1},
                  {SLASH, 0, 1},
                  {NUMBER, 4, 1},
                  {ALWAYS, 0, 1},
                  {KEY_OR_LCD_WRITE, 0, 1},
                  {LCD_WRITE, 0, 1},
                  {NL, 0, 1}},
                 "", ""},
        ScanCase{"LinesCountedAcrossCommentsAndMessages", "\n; a comment\nmessage: m\n\\\n\nkey\n",
                 {{NL, 0, 1}, {NL, 0, 2}, {NL, 0, 5}, {KEY, 0, 6}, {NL, 0, 6}}, "\n m", ""},
        ScanCase{"UnrecognisedWordAtTheEndOfTheFile", "key zz",
                 {{KEY, 0, 1}, {UNRECOGNISED, 0, 1}}, "", "\nLine 1: I don't know what \"zz\" means."},
        ScanCase{"CtrlZEndsATextFile", "key\n\x1Anever\n", {{KEY, 0, 1}, {NL, 0, 1}}, "", ""},
        ScanCase{"AllStatementKeywords",
                 "lcd_display_type: lcd_display_mode: lcd_display_enable: lcd_display_contrast: lcd_temp_tweak:\n"
                 "local_serial_baud: backlight_timeout: backlight_turn_on: backlight_intensity:\n"
                 "pixels_per_line number_of_lines nybbles_per_line cl1_start_column cl1_end_column\n"
                 "flm_start_offset flm_end_offset number_of_planes display_reverse_video\n",
                 {{LCD_DISPLAY_TYPE, 0, 1},      {LCD_DISPLAY_MODE, 0, 1},    {LCD_DISPLAY_ENABLE, 0, 1},
                  {LCD_DISPLAY_CONTRAST, 0, 1},  {LCD_TEMP_TWEAK, 0, 1},      {NL, 0, 1},
                  {LOCAL_SERIAL_BAUD, 0, 2},     {BACKLIGHT_TIMEOUT, 0, 2},   {BACKLIGHT_TURN_ON, 0, 2},
                  {BACKLIGHT_INTENSITY, 0, 2},   {NL, 0, 2},                  {PIXELS_PER_LINE, 0, 3},
                  {NUMBER_OF_LINES, 0, 3},       {NYBBLES_PER_LINE, 0, 3},    {CL1_START_COLUMN, 0, 3},
                  {CL1_END_COLUMN, 0, 3},        {NL, 0, 3},                  {FLM_START_OFFSET, 0, 4},
                  {FLM_END_OFFSET, 0, 4},        {NUMBER_OF_PLANES, 0, 4},    {DISPLAY_REVERSE_VIDEO, 0, 4},
                  {NL, 0, 4}},
                 "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The token codes are the ones of the set-up language's table.
TEST(ScannerCodes, AsDeclared) {
    // The named tokens lie above the range of single characters, while NEWLINE and SLASH are the
    // character codes of the line feed and '/'.
    EXPECT_EQ(LCD_DISPLAY_TYPE, 257);
    EXPECT_EQ(FLM_END_OFFSET, 264);
    EXPECT_EQ(BACKLIGHT_INTENSITY, 279);
    EXPECT_EQ(OFF, 283);
    EXPECT_EQ(NUMBER, 284);
    EXPECT_EQ(UNRECOGNISED, 286);
    EXPECT_EQ(NEWLINE, 10);
    EXPECT_EQ(SLASH, 47);
}

struct BufferCase {
    const char* name;
    std::string text;
    // Whether the text holds a match of 100 bytes or more, which ends the program with exit code
    // 1.
    bool overflows;
};

std::ostream& operator<<(std::ostream& o, const BufferCase& c) { return o << c.name; }

class TokenBuffer : public ::testing::TestWithParam<BufferCase> {};

// A match of 99 bytes fits the token buffer; one of 100 ends the program.
TEST_P(TokenBuffer, NinetyNineBytesFit) {
    const auto& c = GetParam();
    TestMachine m;
    // The text stands between two known lines: key shows that earlier tokens are kept, and never
    // shows that scanning goes on after a match that fits.
    kit_test::write_file(m.drive_path("setup.txt"), "key\n" + c.text + "\nnever\n");
    auto r = m.run(scan_main, {"setup.txt"});
    if (c.overflows) {
        EXPECT_EQ(r.exit_code, 1);
        // (an unrecognised word's report has begun before its rest overflows)
        EXPECT_TRUE(r.err == "yylex: Token buffer overflow\n" ||
                    r.err == "\nLine 2: I don't know what \"zyylex: Token buffer overflow\n")
            << r.err;
        EXPECT_EQ(scanned.size(), 2u);  // key and its line feed; the failing match gave no token
    } else {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // Guards the index below, as size() - 2 would wrap round to a huge number on a shorter
        // list.
        ASSERT_GE(scanned.size(), 2u);
        // The last token is the line feed after never, so never itself is the one before it.
        EXPECT_EQ(scanned[scanned.size() - 2].code, NEVER);
        EXPECT_EQ(r.err.find("overflow"), std::string::npos);
    }
}

// The limit applies to one match, not to a whole line. A comment counts its semicolon: 1 + 98 is
// 99. Message text is counted after the colon, and an unrecognised rest without its first letter,
// so 99 more bytes still fit in both. A continuation includes its line feed: 1 + 97 + 1 is 99, and
// one more letter overflows.
INSTANTIATE_TEST_SUITE_P(
    Table, TokenBuffer,
    ::testing::Values(BufferCase{"Comment99", ";" + std::string(98, 'c'), false},
                      BufferCase{"Comment100", ";" + std::string(99, 'c'), true},
                      BufferCase{"Blanks99", std::string(99, ' '), false},
                      BufferCase{"Blanks100", std::string(100, ' '), true},
                      BufferCase{"MessageText99", "message:" + std::string(99, 'M'), false},
                      BufferCase{"MessageText100", "message:" + std::string(100, 'M'), true},
                      BufferCase{"UnrecognisedRest99", "z" + std::string(99, 'q'), false},
                      BufferCase{"UnrecognisedRest100", "z" + std::string(100, 'q'), true},
                      BufferCase{"Continuation99", "\\" + std::string(97, 'c'), false},
                      BufferCase{"Continuation100", "\\" + std::string(98, 'c'), true},
                      BufferCase{"Digits100", std::string(100, '7'), true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
