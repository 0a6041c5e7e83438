// libFuzzer target over the graphics group's block decoding.
#include <cstdio>
#include <cstdlib>

#include "graphics_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int st = graphics_block_fuzz(data, size);
    if (st > 3) {  // every path writes OK, bad function, bad value or not at this level
        fprintf(stderr, "graphics group: status %d\n", st);
        abort();
    }
    return 0;
}
