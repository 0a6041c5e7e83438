// The workbench's speed and cost, side by side in one run, on meterdemo's bar
// graphs (a QB20, 320 x 240, its meters changing every pass):
//   - latency from an LCD change in the model to the page's WebSocket having the
//     frame, with 1 and with 10 pages open, the LCD changing 30 times a second of
//     wall time (goal: median under 50 ms); the model publishes through its live
//     channel and vcard serve's bench picks it up, as in a real run
//   - the server's CPU time per page against the terminal view's over the same frames
//   - bytes sent per second of virtual time, changed rows only, page and terminal view
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/boards/board.h"
#include "platform/card/card_firmware.h"
#include "platform/host/card_dir.h"
#include "platform/host/live_channel.h"
#include "platform/host/live_view.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/run.h"
#include "workbench/bench.h"
#include "workbench/web_server.h"

int meterdemo_main(const platform::Args&);

namespace {

using namespace platform;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

constexpr uint64_t FRAME_VIRTUAL_NS = 33'333'333, RUN_VIRTUAL_NS = 4'000'000'000;

// meterdemo's LCD every 1/30 s of virtual time, on its first screen of meters.
class Sampler : public TimedDevice {
public:
    explicit Sampler(Machine& m) : m_(m) {}
    std::string name() const override { return "sampler"; }
    void advance(uint64_t now) override {
        wake_ns = now + FRAME_VIRTUAL_NS;
        auto* fw = m_.device<CardFirmware>();
        frames.push_back(LcdFrame::of(fw->lcd(), &fw->console(), now));
    }
    std::vector<LcdFrame> frames;

private:
    Machine& m_;
};

const std::vector<LcdFrame>& meter_frames() {
    static std::vector<LcdFrame> frames = [] {
        auto m = make_machine(Profile::of_model("QB20"));
        m->keyboard().script(parse_key_script("a{enter}{enter}{enter}{enter}{enter}{enter}"), 0);
        auto& s = m->add_device(std::make_unique<Sampler>(*m));
        m->clock().set_budget_ns(RUN_VIRTUAL_NS);
        run_program(*m, meterdemo_main, {});
        return s.frames;
    }();
    return frames;
}

double thread_cpu_s() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The frames played into a card's live channel at 30 a second of wall time, with `pages`
// WebSocket clients on vcard serve's bench: latency (ms) per frame per page, the server's CPU.
void latency(benchmark::State& state) {
    int pages = int(state.range(0));
    const auto& frames = meter_frames();
    char tmpl[] = "/tmp/vorn-wbench-XXXXXX";
    std::string dir = std::string(mkdtemp(tmpl)) + "/card";
    CardDir::make(dir, Profile::of_model("QB20"));
    for (auto _ : state) {
        auto m = make_machine(Profile::of_model("QB20"));
        LivePublisher pub(*m, dir);
        net::io_context io;
        workbench::WebServer web(io, "127.0.0.1", 0, "t");
        workbench::Bench bench(io, web, {{dir}, ".", {}});
        double cpu0 = 0, cpu1 = 0;
        net::post(io, [&] { cpu0 = thread_cpu_s(); });
        std::thread server([&] { io.run(); });

        std::vector<std::chrono::steady_clock::time_point> changed(frames.size());
        std::mutex mu;
        std::vector<double> lat;
        std::atomic<int> ready{0};
        std::atomic<bool> done{false};
        std::vector<std::thread> clients;
        for (int p = 0; p < pages; p++)
            clients.emplace_back([&] {
                net::io_context cio;
                websocket::stream<tcp::socket> ws(cio);
                ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), web.port()));
                std::string origin = "http://127.0.0.1:" + std::to_string(web.port());
                ws.set_option(websocket::stream_base::decorator(
                    [origin](websocket::request_type& r) { r.set(beast::http::field::origin, origin); }));
                ws.handshake("127.0.0.1:" + std::to_string(web.port()), "/t/ws");
                ready++;
                beast::flat_buffer buf;
                while (!done) {
                    beast::error_code ec;
                    ws.read(buf, ec);
                    if (ec) return;
                    auto now = std::chrono::steady_clock::now();
                    auto bytes = beast::buffers_to_string(buf.data());
                    buf.consume(buf.size());
                    if (!ws.got_binary() || bytes.size() < workbench::LCD_HEADER) continue;
                    uint32_t id = uint32_t(uint8_t(bytes[36])) | uint32_t(uint8_t(bytes[37])) << 8 |
                                  uint32_t(uint8_t(bytes[38])) << 16 | uint32_t(uint8_t(bytes[39])) << 24;
                    if (id == 0 || id > frames.size()) continue;
                    std::lock_guard<std::mutex> l(mu);
                    lat.push_back(std::chrono::duration<double, std::milli>(now - changed[id - 1]).count());
                    if (id == frames.size()) return;
                }
            });
        while (ready < pages) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The model: each frame into the LCD at its time, the channel looked at every millisecond.
        auto& lcd = m->device<CardFirmware>()->lcd();
        auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < frames.size(); i++) {
            auto due = start + std::chrono::microseconds(int64_t(i) * 33'333);
            while (std::chrono::steady_clock::now() < due) {
                pub.advance(uint64_t(i) * 1'000'000);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const LcdFrame& f = frames[i];
            for (int y = 0; y < f.height; y++)
                for (int x = 0; x < f.width; x++) lcd.put(x, y, f.pixels[size_t(y) * f.width + size_t(x)]);
            lcd.put(0, 0, uint8_t(i & 1));  // every frame differs, so every one is sent
            changed[i] = std::chrono::steady_clock::now();
            pub.advance(uint64_t(i + 1) * 1'000'000);
        }
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < end) {
            pub.advance(uint64_t(frames.size()) * 1'000'000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        done = true;
        net::post(io, [&] {
            cpu1 = thread_cpu_s();
            io.stop();
        });
        server.join();
        for (auto& c : clients) c.detach();  // each ends on its last frame, or with the server
        pub.close();
        state.counters["median_ms"] = percentile(lat, 0.5);
        state.counters["p99_ms"] = percentile(lat, 0.99);
        state.counters["frames_seen_per_page"] = double(lat.size()) / pages;
        state.counters["server_cpu_pct"] = 100 * (cpu1 - cpu0) / wall;
        state.counters["server_cpu_pct_per_page"] = 100 * (cpu1 - cpu0) / wall / pages;
        state.SetIterationTime(wall);
        if (percentile(lat, 0.5) >= 50) state.SkipWithError("median latency at or over 50 ms");
    }
    std::filesystem::remove_all(std::filesystem::path(dir).parent_path());
}
BENCHMARK(latency)->Arg(1)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Bytes per second of virtual time and CPU of the same frames: the page's messages against
// the terminal view's rows (braille scaled to 80 x 24, and half blocks at full size).
void bytes_and_cpu(benchmark::State& state) {
    const auto& frames = meter_frames();
    double virtual_s = double(frames.back().time_ns - frames.front().time_ns) / 1e9;
    for (auto _ : state) {
        double t0 = thread_cpu_s();
        size_t page = 0;
        for (size_t i = 0; i < frames.size(); i++) page += workbench::lcd_update(0, i ? &frames[i - 1] : nullptr, frames[i]).size();
        double t1 = thread_cpu_s();
        TermRenderer scaled(ViewStyle::BRAILLE, ViewColours::PALETTE256, 3), half(ViewStyle::HALF, ViewColours::PALETTE256);
        size_t term_scaled = 0, term_half = 0;
        for (auto& f : frames) term_scaled += scaled.update(f, true, 1).size();
        double t2 = thread_cpu_s();
        for (auto& f : frames) term_half += half.update(f, true, 1).size();
        double t3 = thread_cpu_s();
        state.counters["page_bytes_per_virtual_s"] = double(page) / virtual_s;
        state.counters["term_scaled_bytes_per_virtual_s"] = double(term_scaled) / virtual_s;
        state.counters["term_half_bytes_per_virtual_s"] = double(term_half) / virtual_s;
        state.counters["page_encode_us_per_frame"] = 1e6 * (t1 - t0) / double(frames.size());
        state.counters["term_scaled_us_per_frame"] = 1e6 * (t2 - t1) / double(frames.size());
        state.counters["term_half_us_per_frame"] = 1e6 * (t3 - t2) / double(frames.size());
    }
}
BENCHMARK(bytes_and_cpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
