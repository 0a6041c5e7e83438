// Fuzz entry: one graphics-group call made from arbitrary bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Byte 0 the function code, bytes 1..31 the block's data (byte 2 on), the rest
// the memory its far pointers reach. Returns the status byte the firmware wrote.
int graphics_block_fuzz(const uint8_t* data, size_t size);
