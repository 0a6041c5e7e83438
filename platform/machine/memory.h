// The 1 MB physical address space: conventional memory, the BIOS data area,
// option ROMs and the BIOS ROM at the top. Devices may map regions of it
// (ROMs, the flash chip); everything else is plain RAM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/platform.h"

namespace platform {

struct MemoryRegion {
    uint32_t base = 0;
    uint32_t size = 0;
    std::function<uint8_t(uint32_t addr)> read;
    std::function<void(uint32_t addr, uint8_t v)> write;  // empty: writes are ignored (ROM)
};

class Memory {
public:
    static constexpr uint32_t SIZE = 0x100000;

    Memory();

    uint8_t read(uint32_t addr) const {
        addr &= 0xFFFFF;
        return addr < lowest_mapped_ ? ram_[addr] : read_mapped(addr);
    }
    void write(uint32_t addr, uint8_t v) {
        addr &= 0xFFFFF;
        if (addr < lowest_mapped_) ram_[addr] = v;
        else write_mapped(addr, v);
    }
    uint16_t read16(uint32_t addr) const { return read(addr) | (read((addr + 1) & 0xFFFFF) << 8); }
    void write16(uint32_t addr, uint16_t v) {
        write(addr, v & 0xFF);
        write((addr + 1) & 0xFFFFF, v >> 8);
    }
    uint32_t read32(uint32_t addr) const { return read16(addr) | (uint32_t(read16((addr + 2) & 0xFFFFF)) << 16); }
    void write32(uint32_t addr, uint32_t v) {
        write16(addr, v & 0xFFFF);
        write16((addr + 2) & 0xFFFFF, v >> 16);
    }

    // n bytes from addr on (wrapping at 1 MB), each read as read() would: a run
    // that lies wholly in plain RAM is copied at once.
    void read_block(uint32_t addr, uint8_t* out, size_t n) const {
        addr &= 0xFFFFF;
        if (addr + n > lowest_mapped_) return read_block_mapped(addr, out, n);
        const uint8_t* from = ram_.data() + addr;
        for (size_t i = 0; i < n; i++) out[i] = from[i];
    }
    void write_block(uint32_t addr, const uint8_t* in, size_t n);
    void fill(uint32_t addr, uint8_t v, size_t n);

    // Plain RAM, seen past any mapped region (for the machine's own set-up).
    uint8_t* ram() { return ram_.data(); }

    void map(MemoryRegion r);
    void unmap(uint32_t base);

private:
    const MemoryRegion* region(uint32_t addr) const;
    uint8_t read_mapped(uint32_t addr) const;
    void read_block_mapped(uint32_t addr, uint8_t* out, size_t n) const;
    void write_mapped(uint32_t addr, uint8_t v);
    void update_lowest();
    uint32_t lowest_mapped_ = SIZE;  // everything below is plain RAM
    std::vector<uint8_t> ram_;
    std::vector<MemoryRegion> regions_;
};

// The far heap: paragraph-granular first fit over a range of conventional memory.
class FarHeap {
public:
    void reset(uint16_t first_seg, uint16_t end_seg);
    FarPtr alloc(uint32_t bytes);
    bool free(FarPtr p);
    uint32_t largest_free() const;  // bytes

private:
    std::map<uint16_t, uint32_t> free_;  // segment -> paragraphs
    std::map<uint16_t, uint32_t> used_;
};

}  // namespace platform
