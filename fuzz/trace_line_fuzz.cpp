// A trace line as JSON, and a live screen file read back: whatever the
// bytes, an object (or "other") and a screen or nothing, never a crash.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/host/screen_file.h"
#include "platform/machine/trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    std::string j = platform::trace_json(s.substr(0, s.find('\n')));
    if (j.empty() || j.front() != '{' || j.back() != '}') __builtin_trap();
    if (auto screen = platform::parse_live_screen(s)) {
        try {
            platform::screen_for_terminal(*screen, true);
        } catch (const std::invalid_argument&) {
        }
    }
    return 0;
}
