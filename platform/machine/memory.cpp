/*
 * Sends accesses in a 1 MB space to plain RAM or to mapped regions, and hands out paragraph ranges
 * as a far heap. The lowest mapped base divides the space: below it RAM is used directly, from it
 * upward the region list is searched, so mapping and unmapping both recompute it. The heap keeps
 * its books in two maps outside the emulated memory and has nothing to give until it is reset.
 */
#include "platform/machine/memory.h"

#include <algorithm>
#include <cstring>

namespace platform {

Memory::Memory() : ram_(SIZE, 0) {}

const MemoryRegion* Memory::region(uint32_t addr) const {
    // The unsigned subtraction wraps for an address below the base, so one comparison tests both
    // ends; where regions overlap, the one mapped earlier wins.
    for (const auto& r : regions_)
        if (addr - r.base < r.size) return &r;
    return nullptr;
}

uint8_t Memory::read_mapped(uint32_t addr) const {
    if (const auto* r = region(addr)) return r->read(addr);
    return ram_[addr];
}

void Memory::write_mapped(uint32_t addr, uint8_t v) {
    if (const auto* r = region(addr)) {
        // The RAM underneath keeps its old bytes, which show again once the region is unmapped.
        if (r->write) r->write(addr, v);
        return;
    }
    ram_[addr] = v;
}

void Memory::read_block_mapped(uint32_t addr, uint8_t* out, size_t n) const {
    for (size_t i = 0; i < n; i++) out[i] = read(addr + uint32_t(i));
}

void Memory::write_block(uint32_t addr, const uint8_t* in, size_t n) {
    addr &= 0xFFFFF;
    // The limit is at most 1 MB, so a run that would wrap also takes the bytewise path.
    if (addr + n <= lowest_mapped_) {
        if (n) std::memcpy(ram_.data() + addr, in, n);
        return;
    }
    for (size_t i = 0; i < n; i++) write(addr + uint32_t(i), in[i]);
}

void Memory::fill(uint32_t addr, uint8_t v, size_t n) {
    addr &= 0xFFFFF;
    if (addr + n <= lowest_mapped_) {
        if (n) std::memset(ram_.data() + addr, v, n);
        return;
    }
    for (size_t i = 0; i < n; i++) write(addr + uint32_t(i), v);
}

void Memory::map(MemoryRegion r) {
    // A region with the same base is replaced, not stacked.
    unmap(r.base);
    regions_.push_back(std::move(r));
    update_lowest();
}

void Memory::update_lowest() {
    lowest_mapped_ = SIZE;
    for (const auto& r : regions_) lowest_mapped_ = std::min(lowest_mapped_, r.base);
}

void Memory::unmap(uint32_t base) {
    std::erase_if(regions_, [&](const MemoryRegion& r) { return r.base == base; });
    update_lowest();
}

void FarHeap::reset(uint16_t first_seg, uint16_t end_seg) {
    free_.clear();
    used_.clear();
    free_[first_seg] = uint32_t(end_seg - first_seg);
}

FarPtr FarHeap::alloc(uint32_t bytes) {
    // Even an empty request takes a paragraph, so no two live blocks share a segment.
    if (bytes == 0) bytes = 1;
    // Rounds up: 17 bytes take 2 paragraphs.
    uint32_t paras = (bytes + 15) / 16;
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->second < paras) continue;
        uint16_t seg = it->first;
        uint32_t left = it->second - paras;
        free_.erase(it);
        if (left) free_[uint16_t(seg + paras)] = left;
        used_[seg] = paras;
        return {seg, 0};
    }
    return {};
}

bool FarHeap::free(FarPtr p) {
    auto it = used_.find(p.seg);
    // A second free of the same block fails here, its entry being gone.
    if (it == used_.end() || p.off != 0) return false;
    uint16_t seg = it->first;
    uint32_t paras = it->second;
    used_.erase(it);
    auto next = free_.find(uint16_t(seg + paras));
    if (next != free_.end()) {
        paras += next->second;
        free_.erase(next);
    }
    // The freed segment is not a key here, so the entry before this position is the nearest free
    // block below. With 10h paragraphs free at 2000h, freeing 20h at 2010h leaves one block of
    // 30h.
    auto prev = free_.lower_bound(seg);
    if (prev != free_.begin()) {
        --prev;
        if (uint32_t(prev->first) + prev->second == seg) {
            prev->second += paras;
            return true;
        }
    }
    free_[seg] = paras;
    return true;
}

uint32_t FarHeap::largest_free() const {
    uint32_t best = 0;
    for (auto& [seg, paras] : free_) best = std::max(best, paras);
    return best * 16;
}

}  // namespace platform
