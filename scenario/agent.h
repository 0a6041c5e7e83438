// The scenario runner inside a program's executable. `vcard test` runs the
// program's executable with VORN_SCENARIO naming a scenario file, on a card
// and drive it made for the run; the executable's main() calls install_agent,
// and the agent then carries out the scenario's steps on the program's own
// machine, on virtual time, while the program runs (docs/scenarios.md):
//
//   VORN_SCENARIO           the scenario file
//   VORN_SCENARIO_OUT       the run's folder: result.txt is written there, and
//                           stderr.txt there is where the host's notes went
//   VORN_SCENARIO_FAILURES  the folder a failure leaves its pictures and text in
//   VORN_SCENARIO_UPDATE    set: golden pictures missing or changed are written
#pragma once

namespace scenario {

// Without VORN_SCENARIO in the environment it does nothing.
void install_agent();

// The result file's name in VORN_SCENARIO_OUT: "pass" or "fail" on its first
// line, then "message TEXT" and "updated GOLDEN missing|changed" lines.
constexpr const char* RESULT_FILE = "result.txt";
constexpr const char* STDOUT_FILE = "stdout.txt";
constexpr const char* STDERR_FILE = "stderr.txt";

// How often (in virtual time) a wait looks at what it waits for.
constexpr unsigned long long POLL_NS = 5'000'000;

}  // namespace scenario
