// The help of each kit program, made from docs/ at build time (program_help.cmake).
#pragma once

#include <cstddef>

struct ProgramHelp {
    const char* name;  // the program
    const char* page;  // the page of docs/ it comes from
    const char* text;  // its usage, switches and exit codes, as the page has them
};
extern const ProgramHelp PROGRAM_HELP[];
extern const size_t PROGRAM_HELP_COUNT;
