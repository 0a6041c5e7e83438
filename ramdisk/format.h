// The DOS format of a new RAMdisk unit: the geometry rules of the
// DOS-compatible and the optimized format, the partition sector with its
// loader and one active partition, the boot sector with its BIOS parameter
// block and loader, and both FATs, written one sector at a time through ROM
// function 9.
#pragma once

#include <cstdint>

// The two formats: the DOS-compatible one and the optimized one.
enum class format_kind { dos_compatible, optimized };

// The shape of a unit and the format's choices for it.
struct unit_geometry {
    uint16_t bytes_per_sector = 512;  // the sector size
    uint32_t raw_sectors = 0;  // the sectors the unit has
    uint32_t partition_sectors = 0;  // the sectors of its one partition
    uint8_t sectors_per_cluster = 0;  // sectors per cluster
    uint16_t root_entries = 0;  // root directory entries
    //@{
    // The geometry the partition entry and the boot sector give: sectors per track, heads, cylinders.
    uint8_t sectors_per_track = 0;
    uint16_t heads = 0;
    uint16_t cylinders = 0;
    //@}
    bool beyond_32_bits = false;  // cylinders x heads x sectors per track does not fit the sector counts
};

// What the FATs are: the root directory sectors R, the cluster estimate n,
// the FAT type and the sectors per FAT F.
struct fat_layout {
    uint16_t root_sectors = 0;  // R, the root directory's sectors
    uint32_t estimate = 0;  // n, the cluster estimate
    bool fat16 = false;  // whether the FATs are FAT16 (else FAT12)
    uint32_t fat_sectors = 0;  // F, sectors per FAT
    uint32_t clusters = 0;  // what DOS counts: the data area's clusters
};

// The sector size of every unit.
constexpr uint16_t SECTOR = 512;
// The most clusters DOS reads as FAT12, and the most a FAT16 holds.
//@{
constexpr uint32_t FAT12_MAX_CLUSTERS = 4084, FAT16_MAX_CLUSTERS = 65524;
//@}

// Whether a unit can be formatted: its FATs, root directory and a cluster
// fit; it is not too large for FAT16; the partition entry holds its heads
// (8 bits of end head) and sectors per track (6 bits).
enum class unit_fit { fits, too_small, too_large, too_many_heads, too_many_sectors_per_track };
// Whether the unit and its FATs fit the format.
unit_fit check_fit(const unit_geometry& g, const fat_layout& f);

// The geometry of a unit of that shape in a format.
unit_geometry make_geometry(uint8_t sectors_per_track, uint16_t heads, uint16_t cylinders, uint16_t bytes_per_sector,
                            format_kind kind);
// The FATs of a unit's geometry.
fat_layout plan_fats(const unit_geometry& g);

// The two sector images (512 bytes each).
void build_partition_sector(uint8_t* sector, const unit_geometry& g, const fat_layout& f);
// The boot sector of the unit's partition, with its volume serial number.
void build_boot_sector(uint8_t* sector, const unit_geometry& g, const fat_layout& f, uint32_t volume_serial);

// Reads the new unit's geometry (functions 7 and 4), fills both sectors and
// writes them and the FATs to the new unit. Returns false when some sector
// writes failed (each was reported); geometry errors end the program.
bool format_unit(format_kind kind);
