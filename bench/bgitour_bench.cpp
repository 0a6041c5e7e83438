// The whole bgitour on a QB20 card, its keys pressed as a watcher would: a
// key soon after each pause shows. "x_real_time" is the virtual time the
// card spent (what a person would have watched) over the host time taken; it
// must stay above 50.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "bgi/graph.h"
#include "platform/boards/board.h"
#include <filesystem>

#include "platform/machine/dos_services.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/run.h"

int bgitour_main(const platform::Args&);

namespace {

// A key 200 ms of virtual time after the tour's status line asks for one, and
// otherwise (the text-mode pause) after two seconds without a key.
class Watcher : public platform::KeySource {
public:
    std::optional<platform::KeyEvent> poll() override {
        ms_++;
        const auto& log = TextLog();
        bool asks = !log.empty() && log.size() != seen_ &&
                    (log.back() == "Esc aborts or press a key..." || log.back() == "Press any key to quit...");
        if (asks && ++asked_ms_ < 200) return std::nullopt;
        if (!asks && ms_ - last_ < 2000) return std::nullopt;
        seen_ = log.size();
        asked_ms_ = 0;
        last_ = ms_;
        keys++;
        return platform::key_for_char(' ');
    }
    int keys = 0;

private:
    size_t seen_ = 0;
    int asked_ms_ = 0;
    long ms_ = 0, last_ = 0;
};

void WholeTourOnQb20(benchmark::State& state) {
    std::string drive = std::string(BENCH_TMP) + "/bgitour_bench.drive";
    std::filesystem::create_directories(drive);
    std::ofstream(drive + "/VORNLCD.BGI", std::ios::binary) << DriverFileImage();
    double virtual_s = 0, host_s = 0;
    for (auto _ : state) {
        auto m = platform::make_machine(platform::Profile::of_model("QB20"));
        m->dos().set_drive('C', platform::Drive{drive, "\\"});
        auto keys = std::make_shared<Watcher>();
        m->keyboard().set_source(keys);
        uint64_t v0 = m->clock().now_ns();
        auto t0 = std::chrono::steady_clock::now();
        auto r = platform::run_program(*m, bgitour_main, {});
        host_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        virtual_s += double(m->clock().now_ns() - v0) / 1e9;
        if (r.exit_code != 0 || keys->keys != 28) state.SkipWithError("the tour did not run to its end");
    }
    state.counters["virtual_s"] = virtual_s / double(state.iterations());
    state.counters["x_real_time"] = host_s > 0 ? virtual_s / host_s : 0;
}
BENCHMARK(WholeTourOnQb20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
