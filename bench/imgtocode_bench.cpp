// imgtocode on a large picture (128 bytes per line, 4000 rows) in each output
// kind, beside `xxd -i` on the same bytes: both as processes on host files.
// The in-process cases time the reader and the writer alone.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "code_writer.h"
#include "pcx/pcx.h"

// Generates one picture, stores it as a PCX file and as raw bytes in a scratch folder, and feeds
// it to every case. The process cases time a child from start to exit; the in-process case decodes
// the PCX from memory and discards the text. All of them report throughput in decoded bytes, so
// their rates compare directly. Because picture() also changes the current folder, it must run
// before any relative file name is used.
extern char** environ;

namespace {

constexpr int BPL = 128, ROWS = 4000;

struct Picture {
    std::string dir;
    std::string pcx;             // the file's bytes
    std::vector<uint8_t> bytes;  // the decoded bytes
};

void put16(std::string& s, size_t at, int v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char((v >> 8) & 0xFF);
}

// Made once: BIG.PCX and BIG.RAW (its decoded bytes) in a folder that becomes the current one.
const Picture& picture() {
    static Picture p = [] {
        Picture q;
        char tmpl[] = "/tmp/vornbench.XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        q.dir = tmpl;
        std::string h(128, '\0');
        h[0] = 0x0A, h[1] = 5, h[2] = 1, h[3] = 1;
        // The header stores the last column and row, not the counts: 1023 and 3999, with the first
        // ones left at zero.
        put16(h, 8, BPL * 8 - 1);
        put16(h, 10, ROWS - 1);
        h[65] = 1;
        put16(h, 66, BPL);
        q.pcx = h;
        uint32_t x = 1;
        for (int i = 0; i < BPL * ROWS; i++) {
            // The fixed seed gives the same picture on every run. About a third of the bytes
            // become zero, so the data mixes runs with literals.
            x = x * 1103515245u + 12345u;
            uint8_t b = (x >> 20) % 3 == 0 ? 0x00 : uint8_t(x >> 12);
            q.bytes.push_back(b);
        }
        for (size_t i = 0; i < q.bytes.size();) {  // runs of equal bytes
            size_t j = i;
            while (j < q.bytes.size() && q.bytes[j] == q.bytes[i] && j - i < 63 && (j + 1) % BPL != 0) j++;
            if (j == i) j++;
            // A lone byte with both top bits set would read as a count, so it gets a count of one:
            // 0xC5 becomes C1 C5, while 0x41 stays as it is and three zeros become C3 00.
            if (j - i > 1 || (q.bytes[i] & 0xC0) == 0xC0) q.pcx += char(0xC0 | (j - i));
            q.pcx += char(q.bytes[i]);
            i = j;
        }
        std::ofstream(q.dir + "/BIG.PCX", std::ios::binary) << q.pcx;
        std::ofstream(q.dir + "/BIG.RAW", std::ios::binary)
            .write(reinterpret_cast<const char*>(q.bytes.data()), std::streamsize(q.bytes.size()));
        if (chdir(q.dir.c_str()) != 0) throw std::runtime_error("chdir failed");
        return q;
    }();
    return p;
}

// Runs a program with its output to a file; its exit code.
int spawn(const std::vector<std::string>& args, const char* out) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void imgtocode_process(benchmark::State& state, const char* kind, const char* output) {
    const Picture& p = picture();
    // This path must be absolute, since picture() has already moved to the scratch folder.
    std::string exe = std::string(KIT_BIN_DIR) + "/imgtocode";
    for (auto _ : state) {
        state.PauseTiming();
        // Each round creates its output file anew, with the removal kept out of the time. On the
        // first round there may be nothing to remove, so the result is ignored.
        unlink(output);
        state.ResumeTiming();
        if (spawn({exe, "BIG", kind}, "/dev/null") != 0) {
            state.SkipWithError("imgtocode failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bytes.size()));
}

void BM_imgtocode_pascal(benchmark::State& s) { imgtocode_process(s, "p", "BIG.pas"); }
void BM_imgtocode_c(benchmark::State& s) { imgtocode_process(s, "c", "BIG.h"); }
void BM_imgtocode_asm(benchmark::State& s) { imgtocode_process(s, "asm", "BIG.inc"); }

void BM_xxd_i(benchmark::State& state) {
    const Picture& p = picture();
    for (auto _ : state) {
        if (spawn({"xxd", "-i", "BIG.RAW"}, "BIG.xxd.h") != 0) {
            state.SkipWithError("xxd failed (is xxd installed?)");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bytes.size()));
}

// In-process: decoding and writing the text only.
void BM_decode_and_write(benchmark::State& state) {
    const Picture& p = picture();
    code_kind kind = code_kind(state.range(0));
    for (auto _ : state) {
        size_t at = 0;
        code_writer w(kind, {"BIG.PCX", "BIG", BPL * 8, ROWS, BPL, false});
        w.head();
        pcx_client c;
        c.line = [&](const pcx_header& h, const uint8_t* line, uint16_t row) {
            w.scan_line(line, row + 1 == h.height);
            // Dropping the text now and then keeps the buffer small and stands in for writing it
            // out.
            if (w.text().size() > 16384) w.text().clear();
        };
        pcx_decode(
            [&](uint8_t* buf, uint32_t n) {
                // Hands over at most what is left, so the last read may be short and any further
                // one returns 0.
                size_t k = std::min<size_t>(n, p.pcx.size() - at);
                std::copy_n(p.pcx.data() + at, k, buf);
                at += k;
                return long(k);
            },
            c);
        w.tail();
        benchmark::DoNotOptimize(w.text());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bytes.size()));
}

}  // namespace

// The work happens in a child process, whose CPU time is not counted as this one's, so these cases
// go by wall time.
BENCHMARK(BM_imgtocode_pascal)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_imgtocode_c)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_imgtocode_asm)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_xxd_i)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decode_and_write)->Arg(int(code_kind::PASCAL))->Arg(int(code_kind::C))->Arg(int(code_kind::ASM))->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If a filter ran no case that needs the picture, this call creates it just to be removed.
    // Missing outputs are ignored below, but an unexpected leftover file makes rmdir fail and the
    // exit code 1.
    const std::string dir = picture().dir;
    for (const char* f : {"BIG.PCX", "BIG.RAW", "BIG.pas", "BIG.h", "BIG.inc", "BIG.xxd.h"}) unlink((dir + "/" + f).c_str());
    return rmdir(dir.c_str()) == 0 ? 0 : 1;
}
