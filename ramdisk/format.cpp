#include "ramdisk/format.h"

#include <cstring>

#include "platform/dos.h"
#include "ramdisk/rom.h"

extern const unsigned char partition_loader_image[];
extern const unsigned char boot_loader_image[];

using platform::FarPtr;
using platform::StackBlock;

namespace {


void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

uint8_t dos_cluster(uint32_t total) {
    if (total < 0x7F80) return 8;
    if (total < 0x3FFC0) return 4;
    if (total < 0x7FF80) return 8;
    if (total < 0xFFF00) return 16;
    return 32;
}

uint8_t optimized_cluster(uint32_t total) {
    if (total <= 256) return 1;
    if (total <= 512) return 2;
    if (total <= 2048) return 4;
    for (uint32_t c = 4; c <= 128; c *= 2)
        if (total / c < 65536) return uint8_t(c);
    return 128;
}

}  // namespace

unit_geometry make_geometry(uint8_t sectors_per_track, uint16_t heads, uint16_t cylinders, uint16_t bytes_per_sector,
                            format_kind kind) {
    unit_geometry g;
    g.bytes_per_sector = bytes_per_sector;
    g.sectors_per_track = sectors_per_track;
    g.heads = heads;
    g.cylinders = cylinders;
    uint64_t raw = uint64_t(cylinders) * heads * sectors_per_track;
    g.beyond_32_bits = raw > UINT32_MAX;
    g.raw_sectors = g.beyond_32_bits ? UINT32_MAX : uint32_t(raw);
    g.partition_sectors = g.raw_sectors > sectors_per_track ? g.raw_sectors - sectors_per_track : 0;
    uint32_t total = g.partition_sectors;
    if (kind == format_kind::dos_compatible) {
        g.sectors_per_cluster = dos_cluster(total);
        g.root_entries = 512;
    } else {
        g.sectors_per_cluster = optimized_cluster(total);
        g.root_entries = total < 8192 ? 128 : 256;
    }
    return g;
}

// The FAT type follows the estimate, except where DOS, counting the clusters
// that are really there (the FATs come off the data area), would read the
// FAT16 tables as FAT12: those units get FAT12 tables of the same size. A FAT
// too small for the clusters and its two reserved entries grows until they
// fit (the sizes from the estimate leave out the reserved entries). All of it
// in 32 bits: a unit past what FAT16 holds is left for check_fit to refuse.
fat_layout plan_fats(const unit_geometry& g) {
    fat_layout f;
    uint32_t bps = g.bytes_per_sector, total = g.partition_sectors;
    f.root_sectors = uint16_t((uint32_t(g.root_entries) * 32 + bps - 1) / bps);
    if (g.beyond_32_bits || total <= f.root_sectors + 1u || g.sectors_per_cluster == 0) return f;
    f.estimate = (total - f.root_sectors - 1) / g.sectors_per_cluster;
    f.fat16 = f.estimate > 4080;
    uint64_t n = f.estimate;
    f.fat_sectors = uint32_t(f.fat16 ? (2 * n + bps - 1) / bps : (3 * n / 2 + bps - 1) / bps);
    auto count = [&] {
        uint64_t used = 1 + 2ull * f.fat_sectors + f.root_sectors;
        f.clusters = total > used ? uint32_t((total - used) / g.sectors_per_cluster) : 0;
        if (f.fat16 && f.clusters <= FAT12_MAX_CLUSTERS) f.fat16 = false;
    };
    count();
    auto entries = [&] { return f.fat16 ? uint64_t(f.fat_sectors) * bps / 2 : uint64_t(f.fat_sectors) * bps * 2 / 3; };
    while (f.clusters > 0 && entries() < uint64_t(f.clusters) + 2) {
        f.fat_sectors++;
        count();
    }
    return f;
}

unit_fit check_fit(const unit_geometry& g, const fat_layout& f) {
    if (g.heads > 256) return unit_fit::too_many_heads;
    if (g.sectors_per_track > 63) return unit_fit::too_many_sectors_per_track;
    if (g.beyond_32_bits || (f.fat16 && f.clusters > FAT16_MAX_CLUSTERS) || f.fat_sectors > 0xFFFF)
        return unit_fit::too_large;
    if (f.clusters == 0) return unit_fit::too_small;
    return unit_fit::fits;
}

void build_partition_sector(uint8_t* s, const unit_geometry& g, const fat_layout& f) {
    memcpy(s, partition_loader_image, SECTOR);
    uint8_t* e = s + 0x1BE;
    memset(e, 0, 64);
    bool one_head = g.heads == 1;
    e[0] = 0x80;
    e[1] = uint8_t(1 % g.heads);
    e[2] = 1;
    e[3] = one_head ? 1 : 0;
    e[4] = f.fat16 ? 4 : 1;
    e[5] = uint8_t(g.heads - 1);
    e[6] = uint8_t(g.sectors_per_track | (((g.cylinders - 1) >> 2) & 0xC0));
    e[7] = uint8_t((g.cylinders - 1) & 0xFF);
    put32(e + 8, g.sectors_per_track);
    put32(e + 12, g.partition_sectors);
}

