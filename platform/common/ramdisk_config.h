// What a card's RAMdisk driver ROMs are, as the card is made: how many and at
// which segments, whether each one's check entry answers, its chip locations,
// which chips are installed, the device types and which chips support them,
// and the faults a test asks for. Profile keys "ramdisk.*" (docs/machines.md).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// A device type: one chip of it holds `cylinders` x `heads` x `sectors` sectors;
// a unit of n chips has n times the cylinders.
struct RamdiskType {
    std::string name;
    uint8_t sectors = 16;  // per track
    uint16_t heads = 4;
    uint16_t cylinders = 4;  // per chip
    uint16_t sector_bytes = 512;

    uint32_t chip_sectors() const { return uint32_t(sectors) * heads * cylinders; }
};

struct RamdiskRomConfig {
    uint16_t segment = 0xD000;
    bool check = true;  // the check entry answers nonzero
    uint16_t signature = 0x55AA;       // the first two bytes, 55 AA or 66 BB (anything else: not a ROM)
    std::string text = "VORNRAMD2";    // the driver name at offset 12
    std::string description = "Vorn RAMdisk driver 2.1";
    uint16_t chips = 4;            // chip locations (function 1)
    std::set<uint16_t> missing;    // locations with no chip installed
    std::vector<RamdiskType> types = default_types();
    std::map<uint16_t, std::set<uint16_t>> chip_types;  // chip -> the types it supports (absent: all)
    uint16_t max_unit_chips = 0;   // more chips in one unit: function 3 status 3 (0: no limit)

    // Faults.
    std::map<uint16_t, std::pair<uint16_t, uint16_t>> chip_fault;  // chip -> (chip status, bad sectors)
    bool serial_collision = false;                                 // function 3 answers status 4
    std::map<uint16_t, uint16_t> function_status;                  // function -> status it answers
    std::map<uint16_t, std::map<uint16_t, uint16_t>> type_status;  // chip -> type -> function 2 status
    std::map<uint32_t, uint16_t> write_status;                     // unit sector -> function 9 status
    std::optional<uint16_t> write_status_all;                      // every function 9 call

    static std::vector<RamdiskType> default_types();
    bool supports(uint16_t chip, uint16_t type) const;
    // The size of the ROM image: the header, the entries, the type names.
    uint32_t image_bytes() const;
};

struct RamdiskRoms {
    std::vector<RamdiskRomConfig> roms{RamdiskRomConfig{}};

    // key without "ramdisk." handled: true; throws std::invalid_argument on a bad value.
    bool set(const std::string& key, const std::string& value);
    std::vector<std::pair<std::string, std::string>> entries() const;
    // Throws std::invalid_argument when two images overlap or one leaves C000-DFFF.
    void check_layout() const;
};

}  // namespace platform
