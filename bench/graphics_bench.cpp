// How fast the firmware model draws: a full-screen bitmap copy and a burst of
// lines; and the graphics library's drawing paths beside the same work asked
// of the firmware directly, so the library's own cost shows.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "lcdgfx/lcdgfx.h"
#include "platform/run.h"

#include "platform/boards/board.h"
#include "platform/card/card_firmware.h"
#include "platform/machine/machine.h"

namespace {

// Times drawing on a simulated card along two paths. A firmware case lays out a request block in
// the machine's memory, its first byte choosing the operation, and raises interrupt 10h with the
// block's address. A library case makes its drawing calls inside a program run on the machine.
// Each case builds its own machine and prepares whatever stays fixed between rounds before the
// timed loop starts.
constexpr platform::FarPtr BLOCK{0x9000, 0}, BITS{0x9100, 0};

void call(platform::Machine& m) {
    platform::Regs r;
    r.ax = 0x8100, r.bx = BLOCK.off, r.cx = BLOCK.seg;
    m.software_interrupt(0x10, r);
}

// Offsets count bytes from the start of BLOCK. The cast wraps negative coordinates to two's
// complement, so -300 is stored as 0xFED4.
void put_words(platform::Machine& m, std::initializer_list<std::pair<int, int>> words) {
    for (auto [at, v] : words) m.memory().write16(BLOCK.linear() + uint32_t(at), uint16_t(v));
}

void BitmapCopyWholeScreen(benchmark::State& state) {
    auto m_board = platform::make_machine(platform::Profile::of_model("QB10"));
    platform::Machine& m = *m_board;
    for (uint32_t i = 0; i < 1024; i++) m.memory().write(BITS.linear() + i, uint8_t(i * 37));
    m.memory().write(BLOCK.linear(), 0x0D);
    // The corners are inclusive, so 127 and 63 cover 128 x 64 pixels; at one bit each that is the
    // 1024 bytes filled above.
    put_words(m, {{2, 0}, {4, 0}, {6, 127}, {8, 63}, {10, 16}, {12, BITS.off}, {14, BITS.seg}, {16, 0}, {18, 0}});
    m.memory().write(BLOCK.linear() + 26, 0x06);
    m.memory().write(BLOCK.linear() + 27, 3);
    for (auto _ : state) call(m);
    state.SetItemsProcessed(state.iterations() * 128 * 64);
}
BENCHMARK(BitmapCopyWholeScreen);

void LongLines(benchmark::State& state) {
    auto m_board = platform::make_machine(platform::Profile::of_model("QB10"));
    platform::Machine& m = *m_board;
    m.memory().write(BLOCK.linear(), 0x0C);
    // Both ends lie off the 128 x 64 screen, yet the line crosses its full width: y is about 27 at
    // x = 0 and 47 at x = 127.
    put_words(m, {{2, -300}, {4, -20}, {6, 400}, {8, 90}});
    m.memory().write(BLOCK.linear() + 10, 1);
    m.memory().write(BLOCK.linear() + 13, 0x06);
    for (auto _ : state) call(m);
}
BENCHMARK(LongLines);

// The library runs as a program does: bound to its machine for the run.
std::function<void()> program_body;
int bench_main(const platform::Args&) {
    program_body();
    return 0;
}
// bench_main takes only program arguments, so the body reaches it through program_body. The body
// may capture the caller's locals by reference because it has finished when run_program returns.
void in_program(platform::Machine& m, std::function<void()> body) {
    program_body = std::move(body);
    platform::run_program(m, bench_main, {});
}

std::unique_ptr<platform::Machine> qb20() { return platform::make_machine(platform::Profile::of_model("QB20")); }

// A pattern fill of the whole 320 x 240 screen.
void FwFillScreen(benchmark::State& state) {
    auto m = qb20();
    for (int i = 0; i < 8; i++) m->memory().write(BITS.linear() + uint32_t(i), uint8_t(i % 2 ? 0xAA : 0x55));
    m->memory().write(BLOCK.linear(), 0x20);
    // Field positions depend on the operation: the far pointer to BITS sits at 10 and 12 here, but
    // at 12 and 14 in the bitmap copy.
    put_words(*m, {{2, 0}, {4, 0}, {6, 319}, {8, 239}, {10, BITS.off}, {12, BITS.seg}});
    m->memory().write(BLOCK.linear() + 15, 3);
    for (auto _ : state) call(*m);
}
BENCHMARK(FwFillScreen);

void LibFillScreen(benchmark::State& state) {
    auto m = qb20();
    in_program(*m, [&] {
        GfxInit();
        for (auto _ : state) FillRect(ScreenRect, PatternPtr(2), MODE_NORMAL, PLANES_BOTH);
    });
}
BENCHMARK(LibFillScreen);

// 1000 characters in the 6 x 8 font, 250 to a line.
void FwThousandChars(benchmark::State& state) {
    auto m = qb20();
    m->memory().write(BLOCK.linear(), 0x19);
    m->memory().write(BLOCK.linear() + 9, 3);
    for (auto _ : state)
        for (int i = 0; i < 1000; i++) {
            // The request changes with each character, so these writes are timed too. For i = 251
            // they give x = 6, y = 8 and the letter R.
            put_words(*m, {{2, (i % 250) * 6}, {4, (i / 250) * 8}, {6, 'A' + i % 26}});
            call(*m);
        }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(FwThousandChars);

void LibThousandChars(benchmark::State& state) {
    auto m = qb20();
    std::string line;
    for (int i = 0; i < 250; i++) line += char('A' + i % 26);
    in_program(*m, [&] {
        GfxInit();
        for (auto _ : state)
            for (int16_t row = 0; row < 4; row++) DrawString(0, int16_t(row * 8), CharW(), 0, line, FgMode, PLANES_BOTH);
    });
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(LibThousandChars);

// The whole 320 x 240 screen saved and put back.
void FwSaveRestoreScreen(benchmark::State& state) {
    auto m = qb20();
    constexpr platform::FarPtr SAVE_BLOCK{0x9000, 0x40}, IMAGE{0x7000, 0};
    m->memory().write(BLOCK.linear(), 0x1B);
    put_words(*m, {{2, 0}, {4, 0}, {6, 319}, {8, 239}, {10, IMAGE.off}, {12, IMAGE.seg}});
    // SAVE_BLOCK carries the put-back request, which gives the image buffer but no rectangle; the
    // save has to fill IMAGE first.
    m->memory().write(SAVE_BLOCK.linear(), 0x1C);
    m->memory().write16(SAVE_BLOCK.linear() + 2, IMAGE.off);
    m->memory().write16(SAVE_BLOCK.linear() + 4, IMAGE.seg);
    for (auto _ : state) {
        call(*m);
        platform::Regs r;
        r.ax = 0x8100, r.bx = SAVE_BLOCK.off, r.cx = SAVE_BLOCK.seg;
        m->software_interrupt(0x10, r);
    }
}
BENCHMARK(FwSaveRestoreScreen);

// As a window does it: size, allocate, save, put back, free.
void LibSaveRestoreScreen(benchmark::State& state) {
    auto m = qb20();
    in_program(*m, [&] {
        GfxInit();
        for (auto _ : state) {
            // The size is cut to 16 bits, so it must stay below 65536. Freeing in the same round
            // keeps repeated rounds from using up the heap.
            platform::FarPtr buf = GetMem(uint16_t(ImageSize(ScreenRect)));
            SaveImage(ScreenRect, buf);
            RestoreImage(buf);
            FreeMem(buf);
        }
    });
}
BENCHMARK(LibSaveRestoreScreen);

}  // namespace
