// libFuzzer target for the PCX reader.
#include <cstdio>
#include <cstdlib>

#include "pcx_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string broken = pcx_fuzz_one(data, size);
    if (!broken.empty()) {
        // The reason is printed first, because abort() ends the process and makes libFuzzer report
        // the input.
        fprintf(stderr, "pcx reader: %s\n", broken.c_str());
        abort();
    }
    return 0;
}
