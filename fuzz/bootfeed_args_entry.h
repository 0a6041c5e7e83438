// One fuzz input for bootfeed's command line: the bytes, cut at NUL bytes,
// are its arguments. bootfeed runs on a PC with the RIPL client on COM1 and
// a small image.bin on its drive, for a short budget of virtual time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Empty when the run ended as bootfeed may end; otherwise what was wrong.
std::string bootfeed_args_one(const uint8_t* data, size_t size);
