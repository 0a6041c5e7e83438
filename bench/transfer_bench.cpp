// pullfile fetching a 1 MB file at 115200 baud from the file server model on
// COM1, whose waits are xferhost's (5 ms before it answers, a packet ends after
// 6 ms of silence). Reported beside each other, in virtual time:
//   payload_Bps  file bytes over the time the transfer took
//   limit_Bps    what the protocol's framing and waits allow: per block the
//                acknowledgement (7 characters, 5 ms after its first), the
//                server's 6 ms gap and 5 ms pause, the block (1031 characters
//                of 10 bits: the model on a PC's line takes the line's 8N1
//                framing), the client's 5000-poll gap
//   overhead_pct how much longer than the limit the transfer took
// The host time per iteration is what the model costs to run it.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/boards/board.h"
#include "platform/lines/echo_file_server.h"
#include "platform/machine/machine.h"
#include "platform/machine/uart8250.h"
#include "platform/machine/dos_services.h"
#include "platform/run.h"

int pullfile_main(const platform::Args&);

namespace {

constexpr size_t FILE_BYTES = 1 << 20;
constexpr uint32_t BAUD = 115200;

std::string make_dir(const char* tag) {
    std::string d = std::string("/tmp/vornbench_") + tag + "_" + std::to_string(getpid());
    mkdir(d.c_str(), 0755);
    return d;
}

void Pullfile1MB(benchmark::State& state) {
    std::string served = make_dir("served"), drive = make_dir("drive");
    {
        std::ofstream f(served + "/BIG.BIN", std::ios::binary);
        for (size_t i = 0; i < FILE_BYTES; i++) f.put(char(i * 7));
    }
    double virtual_s = 0;
    for (auto _ : state) {
        auto m_board = platform::make_machine(platform::Profile::of_model("PC"));
        platform::Machine& m = *m_board;
        m.dos().set_drive('C', platform::Drive{drive, "\\"});
        auto server = std::make_shared<platform::EchoFileServer>(served, BAUD, false);
        server->quiet_ns = 6'000'000;
        server->turnaround_ns = 5'000'000;
        platform::com_uart(m, 1)->connect(server);
        uint64_t t0 = m.clock().now_ns();
        auto r = platform::run_program(m, pullfile_main, {"BIG.BIN", "BIG.BIN", "3F8", "115200"});
        if (r.exit_code != 0) state.SkipWithError("the transfer failed");
        virtual_s = double(m.clock().now_ns() - t0) / 1e9;
    }
    const double blocks = double((FILE_BYTES + 1023) / 1024);
    const double ch10 = 10.0 / BAUD;
    double per_block = 0.005 + 7 * ch10 + 0.006 + 0.005 + 1031 * ch10 + 0.005;
    // request and file information, the last acknowledgement and PK_END, the final PK_END
    double framing = blocks * per_block + 2 * (0.005 + 140 * ch10 + 0.006 + 0.005 + 140 * ch10 + 0.005) + 0.005;
    double payload = double(FILE_BYTES) / virtual_s, limit = double(FILE_BYTES) / framing;
    state.counters["payload_Bps"] = payload;
    state.counters["limit_Bps"] = limit;
    state.counters["overhead_pct"] = (limit / payload - 1) * 100;
    state.counters["virtual_s"] = virtual_s;
}
BENCHMARK(Pullfile1MB)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
