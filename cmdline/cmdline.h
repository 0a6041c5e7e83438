// The command line of the kit's programs: how they end with a message, their
// usage, and the switch-style programs' banner, switches and build stamp.
// Every ending takes its exit code first, then its text.
#pragma once

#include <string>
#include <string_view>

namespace cmdline {

// Where a message goes.
enum class to { OUT, ERR };  // standard output or standard error

// Ends the program with `code` after `msg`.
[[noreturn]] void fail(int code, std::string_view msg, to where = to::ERR);
// A positional program's usage: the text, then `code`.
[[noreturn]] void usage(int code, std::string_view text, to where = to::OUT);

// A program with switches (/x or -x) among its arguments.
struct switch_program {
    const char* name;         // "BOOTFEED": the banner's and the usage's name
    const char* version;      // "1.0"
    const char* title;        // the banner's second line
    const char* build_stamp;  // what the /. switch shows
    int usage_code;           // exit code of the usage, the build stamp and a bad switch or name
};

// "\nNAME version V\n" and the title on its own line.
void banner(const switch_program& p);
// "\nNAME program usage:\nNAME" and then `form`, the arguments' summary.
void usage_head(const switch_program& p, std::string_view form);
// "\n<build stamp>\n", then the usage code.
[[noreturn]] void show_build_stamp(const switch_program& p);
// "\n\aInvalid switch: <arg>\n" on standard error, then the usage code.
[[noreturn]] void invalid_switch(const switch_program& p, const std::string& arg);
// "\n\aOnly one file name may be specified.\n" on standard error, then the usage code.
[[noreturn]] void second_name(const switch_program& p);

// An argument starting with / or -: the letter after it in lower case (0 when
// there is none) and the text after the letter.
struct switch_arg {
    char letter = 0;  // the switch's letter in lower case, 0 when there is none
    std::string value;  // the text after the letter
};
// False for an argument that is not a switch.
bool parse_switch(const std::string& arg, switch_arg& s);

}  // namespace cmdline
