// One input through the set-up file reader, on a fresh QB10 machine: the
// entry point of the fuzz target and of the generated-input test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace setup_fuzz {

struct Outcome {
    int exit_code;        // 0 accepted, 1 stopped on an error or a token buffer overflow
    std::string stopped;  // why the machine stopped the run, if it did (a hang or a fault)
    std::string err;
};

Outcome parse_bytes(const uint8_t* data, size_t size);

}  // namespace setup_fuzz
