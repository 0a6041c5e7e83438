// libFuzzer: romburn with arguments, file and answer made from the input.
#include <cstdio>
#include <cstdlib>

#include "romburn_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string broken = romburn_one_input(data, size);
    if (!broken.empty()) {
        fprintf(stderr, "romburn: %s\n", broken.c_str());
        abort();
    }
    return 0;
}
