// The executable of a program: binds its main module to the machine that the
// environment names, runs it, and keeps what the card keeps.
//
//   VORN_CARD     the card folder (default: $HOME/.vorn/card, made as a QB10 on first use)
//   VORN_DRIVE_C  the host folder that is the card's drive C: (default: the current folder)
//   VORN_KEYS     a key script typed before the host's own keys (docs/virtual-card.md)
//   VORN_BUDGET   seconds of virtual time after which the run is stopped
//   VORN_PACE     "real" holds virtual time to the wall clock, "virtual" does not
//                 (default: real when standard input is a terminal)
//   VORN_TRACE    a file that receives the bus trace
//   VORN_FAULTS   firmware faults to inject (docs/virtual-card.md)
//   VORN_COM1..4  what the PC's COM ports are connected to (docs/serial-lines.md)
//   VORN_QUIET    leaves out the host's notes on standard error (console text that went to
//                 the LCD, tones played, a COM port polled with nothing on its line)
#pragma once

#include "platform/platform.h"

namespace platform {

enum class Side { CARD, PC };

// Exit code when the card cannot be used (busy, missing, damaged).
constexpr int CARD_ERROR_EXIT = 122;

// `model` is the card model that fits the program, named in the hint for a missing card.
int host_main(const char* name, Side side, int argc, char** argv, ProgramMain main, const char* model = "QB10");

// The machine set-up that host_main does from the environment, for the card tool.
class Machine;
void configure_from_environment(Machine& m, Side side, bool interactive);

// What a scenario runner linked into the executable does around a run
// (scenario/agent.h): set up once the machine is configured, before the
// program starts; and once the run is over and the card saved, the exit code.
struct RunResult;
class RunHooks {
public:
    virtual ~RunHooks() = default;
    virtual void started(Machine& m) = 0;
    virtual int ended(Machine& m, const RunResult& r) = 0;
};
void set_run_hooks(RunHooks* hooks);

}  // namespace platform
