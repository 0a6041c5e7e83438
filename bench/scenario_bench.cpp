// vcard test on the kit's scenarios: the whole folder at -j1 and -j2 (scenarios a
// second, against the goal of about 30 files in 10 s on 2 cores), and what one
// scenario costs beyond its program's own run: `romlevel` under a scenario, and
// the same run as a plain process on a card made beforehand.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string BIN = KIT_BIN_DIR;
const std::string SCENARIOS = SCENARIOS_DIR;

// Runs a program, its output thrown away; its exit code.
int run(std::vector<std::string> argv, const std::vector<std::string>& env = {}) {
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    std::vector<std::string> e;
    for (char** p = environ; *p; p++) e.push_back(*p);
    e.insert(e.end(), env.begin(), env.end());
    std::vector<char*> ep;
    for (auto& s : e) ep.push_back(s.data());
    ep.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), ep.data()) != 0) return -1;
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string scratch() {
    static std::string dir = [] {
        char t[] = "/tmp/scenario_bench.XXXXXX";
        return std::string(mkdtemp(t));
    }();
    return dir;
}

int count_files() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(SCENARIOS)) n += e.path().extension() == ".yaml";
    return n;
}

void BM_KitScenarios(benchmark::State& state) {
    std::string jobs = std::to_string(state.range(0));
    int files = count_files();
    for (auto _ : state)
        if (run({BIN + "/vcard", "test", SCENARIOS, "-j", jobs, "--failures", scratch() + "/failures"}) != 0)
            state.SkipWithError("a scenario failed");
    state.counters["scenarios"] = files;
    state.counters["scenarios_per_s"] = benchmark::Counter(double(files) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KitScenarios)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One scenario: vcard's start, the card and drive made, the program's process, the steps, the result.
void BM_OneScenario(benchmark::State& state) {
    std::string file = scratch() + "/romlevel.yaml";
    std::ofstream(file) << "program: romlevel\nsteps:\n  - wait: {screen: BIOS Revision}\n  - wait: exit\n"
                           "  - expect: {exit: 0}\n";
    for (auto _ : state)
        if (run({BIN + "/vcard", "test", file, "-j", "1", "--failures", scratch() + "/failures"}) != 0)
            state.SkipWithError("the scenario failed");
}
BENCHMARK(BM_OneScenario)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's own run: the same executable on a card made before.
void BM_ProgramAlone(benchmark::State& state) {
    std::string card = scratch() + "/card";
    if (!std::filesystem::exists(card)) run({BIN + "/vcard", "make", card});
    for (auto _ : state)
        run({BIN + "/romlevel"}, {"VORN_CARD=" + card, "VORN_PACE=virtual", "VORN_DRIVE_C=" + scratch()});
}
BENCHMARK(BM_ProgramAlone)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(scratch());
    return 0;
}
