// libFuzzer target: any bytes as a set-up file. The reader must end every
// input with a result (0 or 1), never a crash, a hang or a machine fault.
#include <cstdlib>

#include "setup_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto o = setup_fuzz::parse_bytes(data, size);
    if (!o.stopped.empty() || (o.exit_code != 0 && o.exit_code != 1)) abort();
    return 0;
}
