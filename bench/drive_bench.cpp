// A 1 MB file written and read back on a 16 MB FAT16 RAMdisk unit, side by side:
//   DriveWriteRead1MB  through drive D: of the DOS model (16 KB writes and
//                      reads, as a program makes them), the file removed after
//   MtoolsCopy1MB      mcopy of the same file into the same unit's partition
//                      (as an image file) and back out again
// The goal: the drive within 2 times mtools' time.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/boards/board.h"
#include "platform/card/ramdisk_rom.h"
#include "platform/fat/fat_volume.h"
#include "platform/machine/dos_services.h"
#include "platform/machine/machine.h"
#include "platform/run.h"

int chipdisk_main(const platform::Args&);

namespace {

constexpr size_t FILE_BYTES = 1 << 20, CHUNK = 16384;

std::vector<uint8_t> file_bytes() {
    std::vector<uint8_t> b(FILE_BYTES);
    for (size_t i = 0; i < b.size(); i++) b[i] = uint8_t(i * 7 + i / 4096);
    return b;
}

// A QB10 whose chips 0 to 3 are one 16 MB unit in DOS format, drive D: after a reset.
std::unique_ptr<platform::Machine> card_with_unit() {
    auto m = platform::make_machine(platform::Profile::of_model("QB10"));
    auto r = platform::run_program(*m, chipdisk_main, {"/c0", "/n4", "/d2", "/f"});
    if (r.exit_code != 0) throw std::runtime_error("chipdisk: " + r.err);
    m->reset();
    if (!m->dos().drives().count('D')) throw std::runtime_error("no drive D:");
    return m;
}

platform::Machine* bench_machine = nullptr;
const std::vector<uint8_t>* bench_file = nullptr;

int write_and_read(const platform::Args&) {
    auto& dos = bench_machine->dos();
    int h = dos.create("D:\\BIG.BIN", false);
    if (h < 0) return 1;
    for (size_t at = 0; at < FILE_BYTES; at += CHUNK)
        if (dos.write(h, bench_file->data() + at, CHUNK) != long(CHUNK)) return 2;
    dos.close(h);
    std::vector<uint8_t> back(CHUNK);
    h = dos.open("D:\\BIG.BIN", 0, false);
    for (size_t at = 0; at < FILE_BYTES; at += CHUNK)
        if (dos.read(h, back.data(), CHUNK) != long(CHUNK) || back[100] != (*bench_file)[at + 100]) return 3;
    dos.close(h);
    return dos.remove("D:\\BIG.BIN") == 0 ? 0 : 4;
}

void DriveWriteRead1MB(benchmark::State& state) {
    auto m = card_with_unit();
    auto bytes = file_bytes();
    bench_machine = m.get();
    bench_file = &bytes;
    for (auto _ : state) {
        auto r = platform::run_program(*m, write_and_read, {});
        if (r.exit_code != 0) {
            state.SkipWithError("the drive failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_BYTES) * 2);
}
BENCHMARK(DriveWriteRead1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void MtoolsCopy1MB(benchmark::State& state) {
    auto m = card_with_unit();
    platform::RamdiskRom* rom = m->device<platform::RamdiskRom>();
    auto img = rom->read_unit(rom->units().back());
    platform::fat::ImageSectors whole(img);
    long start = platform::fat::partition_start(whole);
    std::string dir = "/tmp/vornbench_drive_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    std::string part = dir + "/part.img", in = dir + "/big.bin", out = dir + "/back.bin";
    std::ofstream(part, std::ios::binary).write(reinterpret_cast<const char*>(img.data() + start * 512),
                                                std::streamsize(img.size() - size_t(start) * 512));
    auto bytes = file_bytes();
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::string cmd = "mcopy -o -i " + part + " " + in + " ::BIG.BIN && mcopy -o -i " + part + " ::BIG.BIN " + out +
                      " && mdel -i " + part + " ::BIG.BIN";
    for (auto _ : state) {
        if (system(cmd.c_str()) != 0) {
            state.SkipWithError("mcopy failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_BYTES) * 2);
    for (auto& f : {part, in, out}) unlink(f.c_str());
    rmdir(dir.c_str());
}
BENCHMARK(MtoolsCopy1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