void build_boot_sector(uint8_t* s, const unit_geometry& g, const fat_layout& f, uint32_t volume_serial) {
    memcpy(s, boot_loader_image, SECTOR);
    memcpy(s + 0x03, "FOOBAR! ", 8);
    put16(s + 0x0B, g.bytes_per_sector);
    s[0x0D] = g.sectors_per_cluster;
    put16(s + 0x0E, 1);
    s[0x10] = 2;
    put16(s + 0x11, g.root_entries);
    put16(s + 0x13, g.partition_sectors < 65536 ? uint16_t(g.partition_sectors) : 0);
    s[0x15] = 0xF8;
    put16(s + 0x16, uint16_t(f.fat_sectors));
    put16(s + 0x18, g.sectors_per_track);
    put16(s + 0x1A, g.heads);
    put32(s + 0x1C, g.sectors_per_track);
    put32(s + 0x20, g.partition_sectors >= 65536 ? g.partition_sectors : 0);
    s[0x24] = 0x80;
    s[0x25] = 0;
    s[0x26] = 0x29;
    put32(s + 0x27, volume_serial);
    memcpy(s + 0x2B, "NO NAME    ", 11);
    memcpy(s + 0x36, f.fat16 ? "FAT16   " : "FAT12   ", 8);
}

namespace {

void check_geometry_status(uint16_t status, uint16_t function) {
    if (status == 0) return;
    if (status == 1) {
        rom_unsupported(function);
        dos::exit(ramdisk_exit::FAILED);
    }
    rom_untrapped(status, function);
}

unit_geometry read_geometry(format_kind kind) {
    rom_block info(11, rom_fn::UNIT_INFO);
    info.set(4, NEW_UNIT_SELECTOR);
    rom_call(info.ptr());
    check_geometry_status(info.status(), rom_fn::UNIT_INFO);
    uint16_t bps = info.getw(5);
    rom_block geo(14, rom_fn::GEOMETRY);
    geo.setw(4, info.getw(7));
    geo.setw(6, info.getw(9));
    rom_call(geo.ptr());
    check_geometry_status(geo.status(), rom_fn::GEOMETRY);
    if (bps != SECTOR) {
        // The loaders and the sector buffer are 512 bytes.
        dos::eprintf("\n\aUnits with %hu-byte sectors can't be formatted.\n", bps);
        dos::exit(ramdisk_exit::FAILED);
    }
    return make_geometry(geo.get(9), geo.getw(10), geo.getw(12), bps, kind);
}

// One sector through function 9; false when the ROM reported a failure.
bool write_sector(uint32_t sector, FarPtr data, const char* kind) {
    rom_block b(15, rom_fn::WRITE);
    b.set(4, NEW_UNIT_SELECTOR);
    b.setw(5, 1);
    b.setd(7, sector);
    b.setp(11, data);
    rom_call(b.ptr());
    switch (b.status()) {
    case 0: return true;
    case 1: rom_unsupported(rom_fn::WRITE); return false;
    case 4: dos::eprintf("\n\aWrite protect violation during %s write.", kind); return false;
    case 5: dos::eprintf("\n\aUndefined error during %s write.", kind); return false;
    case 6: dos::eprintf("\n\aWrite failure during %s write.", kind); return false;
    default: rom_untrapped(b.status(), rom_fn::WRITE);
    }
}

}  // namespace

bool format_unit(format_kind kind) {
    unit_geometry g = read_geometry(kind);
    fat_layout f = plan_fats(g);
    // Nothing is written to a unit that DOS would not read as the FAT type its boot sector names.
    switch (check_fit(g, f)) {
    case unit_fit::fits: break;
    case unit_fit::too_small:
        // No room for the FATs, the root directory and one cluster.
        dos::eprintf("\n\aA unit of %lu sectors is too small to be formatted.\n", (unsigned long)g.partition_sectors);
        dos::exit(ramdisk_exit::FAILED);
    case unit_fit::too_large:
        dos::eprintf("\n\aA unit of %llu sectors is too large to be formatted.\n",
                     (unsigned long long)(uint64_t(g.cylinders) * g.heads * g.sectors_per_track - g.sectors_per_track));
        dos::exit(ramdisk_exit::FAILED);
    case unit_fit::too_many_heads:
        dos::eprintf("\n\aUnits with %hu heads can't be formatted.\n", g.heads);
        dos::exit(ramdisk_exit::FAILED);
    case unit_fit::too_many_sectors_per_track:
        dos::eprintf("\n\aUnits with %hu sectors a track can't be formatted.\n", (unsigned short)g.sectors_per_track);
        dos::exit(ramdisk_exit::FAILED);
    }
    uint8_t part[SECTOR], boot[SECTOR];
    build_partition_sector(part, g, f);
    build_boot_sector(boot, g, f, dos_clock_time());

    StackBlock buf(SECTOR);
    dos::out("\nFormatting...");
    bool ok = true;
    platform::write_mem(buf.ptr(), part, SECTOR);
    ok &= write_sector(0, buf.ptr(), "partition sector");
    platform::write_mem(buf.ptr(), boot, SECTOR);
    ok &= write_sector(g.sectors_per_track, buf.ptr(), "boot sector");
    for (int copy = 0; copy < 2; copy++) {
        uint8_t zero[SECTOR] = {};
        platform::write_mem(buf.ptr(), zero, SECTOR);
        const uint8_t start[4] = {0xF8, 0xFF, 0xFF, 0xFF};
        platform::write_mem(buf.ptr(), start, f.fat16 ? 4 : 3);
        uint32_t first = g.sectors_per_track + 1u + uint32_t(copy) * f.fat_sectors;
        for (uint32_t i = 0; i < f.fat_sectors; i++) {
            ok &= write_sector(first + i, buf.ptr(), "FAT sector");
            platform::write_mem(buf.ptr(), zero, 4);
        }
    }
    return ok;
}
