// libFuzzer target for bootfeed's command line; the test suite feeds the
// same entry generated inputs.
#include <cstdio>
#include <cstdlib>

#include "bootfeed_args_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why = bootfeed_args_one(data, size);
    if (!why.empty()) {
        fprintf(stderr, "bootfeed: %s\n", why.c_str());
        abort();
    }
    return 0;
}
