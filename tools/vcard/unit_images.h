// A RAMdisk unit as a disk image file on the host, a sector at a time: out of
// the card as a sparse file (holes for the sectors that hold nothing), and
// into it from a file whose size is checked before it is read.
#pragma once

#include <string>

#include "platform/card/ramdisk_rom.h"

// Writes the unit to `path` (replaced atomically); throws platform::CardError.
void write_unit_image(const std::string& path, const platform::RamdiskRom& rom, const platform::RamdiskRom::Unit& unit);
// Gives the unit the image in `path`, which must be the unit's size (at most
// that and one byte more is read); throws std::invalid_argument or CardError.
void read_unit_image(const std::string& path, platform::RamdiskRom& rom, const platform::RamdiskRom::Unit& unit);
