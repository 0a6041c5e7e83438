// tinyterm in interactive mode showing a 1 MB stream that arrives at 115200
// baud, 8N1, back to back, from a peer on COM1. Reported in virtual time:
//   shown_Bps   bytes on the screen over the time from the first byte's
//               arrival to the last one's showing
//   limit_Bps   what the line carries: 115200 / 10
//   dropped     bytes that did not reach the screen (the ring or the UART lost them)
// and in host time: wall_Bps, stream bytes over the run's wall-clock time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/boards/board.h"
#include "platform/lines/line_end.h"
#include "platform/machine/machine.h"
#include "platform/machine/uart8250.h"
#include "platform/machine/keyboard.h"
#include "platform/run.h"

int tinyterm_main(const platform::Args&);

namespace {

constexpr size_t STREAM_BYTES = 1 << 20;
constexpr uint32_t BAUD = 115200;
// What the screen gets before the stream.
const std::string BANNER = "\r\nTinyTerm Communication program\r\nType F9 to exit, F10 to send CR then exit\r\n\r\n";

class Stream : public platform::LineEnd {
public:
    Stream(uint64_t start_ns) {
        for (size_t i = 0; i < STREAM_BYTES; i++) q_.send({uint8_t(' ' + i % 90), 0}, start_ns, BAUD);
    }
    std::string name() const override { return "stream"; }
    void transmit(uint8_t, uint64_t) override {}
    std::optional<platform::SerialByte> receive(uint64_t now_ns) override { return q_.take(now_ns); }
    uint64_t next_event_ns() const override { return q_.next_arrival(); }
    uint64_t last_arrival() const { return q_.last_arrival(); }

private:
    platform::ArrivalQueue q_;
};

struct Counter : platform::VideoSink {
    explicit Counter(platform::Machine& m) : m(m) {}
    void text(platform::Stream, std::string_view b) override {
        bytes += b.size();
        last_ns = m.clock().now_ns();
    }
    platform::Machine& m;
    size_t bytes = 0;
    uint64_t last_ns = 0;
};

void Tinyterm1MB(benchmark::State& state) {
    double shown_bps = 0, wall_bps = 0;
    size_t dropped = 0;
    for (auto _ : state) {
        auto board = platform::make_machine(platform::Profile::of_model("PC"));
        platform::Machine& m = *board;
        uint64_t start = m.clock().now_ns() + 100'000'000;  // set-up is long over by then
        auto stream = std::make_shared<Stream>(start);
        platform::com_uart(m, 1)->connect(stream);
        auto counter = std::make_shared<Counter>(m);
        m.video().set_sink(counter);
        double stream_ms = double(stream->last_arrival() - m.clock().now_ns()) / 1e6;
        m.keyboard().script(platform::parse_key_script("{wait:" + std::to_string(int(stream_ms) + 500) + "}{f9}"),
                            m.clock().now_ns());
        auto wall0 = std::chrono::steady_clock::now();
        auto r = platform::run_program(m, tinyterm_main, {"COM1", "115200"});
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        if (r.exit_code != 0) state.SkipWithError("tinyterm failed");
        size_t shown = counter->bytes - BANNER.size();
        shown_bps = double(shown) / (double(counter->last_ns - start) / 1e9);
        wall_bps = double(STREAM_BYTES) / wall;
        dropped = STREAM_BYTES - shown;
    }
    state.counters["shown_Bps"] = shown_bps;
    state.counters["limit_Bps"] = BAUD / 10.0;
    state.counters["dropped"] = double(dropped);
    state.counters["wall_Bps"] = wall_bps;
}
BENCHMARK(Tinyterm1MB)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
