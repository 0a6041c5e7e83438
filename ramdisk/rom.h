// The RAMdisk driver ROM interface: the search for ROM images in the upper
// memory area, their numbering, the far calls to their check and function
// entries, and the functions chipdisk uses with what it does with each result.
// Failures end the program with the messages and exit codes of chipdisk.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

// The exit codes of chipdisk.
namespace ramdisk_exit {
//@{
// Done, the information shown, a bad request, no memory, an untrapped ROM status, a failure.
constexpr int DONE = 0, SHOWN = 4, BAD_REQUEST = 5, NO_MEMORY = 6, UNTRAPPED = 7, FAILED = 8;
//@}
}

// ROM function numbers and the unit selector of the new unit.
namespace rom_fn {
//@{
// Chip locations, device types, a new unit, its geometry, unit information, a sector write.
constexpr uint16_t CHIP_LOCATIONS = 1, DEVICE_TYPE = 2, NEW_UNIT = 3, GEOMETRY = 4, UNIT_INFO = 7, WRITE = 9;
//@}
}
// The unit selector of the new unit.
constexpr uint8_t NEW_UNIT_SELECTOR = 0xFF;

// A function block on the caller's stack, zeroed, with its function number:
// 16-bit function number, then the status word the ROM writes.
struct rom_block : platform::StackBlock {
    // A zeroed block of `size` bytes with its function number.
    rom_block(uint16_t size, uint16_t function) : StackBlock(size) {
        for (uint16_t i = 0; i < size; i++) set(i, 0);
        setw(0, function);
    }
    // The status word the ROM wrote.
    uint16_t status() const { return getw(2); }
};

// The search: the next ROM image from the last one found (from segment C000
// with `first`); a null pointer when there is none.
platform::FarPtr rom_find(bool first);
// rom_find until a ROM whose check entry answers nonzero.
platform::FarPtr rom_next_usable(bool first);
// Makes ROM `number` the current ROM, or ends the program (exit 5).
void rom_select(uint16_t number);
// The current ROM.
platform::FarPtr rom_current();
// Far call to the current ROM's function entry with ES:SI at the block.
void rom_call(platform::FarPtr block);

// The zero-terminated text at a far address (the description, a type name).
std::string far_text(platform::FarPtr p);

// Common endings.
void rom_unsupported(uint16_t function);  // the message only
// An untrapped ROM status: the message with status and function, then the exit code.
[[noreturn]] void rom_untrapped(uint16_t status, uint16_t function);

// Function 1: the current ROM's chip locations.
uint16_t rom_chip_locations();
// Function 2, for every type number: the device type list of one chip.
void rom_list_device_types(uint16_t chip);

// What a new unit is made of: its chips, its device type, its number and options.
struct unit_request {
    //@{
    // The first chip, the number of chips and their device type.
    uint16_t first_chip = 0, chips = 0, device_type = 0;
    //@}
    bool protect = true;       // refuse to destroy existing RAMdisk data
    uint8_t unit_number = 0;  // the unit number asked for
    bool floppy_bypass = false;  // the card's start skips the floppy disk boot
    bool data_checking = true;  // the unit checks its data
};
// Function 3: a new unit from a run of chips; returns when it was made,
// ends the program otherwise.
void rom_init_unit(const unit_request& req);

// The C library's time: seconds since 1 January 1970 from the DOS date and time.
uint32_t dos_clock_time();
