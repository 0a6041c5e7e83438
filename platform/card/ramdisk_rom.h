// A RAMdisk driver ROM with its memory chips: an option-ROM image in the
// upper memory area ("VORNRAMD2" at offset 12, the description at 58h), a
// check entry at 0FEh and a function entry at 104h reached by far calls. The
// function entry takes a parameter block at ES:SI in the caller's memory and
// follows the far pointers it holds (the chip table, the sector data).
// Functions: 1 chip locations, 2 device types of a chip, 3 a new unit,
// 4 unit geometry, 7 unit information, 9 write sectors; any other answers
// status 1. A unit spans a run of chips, takes its geometry from its device
// type and starts zeroed; units and chip contents last across runs and resets
// (the chips keep their data, as battery-backed RAM does). Chip contents are
// kept sparse (only sectors that are not all zero), each chip in a file of its
// own in the card folder.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/ramdisk_config.h"
#include "platform/machine/device.h"
#include "platform/machine/memory.h"
#include "platform/machine/trace.h"
#include "platform/platform.h"

namespace platform {

class RamdiskRom : public Device {
public:
    static constexpr uint16_t TEXT_AT = 12, DESCRIPTION_AT = 0x58, CHECK_ENTRY = 0xFE, FUNCTION_ENTRY = 0x104,
                              NAMES_AT = 0x110;
    static constexpr uint16_t HANDLE_BASE = 0x8000;  // unit handles: ROM segment : HANDLE_BASE + unit slot

    struct Unit {
        uint8_t number = 0;  // the DOS unit number given to function 3
        uint16_t type = 0;
        std::vector<uint16_t> chips;
        uint8_t serial[8] = {};
        uint16_t options = 0;
        uint8_t floppy_bypass = 0;
    };

    // index: the ROM's place in the card's list (its key prefix "ramdisk.rom<index>.").
    // The image is mapped into `mem`; the board puts the two entries at the
    // ROM's CHECK_ENTRY and FUNCTION_ENTRY.
    RamdiskRom(Memory& mem, const RamdiskRomConfig& config, int index);
    ~RamdiskRom() override;
    std::string name() const override { return "ramdisk"; }
    void save(State& s) const override;
    void load(const State& s) override;

    // The far calls: AX nonzero when the ROM is usable; a function block at ES:SI.
    void check_entry(Regs& r) const;
    void function_entry(Regs& r);
    // The bus trace gets a line for each call, with the block as the ROM took
    // it and gave it back, function 3's chip table and function 9's sectors
    // (their bytes, or their CRC-32 when the trace keeps sectors short).
    void set_trace(Trace* t) { trace_ = t; }

    RamdiskRomConfig& config() { return cfg_; }  // tests change faults here
    uint16_t segment() const { return cfg_.segment; }
    const std::vector<uint8_t>& image() const { return image_; }
    const std::vector<Unit>& units() const { return units_; }  // the newest last
    const RamdiskType& type_of(const Unit& u) const { return cfg_.types.at(u.type); }
    uint32_t unit_sectors(const Unit& u) const { return type_of(u).chip_sectors() * uint32_t(u.chips.size()); }

    // A unit's sectors as one disk image, and back (the image must be the unit's size).
    std::vector<uint8_t> read_unit(const Unit& u) const;
    void write_unit(const Unit& u, const std::vector<uint8_t>& image);
    std::vector<uint8_t> read_sector(const Unit& u, uint32_t sector) const;
    void write_sector(const Unit& u, uint32_t sector, const uint8_t* bytes) { put_sector(u, sector, bytes); }
    // A usable ROM, as a search finds it: its signature, driver name and check entry.
    bool usable() const;
    // The same a sector at a time: the sectors that hold data (not all zero) in
    // the unit's order; and the unit cleared, then given sectors one by one.
    void each_stored_sector(const Unit& u, const std::function<void(uint32_t, const std::vector<uint8_t>&)>& f) const;
    void clear_unit(const Unit& u);
    void write_unit_sector(const Unit& u, uint32_t sector, const uint8_t* bytes) { put_sector(u, sector, bytes); }
    // How many sectors of the chips are stored (not all zero).
    size_t stored_sectors() const;
    uint32_t writes() const { return writes_; }  // function 9 sectors written this run

private:
    using Chip = std::map<uint32_t, std::vector<uint8_t>>;  // chip sector -> its bytes (never all zero)

    void build_image();
    uint16_t chip_types(uint32_t blk);
    uint16_t new_unit(uint32_t blk);
    uint16_t unit_info(uint32_t blk);
    uint16_t geometry(uint32_t blk);
    uint16_t write_sectors(uint32_t blk);
    const Unit* selected(uint8_t selector) const;
    void put_sector(const Unit& u, uint32_t sector, const uint8_t* bytes);
    std::string key(const std::string& what) const;

    void trace_call(const Regs& r, uint16_t fn, const std::string& before, const std::string& extra_before) const;

    Memory& mem_;
    Trace* trace_ = nullptr;
    RamdiskRomConfig cfg_;
    int index_;
    std::vector<uint8_t> image_;
    std::vector<uint16_t> name_at_;  // offset of each device type's name in the image
    std::vector<Unit> units_;
    std::map<uint16_t, Chip> chips_;
    uint32_t writes_ = 0;
};

}  // namespace platform
