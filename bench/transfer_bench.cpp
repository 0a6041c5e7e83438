// The transfer clients fetching a 1 MB file from the file server model, in
// virtual time:
//   Pullfile1MB  pullfile on COM1 at 115200 baud, the model set to xferhost's
//                waits (5 ms before it answers, a packet ends after 6 ms of
//                silence), on the plain link
//   Pullcard1MB  pullcard on a QB20's serial unit at 115200 baud, on the
//                echoed link (every byte answered with 0x55)
// Reported:
//   payload_Bps  file bytes over the time the transfer took
//   limit_Bps    (pullfile) what the protocol's framing and waits allow: per
//                block the acknowledgement (7 characters, 5 ms after its
//                first), the server's 6 ms gap and 5 ms pause, the block (1031
//                characters of 10 bits: the model on a PC's line takes the
//                line's 8N1 framing), the client's 5000-poll gap
//   overhead_pct how much longer than the limit the transfer took
//   x_real_time  virtual time over the host time the run took: what a poll
//                of a status register costs the model
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/boards/board.h"
#include "platform/card/v40_scu.h"
#include "platform/lines/echo_file_server.h"
#include "platform/machine/dos_services.h"
#include "platform/machine/machine.h"
#include "platform/machine/uart8250.h"
#include "platform/run.h"

int pullfile_main(const platform::Args&);
int pullcard_main(const platform::Args&);

namespace {

constexpr size_t FILE_BYTES = 1 << 20;
constexpr uint32_t BAUD = 115200;

std::string make_dir(const char* tag) {
    std::string d = std::string("/tmp/vornbench_") + tag + "_" + std::to_string(getpid());
    mkdir(d.c_str(), 0755);
    return d;
}

const std::string& served_folder() {
    static std::string served = [] {
        std::string d = make_dir("served");
        std::ofstream f(d + "/BIG.BIN", std::ios::binary);
        for (size_t i = 0; i < FILE_BYTES; i++) f.put(char(i * 7));
        return d;
    }();
    return served;
}

struct Timing {
    double virtual_s = 0, wall_s = 0;
};

// Runs `main` on `m` and times it in both clocks.
Timing timed_run(benchmark::State& state, platform::Machine& m, platform::ProgramMain main, const platform::Args& args) {
    uint64_t t0 = m.clock().now_ns();
    auto w0 = std::chrono::steady_clock::now();
    auto r = platform::run_program(m, main, args);
    auto w1 = std::chrono::steady_clock::now();
    if (r.exit_code != 0) state.SkipWithError("the transfer failed");
    return {double(m.clock().now_ns() - t0) / 1e9, std::chrono::duration<double>(w1 - w0).count()};
}

void report(benchmark::State& state, const Timing& t) {
    state.counters["payload_Bps"] = double(FILE_BYTES) / t.virtual_s;
    state.counters["virtual_s"] = t.virtual_s;
    state.counters["x_real_time"] = t.virtual_s / t.wall_s;
}

void Pullfile1MB(benchmark::State& state) {
    std::string drive = make_dir("drive");
    Timing t;
    for (auto _ : state) {
        auto m = platform::make_machine(platform::Profile::of_model("PC"));
        m->dos().set_drive('C', platform::Drive{drive, "\\"});
        auto server = std::make_shared<platform::EchoFileServer>(served_folder(), BAUD, false);
        server->quiet_ns = 6'000'000;
        server->turnaround_ns = 5'000'000;
        platform::com_uart(*m, 1)->connect(server);
        t = timed_run(state, *m, pullfile_main, {"BIG.BIN", "BIG.BIN", "3F8", "115200"});
    }
    const double blocks = double((FILE_BYTES + 1023) / 1024);
    const double ch10 = 10.0 / BAUD;
    double per_block = 0.005 + 7 * ch10 + 0.006 + 0.005 + 1031 * ch10 + 0.005;
    // request and file information, the last acknowledgement and PK_END, the final PK_END
    double framing = blocks * per_block + 2 * (0.005 + 140 * ch10 + 0.006 + 0.005 + 140 * ch10 + 0.005) + 0.005;
    double limit = double(FILE_BYTES) / framing;
    report(state, t);
    state.counters["limit_Bps"] = limit;
    state.counters["overhead_pct"] = (limit / (double(FILE_BYTES) / t.virtual_s) - 1) * 100;
}
BENCHMARK(Pullfile1MB)->Unit(benchmark::kSecond)->Iterations(1);

void Pullcard1MB(benchmark::State& state) {
    std::string drive = make_dir("carddrive");
    Timing t;
    for (auto _ : state) {
        auto m = platform::make_machine(platform::Profile::of_model("QB20"));
        m->dos().set_drive('C', platform::Drive{drive, "\\"});
        m->device<platform::V40Scu>()->connect(std::make_shared<platform::EchoFileServer>(served_folder(), BAUD));
        t = timed_run(state, *m, pullcard_main, {"BIG.BIN", "BIG.BIN", "115200"});
    }
    report(state, t);
}
BENCHMARK(Pullcard1MB)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
