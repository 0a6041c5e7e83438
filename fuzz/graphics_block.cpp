#include "graphics_block.h"

#include <algorithm>
#include <memory>

#include "platform/boards/board.h"
#include "platform/card/card_firmware.h"
#include "platform/machine/machine.h"

namespace {

constexpr platform::FarPtr BLOCK{0x9000, 0x0000}, DATA{0x9100, 0x0000};

platform::Machine& machine() {
    static std::unique_ptr<platform::Machine> m = [] {
        auto p = platform::Profile::of_model("QB10");
        return platform::make_machine(p);
    }();
    return *m;
}

}  // namespace

int graphics_block_fuzz(const uint8_t* data, size_t size) {
    if (size == 0) return -1;
    auto& m = machine();
    auto& mem = m.memory();
    uint8_t blk[32] = {};
    blk[0] = data[0];
    for (size_t i = 1; i < 31 && i < size; i++) blk[i + 1] = data[i];  // byte 1 is the status
    // Pointers go where the bytes after the block are: a save writes where it is told,
    // and here that is never the interrupt vectors.
    auto ptr = [&](int at) {
        blk[at] = uint8_t(DATA.off), blk[at + 1] = uint8_t(DATA.off >> 8);
        blk[at + 2] = uint8_t(DATA.seg), blk[at + 3] = uint8_t(DATA.seg >> 8);
    };
    if (blk[0] == 0x1B) ptr(10);
    for (size_t i = 0; i < 32; i++) mem.write((BLOCK + uint32_t(i)).linear(), blk[i]);
    size_t extra = size > 32 ? std::min<size_t>(size - 32, 0x8000) : 0;
    for (size_t i = 0; i < extra; i++) mem.write(DATA.linear() + uint32_t(i), data[32 + i]);
    platform::Regs r;
    r.ax = 0x8100, r.bx = BLOCK.off, r.cx = BLOCK.seg;
    m.software_interrupt(0x10, r);
    return mem.read(BLOCK.linear() + 1);
}
