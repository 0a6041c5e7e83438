// How much faster than real time meterdemo and adbars run their passes on the
// virtual card: each program is run into its loop of passes and left there for
// two seconds of virtual time, with the host time it took measured beside.
// The goal is 50 times real time; a run below it is reported as an error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/boards/board.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/run.h"

int meterdemo_main(const platform::Args&);
int adbars_main(const platform::Args&);

namespace {

constexpr double GOAL = 50;
constexpr uint64_t LOOP_NS = 2'000'000'000;

void passes(benchmark::State& state, platform::ProgramMain main, const char* model, const char* adc,
            const std::string& keys) {
    double virtual_s = 0, host_s = 0, passes = 0;
    for (auto _ : state) {
        auto profile = platform::Profile::of_model(model);
        if (adc) profile.set("adc", adc);
        auto m = platform::make_machine(profile);
        // every pass asks the keyboard once (int 16h, AH = 01h)
        uint64_t asked = 0;
        platform::FarPtr orig = m->vector(0x16), hook{0x0802, 0};
        platform::Machine* mp = m.get();
        m->define_code(hook, [&asked, mp, orig](platform::Regs& r) {
            asked += r.ah() == 0x01;
            mp->call_code(orig, r);
        });
        m->set_vector(0x16, hook);
        m->keyboard().script(platform::parse_key_script(keys), m->clock().now_ns());
        uint64_t start_ns = m->clock().now_ns();
        m->clock().set_budget_ns(start_ns + LOOP_NS);
        auto t0 = std::chrono::steady_clock::now();
        platform::run_program(*m, main, {});
        host_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        virtual_s += double(m->clock().now_ns() - start_ns) / 1e9;
        passes += double(asked);
    }
    double speed = virtual_s / host_s;
    state.counters["x_real_time"] = speed;
    state.counters["passes_per_virtual_s"] = passes / virtual_s;
    if (speed < GOAL) state.SkipWithError(("only " + std::to_string(speed) + " times real time").c_str());
}

void MeterdemoBarPasses(benchmark::State& state) {
    // the text windows' keys, then the first screen (12 upward bar graphs) until the budget
    passes(state, meterdemo_main, "QB20", nullptr, "a{enter}{enter}{enter}{enter}{enter}{enter}");
}
BENCHMARK(MeterdemoBarPasses)->Unit(benchmark::kMillisecond);

void MeterdemoEdgePasses(benchmark::State& state) {
    // the fourth screen: 12 upward edge meters
    passes(state, meterdemo_main, "QB20", nullptr,
           "a{enter}{enter}{enter}{enter}{enter}{enter}{wait:10}x{wait:10}x{wait:10}x");
}
BENCHMARK(MeterdemoEdgePasses)->Unit(benchmark::kMillisecond);

void AdbarsPasses(benchmark::State& state) {
    passes(state, adbars_main, "QB20", "0,8000,16000,24000,32000,40000,50000,65535,30000", "");
}
BENCHMARK(AdbarsPasses)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
