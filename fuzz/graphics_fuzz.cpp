// libFuzzer target over the graphics group's block decoding.
#include "graphics_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    graphics_block_fuzz(data, size);
    return 0;
}
