// A program whose work is a loop in host code, as long as its argument says, that never
// reaches the machine (as a size computed by trying each count in turn would be).
#include <cstdint>
#include <cstdlib>

#include "platform/dos.h"
#include "platform/host/host_main.h"

namespace {

int host_loop_main(const platform::Args& args) {
    uint64_t rounds = args.empty() ? 0 : strtoull(args[0].c_str(), nullptr, 10);
    dos::printf("working\n");
    volatile uint64_t x = 0;
    for (uint64_t i = 0; i < rounds; i++) x = x + i;
    dos::printf("done\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return platform::host_main("hostloop", platform::Side::PC, argc, argv, host_loop_main);
}
