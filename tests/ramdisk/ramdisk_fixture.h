// A card with RAMdisk ROMs for the tests: chipdisk run in-process on it, and
// the units it made as disk images.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kit_test.h"
#include "platform/card/ramdisk_rom.h"

int chipdisk_main(const platform::Args&);

namespace ramdisk_test {

using Settings = std::vector<std::pair<std::string, std::string>>;

extern const std::string BANNER;

struct Card {
    explicit Card(const Settings& settings = {}) : m("QB10", settings) {}
    // A second passes between runs (a new unit's serial is the time and the tick count).
    platform::RunResult run(const platform::Args& args) {
        m->set_tick_count(m->tick_count() + 18);
        return m.run(chipdisk_main, args);
    }
    platform::RamdiskRom& rom(size_t i = 0);
    // The newest unit of a ROM as a disk image.
    std::vector<uint8_t> image(size_t rom_index = 0);
    kit_test::TestMachine m;
};

// A card whose ROM 0 has one device type of that shape: one chip is the whole unit.
Settings one_type(unsigned sectors, unsigned heads, unsigned cylinders, const std::string& bytes = "");

// A unit of that shape made and formatted by chipdisk (/fd or /fo); its image.
std::vector<uint8_t> formatted(unsigned sectors, unsigned heads, unsigned cylinders, bool optimized);

uint16_t get16(const std::vector<uint8_t>& b, size_t at);
uint32_t get32(const std::vector<uint8_t>& b, size_t at);
std::string write_image(const std::vector<uint8_t>& image, const std::string& name = "unit.img");
// The newest unit of ROM 0 from sector `from` on as a sparse file (a gigabyte unit takes what its data takes).
std::string write_sparse_image(Card& c, uint32_t from, const std::string& name);
// A shell command's exit code and its standard output and error together.
std::pair<int, std::string> shell(const std::string& cmd);

}  // namespace ramdisk_test
