// Pacing: how much wall time a second of virtual time takes on a machine
// held to the wall clock, at the card's speed and at a factor of it.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/boards/board.h"

static void BM_VirtualSecondPaced(benchmark::State& state) {
    double factor = double(state.range(0)) / 100.0;
    double wall = 0;
    for (auto _ : state) {
        auto m = platform::make_machine(platform::Profile::of_model("QB10"));
        m->clock().set_pace(factor);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; i++) m->idle();  // a program waiting for a key: 1 ms a turn
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["wall_s"] = wall;
    state.counters["goal_s"] = 1.0 / factor;
}
// VORN_PACE=real, =4, =0.25.
BENCHMARK(BM_VirtualSecondPaced)->Arg(100)->Arg(400)->Arg(25)->Iterations(1)->Unit(benchmark::kMillisecond);
