// Running a program on a machine: the program's main function is bound to the
// machine for the run, and every way of ending (exit, a failed check, the
// machine stopping it) comes back here with an exit code.
#pragma once

#include <string>

#include "platform/machine/machine.h"
#include "platform/platform.h"

namespace platform {

struct RunResult {
    int exit_code = 0;
    std::string out;      // what the program wrote to standard output
    std::string err;      // ... and to standard error
    std::string stopped;  // why the machine stopped the run, if it did
    bool restarted = false;  // the program jumped to the reset vector; the machine has been reset
};

// A run that ends in a restart (a jump to FFFF:0000) has exit code 0, and the
// machine is reset before run_program returns.
RunResult run_program(Machine& m, ProgramMain main, const Args& args);

// The machine the running program is bound to (for the seam's calls).
Machine& current_machine();

}  // namespace platform
