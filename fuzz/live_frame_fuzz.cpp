// A live frame file from the card folder: read back, it is a frame or nothing,
// never a crash, and a frame it gives renders.
#include <cstdint>
#include <vector>

#include "platform/host/live_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto f = platform::LcdFrame::parse(std::vector<uint8_t>(data, data + size));
    if (f) {
        platform::TermRenderer r(platform::ViewStyle::BRAILLE, platform::ViewColours::PALETTE256);
        r.update(*f, true, 1);
    }
    return 0;
}
