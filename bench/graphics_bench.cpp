// How fast the firmware model draws: a full-screen bitmap copy and a burst of lines.
#include <benchmark/benchmark.h>

#include "platform/boards/board.h"
#include "platform/card/card_firmware.h"
#include "platform/machine/machine.h"

namespace {

constexpr platform::FarPtr BLOCK{0x9000, 0}, BITS{0x9100, 0};

void call(platform::Machine& m) {
    platform::Regs r;
    r.ax = 0x8100, r.bx = BLOCK.off, r.cx = BLOCK.seg;
    m.software_interrupt(0x10, r);
}

void put_words(platform::Machine& m, std::initializer_list<std::pair<int, int>> words) {
    for (auto [at, v] : words) m.memory().write16(BLOCK.linear() + uint32_t(at), uint16_t(v));
}

void BitmapCopyWholeScreen(benchmark::State& state) {
    auto m_board = platform::make_machine(platform::Profile::of_model("QB10"));
    platform::Machine& m = *m_board;
    for (uint32_t i = 0; i < 1024; i++) m.memory().write(BITS.linear() + i, uint8_t(i * 37));
    m.memory().write(BLOCK.linear(), 0x0D);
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
    put_words(m, {{2, -300}, {4, -20}, {6, 400}, {8, 90}});
    m.memory().write(BLOCK.linear() + 10, 1);
    m.memory().write(BLOCK.linear() + 13, 0x06);
    for (auto _ : state) call(m);
}
BENCHMARK(LongLines);

}  // namespace
