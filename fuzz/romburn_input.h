// One run of romburn made from a string of bytes: they choose the segment and
// offset arguments, the length of the file, the answer and the reboot flag.
// The run is checked against what romburn promises: a refusal writes nothing,
// an accepted burn writes exactly the file at its address and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "" when the run kept its promises; otherwise what it broke.
std::string romburn_one_input(const uint8_t* data, size_t size);
