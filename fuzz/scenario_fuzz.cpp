// The scenario file reader on any bytes: a scenario, or scenario::Error naming the fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scenario/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        scenario::parse_scenario(std::string(reinterpret_cast<const char*>(data), size), "fuzz/s.yaml");
    } catch (const scenario::Error&) {
    }
    return 0;
}
