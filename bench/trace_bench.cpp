// The bus trace's cost: gfxdemo and chipdisk (a unit made and formatted, its
// sectors in the trace) run untraced and traced into a file, side by side:
// as a user runs them (the executables, VORN_TRACE=FILE, from start to end,
// the card loaded and saved), which must stay under three times the untraced
// run's host time, and the programs alone, in-process, where the two short
// runs are little but traced events. "x_untraced" is the traced run's host
// time over the untraced one's.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/boards/board.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/run.h"

int gfxdemo_main(const platform::Args&);
int chipdisk_main(const platform::Args&);

namespace {

enum class Traced { NO, TEXT, JSON };

struct Program {
    platform::ProgramMain main;
    platform::Args args;
    const char* keys;
};

// Host seconds per run, by program and trace, for the ratio.
std::map<std::string, double> seconds;

void run(benchmark::State& state, const char* name, const Program& p, Traced traced) {
    std::string file = std::string(BENCH_TMP) + "/trace_bench." + name + (traced == Traced::JSON ? ".jsonl" : ".trace");
    double host_s = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto m = platform::make_machine(platform::Profile::of_model("QB10"));
        m->keyboard().script(platform::parse_key_script(p.keys), m->clock().now_ns());
        FILE* f = traced == Traced::NO ? nullptr : fopen(file.c_str(), "w");
        if (f) m->trace().to_file(f, traced == Traced::JSON), m->trace().keep_lines(false);  // as VORN_TRACE has it
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        auto r = platform::run_program(*m, p.main, p.args);
        if (f) fclose(f);
        host_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r.exit_code != 0) state.SkipWithError(("the run ended with " + std::to_string(r.exit_code) + " " + r.stopped).c_str());
    }
    double per_run = host_s / double(state.iterations());
    std::string key = name;
    seconds[key + (traced == Traced::NO ? "" : "/traced")] = per_run;
    if (traced != Traced::NO && seconds.count(key) && seconds[key] > 0) state.counters["x_untraced"] = per_run / seconds[key];
}

const Program GFXDEMO{gfxdemo_main, {}, ""};
const Program CHIPDISK{chipdisk_main, {"/c0", "/n2", "/d1", "/y", "/fd"}, ""};

// The executable run as a process: VORN_TRACE set or not; its host time.
void run_exe(benchmark::State& state, const char* name, const std::vector<std::string>& args, bool traced) {
    std::string card = std::string(BENCH_TMP) + "/trace_bench.card." + name;
    std::string make = std::string(KIT_BIN_DIR) + "/vcard make " + card + " >/dev/null 2>&1";
    if (access((card + "/card.state").c_str(), F_OK) != 0 && system(make.c_str()) != 0)
        return state.SkipWithError("cannot make the card");
    std::string trace = std::string(BENCH_TMP) + "/trace_bench." + name + ".exe.trace";
    double host_s = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            setenv("VORN_CARD", card.c_str(), 1);
            setenv("VORN_QUIET", "1", 1);
            setenv("VORN_PACE", "virtual", 1);
            if (traced) setenv("VORN_TRACE", trace.c_str(), 1);
            else unsetenv("VORN_TRACE");
            freopen("/dev/null", "w", stdout);
            std::string path = std::string(KIT_BIN_DIR) + "/" + name;
            std::vector<char*> argv{const_cast<char*>(path.c_str())};
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        host_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the program did not end with 0");
    }
    double per_run = host_s / double(state.iterations());
    std::string key = std::string(name) + ".exe";
    seconds[key + (traced ? "/traced" : "")] = per_run;
    if (traced && seconds.count(key) && seconds[key] > 0) state.counters["x_untraced"] = per_run / seconds[key];
}

void GfxdemoRun(benchmark::State& s) { run_exe(s, "gfxdemo", {}, false); }
void GfxdemoRunTraced(benchmark::State& s) { run_exe(s, "gfxdemo", {}, true); }
void ChipdiskRun(benchmark::State& s) { run_exe(s, "chipdisk", CHIPDISK.args, false); }
void ChipdiskRunTraced(benchmark::State& s) { run_exe(s, "chipdisk", CHIPDISK.args, true); }
BENCHMARK(GfxdemoRun)->Unit(benchmark::kMillisecond);
BENCHMARK(GfxdemoRunTraced)->Unit(benchmark::kMillisecond);
BENCHMARK(ChipdiskRun)->Unit(benchmark::kMillisecond);
BENCHMARK(ChipdiskRunTraced)->Unit(benchmark::kMillisecond);

void Gfxdemo(benchmark::State& s) { run(s, "gfxdemo", GFXDEMO, Traced::NO); }
void GfxdemoTraced(benchmark::State& s) { run(s, "gfxdemo", GFXDEMO, Traced::TEXT); }
void GfxdemoTracedJson(benchmark::State& s) { run(s, "gfxdemo", GFXDEMO, Traced::JSON); }
void Chipdisk(benchmark::State& s) { run(s, "chipdisk", CHIPDISK, Traced::NO); }
void ChipdiskTraced(benchmark::State& s) { run(s, "chipdisk", CHIPDISK, Traced::TEXT); }
void ChipdiskTracedJson(benchmark::State& s) { run(s, "chipdisk", CHIPDISK, Traced::JSON); }
BENCHMARK(Gfxdemo)->Unit(benchmark::kMillisecond);
BENCHMARK(GfxdemoTraced)->Unit(benchmark::kMillisecond);
BENCHMARK(GfxdemoTracedJson)->Unit(benchmark::kMillisecond);
BENCHMARK(Chipdisk)->Unit(benchmark::kMillisecond);
BENCHMARK(ChipdiskTraced)->Unit(benchmark::kMillisecond);
BENCHMARK(ChipdiskTracedJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
