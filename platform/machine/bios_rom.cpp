/*
 * Serves a fixed-size ROM image to memory reads and builds such an image from a profile. The
 * constructor pads or cuts the image to SIZE before mapping it. The mapped reader looks into
 * image_ at each read, so bytes replaced by load() show without a new mapping.
 */
#include "platform/machine/bios_rom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/common/font.h"

namespace platform {

BiosRom::BiosRom(Memory& mem, std::vector<uint8_t> image) : mem_(mem), image_(std::move(image)) {
    image_.resize(SIZE, 0xFF);
    map();
    wake_ns = UINT64_MAX;  // a plain ROM has nothing to time
}

void BiosRom::map() {
    // The reader keeps this, so the object must stay where it is while mapped.
    mem_.map({BASE, SIZE, [this](uint32_t a) { return image_[a - BASE]; }, nullptr});
}

void BiosRom::load(const State& s) {
    if (auto* b = s.blob("rom.image")) {
        // Mapped reads index the image unchecked: a shorter one would be read past its end.
        if (b->size() != SIZE) throw std::runtime_error("card state: BIOS image has the wrong size");
        image_ = *b;
    }
}

std::vector<uint8_t> make_bios_image(const Profile& p) {
    static const uint32_t rates[16] = {110,  150,  300,  600,  1200,  1800,  2000,  2400,
                                       3600, 4800, 7200, 9600, 19200, 38400, 57600, 115200};
    std::vector<uint8_t> img(BiosRom::SIZE, 0xFF);
    // Segment F000 is the image's upper half: offset 0xFF1E is img[0x1FF1E], read at 0xFFF1E.
    auto at = [&](uint16_t off) -> uint8_t& { return img[0x10000 + off]; };
    for (int f = 0; f < BUILTIN_FONTS; f++) {
        const auto& font = builtin_font(f);
        auto bytes = font_rom_bytes(font);
        memcpy(&at(font.rom_off), bytes.data(), bytes.size());
    }
    for (int i = 0; i < 8; i++) at(rom::SIGNATURE + i) = i < int(p.signature.size()) ? uint8_t(p.signature[i]) : ' ';
    at(rom::REVISION) = p.bios_major;
    at(rom::REVISION + 1) = p.bios_minor;
    at(rom::REVISION + 2) = p.bios_letter;
    for (int i = 0; i < 16; i++) {
        // The TCU divides its clock by 16 x rate for the SCU.
        double d = std::round(double(p.tcu_clock_hz) / (16.0 * rates[i]));
        // A 1,843,200 Hz clock at 9600 baud gives 12; a quotient that rounds to 0 is stored as 1.
        uint16_t div = uint16_t(std::clamp(d, 1.0, 65535.0));
        at(rom::DIVISORS + 2 * i) = div & 0xFF;
        at(rom::DIVISORS + 2 * i + 1) = div >> 8;
    }
    // The reset vector (a far jump into the BIOS) and the BIOS date.
    const uint8_t reset[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};
    memcpy(&at(0xFFF0), reset, sizeof reset);
    // Eight characters, without the string's terminator.
    memcpy(&at(0xFFF5), "12/31/26", 8);
    at(0xFFFE) = 0xFE;  // machine model byte
    return img;
}

}  // namespace platform
