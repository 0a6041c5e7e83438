// The BIOS ROM at the top of the first megabyte (E000:0000 to FFFF:000F): the
// card's identification bytes, the divisor table, the built-in fonts and the
// ROM data that programs read. On a card it is the flash chip's contents
// (FlashChip, which adds the writes).
#pragma once

#include <vector>

#include "platform/common/profile.h"
#include "platform/machine/device.h"
#include "platform/machine/memory.h"

namespace platform {

class BiosRom : public TimedDevice {
public:
    static constexpr uint32_t BASE = 0xE0000, SIZE = 0x20000;

    BiosRom(Memory& mem, std::vector<uint8_t> image);
    std::string name() const override { return "rom"; }
    void save(State& s) const override { s.set_blob("rom.image", image_); }
    void load(const State& s) override;
    // A plain ROM has nothing to time; the flash chip times its write cycles.
    void advance(uint64_t) override {}

    std::vector<uint8_t>& image() { return image_; }
    uint8_t at(uint32_t addr) const { return image_[(addr - BASE) & (SIZE - 1)]; }

protected:
    void map();
    Memory& mem_;
    std::vector<uint8_t> image_;
};

// Offsets in segment F000 of what the BIOS image holds.
namespace rom {
constexpr uint16_t SIGNATURE = 0xFF00;  // 8 characters
constexpr uint16_t REVISION = 0xFF12;   // major, minor, letter
constexpr uint16_t DIVISORS = 0xFF1E;   // 16 words, one per SCU baud code
}  // namespace rom

std::vector<uint8_t> make_bios_image(const Profile& p);

}  // namespace platform
