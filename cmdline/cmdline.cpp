/*
 * Prints a program's messages and ends it with the exit code given. invalid_switch and second_name
 * end through fail, while banner and usage_head return, so control stays with their caller.
 * parse_switch only splits an argument; judging the letter is left to the caller.
 */
#include "cmdline/cmdline.h"

#include <cctype>

#include "platform/dos.h"

namespace cmdline {

namespace {
void write(to where, std::string_view text) {
    if (where == to::OUT) dos::out(text);
    else dos::err(text);
}
}  // namespace

void fail(int code, std::string_view msg, to where) {
    write(where, msg);
    dos::exit(code);
}

void usage(int code, std::string_view text, to where) {
    write(where, text);
    dos::exit(code);
}

void banner(const switch_program& p) {
    dos::printf("\n%s version %s\n", p.name, p.version);
    dos::out(p.title);
    dos::out("\n");
}

void usage_head(const switch_program& p, std::string_view form) {
    dos::printf("\n%s program usage:\n%s", p.name, p.name);
    dos::out(form);
}

void show_build_stamp(const switch_program& p) {
    dos::printf("\n%s\n", p.build_stamp);
    dos::exit(p.usage_code);
}

void invalid_switch(const switch_program& p, const std::string& arg) {
    fail(p.usage_code, dos::format("\n\aInvalid switch: %s\n", arg.c_str()));
}

void second_name(const switch_program& p) { fail(p.usage_code, "\n\aOnly one file name may be specified.\n"); }

bool parse_switch(const std::string& arg, switch_arg& s) {
    if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) return false;
    // A lone "/" gives letter 0 and an empty value, while "/P12" gives 'p' and "12"; the uint8_t
    // cast keeps tolower's argument non-negative.
    s.letter = arg.size() > 1 ? char(std::tolower(uint8_t(arg[1]))) : 0;
    s.value = arg.size() > 1 ? arg.substr(2) : "";
    return true;
}

}  // namespace cmdline
