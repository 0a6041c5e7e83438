// One input through the PCX reader, as the tools read a file: 4096-byte
// reads, the header, run-length decoding, whole lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "" when the reader kept every promise on this input, else what it broke.
std::string pcx_fuzz_one(const uint8_t* data, size_t size);
