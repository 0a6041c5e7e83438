// The help of the kit's executables: the text of docs/ laid out for a terminal, and the GNU
// long forms --help and --version that every executable answers before it does anything else.
#pragma once

#include <string>

namespace help {

// The kit's one version (the top CMakeLists.txt's).
extern const char* const KIT_VERSION;

// The help of the program NAME as docs/ has it (Markdown), or null for none.
const char* markdown_of(const std::string& name);

// Markdown laid out for a terminal: code fences go, code blocks are indented, tables become
// aligned columns, `code` and **strong** marks go.
std::string for_terminal(const std::string& markdown);

// A lone --help or --version: printed on standard output, and the exit code (0) returned.
// -1 for any other command line.
int answer_long_option(const char* name, int argc, char** argv);

}  // namespace help
