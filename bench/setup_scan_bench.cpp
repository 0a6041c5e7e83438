// How fast the set-up scanner reads, per megabyte of input, on files it reads
// to the end (set-up lines, comments, runs of NUL bytes and of letters cut into
// lines of 98, random bytes in short lines) and on one that ends at the token
// buffer (a run of NUL bytes without a line end): time grows with the size alone.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/machine/dos_services.h"
#include "platform/machine/machine.h"
#include "platform/run.h"
#include "setup/setup_scanner.h"

namespace {

int scan_main(const platform::Args& args) {
    int h = dos::open(args.at(0), dos::OpenMode::Read, true);
    setup::Scanner s(h);
    uint32_t v;
    while (s.next(&v) != 0) {
    }
    dos::close(h);
    return 0;
}

std::string lines_of(const std::string& line, size_t mb) {
    std::string s;
    while (s.size() < (mb << 20)) s += line + "\n";
    return s;
}

std::string random_lines(size_t mb) {
    std::string s;
    uint32_t x = 7;
    while (s.size() < (mb << 20)) {
        x = x * 1103515245 + 12345;
        char c = char(x >> 24);
        s += c == '\x1A' ? ' ' : c;
        if (s.size() % 64 == 0) s += '\n';
    }
    return s;
}

void scan(benchmark::State& state, const std::string& text) {
    char tmpl[] = "/tmp/vornscan.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    if (FILE* f = fopen((dir + "/s.txt").c_str(), "wb")) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    platform::Machine m(platform::Profile::of_model("QB10"));
    m.trace().enable(false);
    m.dos().set_drive('C', platform::Drive{dir, "\\"});
    for (auto _ : state) platform::run_program(m, scan_main, {"s.txt"});
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    unlink((dir + "/s.txt").c_str());
    rmdir(dir.c_str());
}

void SetupLines(benchmark::State& st) {
    scan(st, lines_of("lcd_display_contrast: 200 ; contrast\nbacklight_timeout: 0x0A\nmessage: Hello", size_t(st.range(0))));
}
void Comments(benchmark::State& st) { scan(st, lines_of(";" + std::string(97, 'c'), size_t(st.range(0)))); }
void NulLines(benchmark::State& st) { scan(st, lines_of(std::string(98, '\0'), size_t(st.range(0)))); }
void LetterLines(benchmark::State& st) { scan(st, lines_of(std::string(98, 'q'), size_t(st.range(0)))); }
void RandomLines(benchmark::State& st) { scan(st, random_lines(size_t(st.range(0)))); }
void NulRunToTheBufferEnd(benchmark::State& st) { scan(st, std::string(size_t(st.range(0)) << 20, '\0')); }

BENCHMARK(SetupLines)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(Comments)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(NulLines)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(LetterLines)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(RandomLines)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(NulRunToTheBufferEnd)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
