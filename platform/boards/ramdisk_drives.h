// The RAMdisk units as DOS drives. At a card's reset, as DOS does at start-up,
// every unit that a usable RAMdisk ROM presents and that holds a FAT file
// system becomes a drive, lettered from D: in the order DOS gives them (ROM
// number, then unit number); the letters last until the next reset, and each
// run opens the drives' file systems afresh from the chips. A unit is known by
// its serial, so one made anew on the same chips is no drive until a reset.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/card/ramdisk_rom.h"
#include "platform/fat/fat_volume.h"
#include "platform/machine/device.h"
#include "platform/machine/dos_services.h"

namespace platform {

class RamdiskDrives : public Device {
public:
    RamdiskDrives(Dos& dos, std::vector<RamdiskRom*> roms) : dos_(dos), roms_(std::move(roms)) {}
    std::string name() const override { return "ramdisk drives"; }
    void reset() override;
    void save(State& s) const override;
    void load(const State& s) override;

    // Every unit of every ROM, in the card's order, and what DOS makes of it.
    struct Report {
        int rom_index = 0;
        uint16_t segment = 0;
        uint8_t unit = 0;
        char letter = 0;  // 0: no drive (why says why)
        std::string label;
        int fat_bits = 0;
        uint64_t total = 0, free = 0;
        bool read_only = false;
        std::string note, why, serial;
    };
    std::vector<Report> report() const;
    // The file system of a unit, read now (null with *why when it has none).
    static std::string serial_of(const RamdiskRom::Unit& u);  // its serial in hexadecimal
    static std::shared_ptr<fat::Volume> open_unit(RamdiskRom& rom, const RamdiskRom::Unit& u, std::string* why);

private:
    struct Letter {
        char letter;
        int rom_index;
        std::string serial;
    };
    void mount();

    Dos& dos_;
    std::vector<RamdiskRom*> roms_;
    std::vector<Letter> letters_;
};

}  // namespace platform
