// What the bus trace shows of a firmware call: the parameter block at the
// length its function has (the kit's function table gives the same sizes),
// and the short data the block points to that the function reads.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/card/card_firmware.h"

namespace platform {

// The block's length for function `fn` of group `grp`; set-up function 7
// goes by its selector (byte 2). A function the firmware does not know: 16.
uint16_t fw_block_length(uint8_t grp, uint8_t fn, uint8_t selector);

// Memory a call reads through its block, shown when it is short.
struct FwPointed {
    FarPtr at;
    uint16_t length = 0;
};
constexpr uint16_t FW_POINTED_MAX = 64;

// The data block `b` of group `grp` points to and the function reads (a
// pattern's 8 bytes, a bitmap's rows, a glyph of the graphics font `font`),
// when it is at most FW_POINTED_MAX bytes; nothing otherwise.
std::optional<FwPointed> fw_pointed_data(uint8_t grp, const FwBlock& b, const FontDesc& font);

}  // namespace platform
