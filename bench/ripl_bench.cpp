// Serving a 64 KB image to the RIPL client model, in virtual time.
//
// Every image byte goes out and comes back before the next one, so the line
// allows at most rate / 20 bytes a second (two 10-bit characters a byte).
// Reported: the payload rate of the image phase against that limit, and how
// much faster than real time the whole exchange ran.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/boards/board.h"
#include "platform/machine/machine.h"
#include "platform/lines/ripl_client.h"
#include "platform/machine/uart8250.h"
#include "platform/run.h"
#include "ripl/ripl.h"

using namespace platform;

namespace {

constexpr uint16_t COM1 = 0x3F8;
constexpr uint32_t IMAGE = 65536;

std::function<int()> body;
int body_main(const Args&) { return body(); }

void BM_Serve64K(benchmark::State& state) {
    uint8_t code = uint8_t(state.range(0));
    double image_s = 0, virtual_s = 0, wall_s = 0;
    for (auto _ : state) {
        auto m_board = make_machine(Profile::of_model("PC"));
        Machine& m = *m_board;
        auto client = std::make_shared<RiplClient>();
        com_uart(m, 1)->connect(client);
        uint64_t data_start = 0, data_end = 0;
        body = [&] {
            FarPtr image = farmalloc(IMAGE);
            for (uint32_t i = 0; i < IMAGE; i++) m.memory().write(image.linear() + i, uint8_t(i * 7 + 3));
            set_baud(COM1, 0);
            while (search_client(COM1, RIPL_POINT_BOOT) != LINK_OK) {
            }
            char id[257];
            if (rcvsysid(COM1, id, 256) != LINK_OK) return 1;
            ripl_header h;
            h.byte_count = IMAGE;
            h.baud_code = code;
            if (xmitriplheader(COM1, h) != LINK_OK) return 1;
            set_baud(COM1, code);
            wait_ticks(3);
            data_start = m.clock().now_ns();
            int r = xmitripldata(COM1, image, IMAGE, uint16_t(baud_rate(code) / 100));
            data_end = m.clock().now_ns();
            return r;
        };
        uint64_t v0 = m.clock().now_ns();
        auto w0 = std::chrono::steady_clock::now();
        RunResult r = run_program(m, body_main, {});
        auto w1 = std::chrono::steady_clock::now();
        if (r.exit_code != 0 || client->image.size() != IMAGE) {
            state.SkipWithError("the exchange failed");
            return;
        }
        image_s += double(data_end - data_start) / 1e9;
        virtual_s += double(m.clock().now_ns() - v0) / 1e9;
        wall_s += std::chrono::duration<double>(w1 - w0).count();
    }
    double n = double(state.iterations());
    double limit = double(baud_rate(code)) / 20.0;
    double payload = IMAGE * n / image_s;
    state.counters["payload_Bps"] = payload;
    state.counters["limit_Bps"] = limit;
    state.counters["pct_of_limit"] = 100.0 * payload / limit;
    state.counters["x_real_time"] = virtual_s / wall_s;
}

BENCHMARK(BM_Serve64K)->Arg(7)->Arg(11)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
