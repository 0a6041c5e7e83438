// A key script from the environment or the live channel: parsed, it is keys
// or a clear error, never a crash.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/machine/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto keys = platform::parse_key_script(std::string(reinterpret_cast<const char*>(data), size));
        for (auto& k : keys)
            if (k.pad_row >= 0 && (k.pad_row > 5 || k.pad_col > 5 || !(k.pad_keys >> (k.pad_row * 6 + k.pad_col) & 1)))
                __builtin_trap();
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
