// libFuzzer target for chipdisk's command line; the test suite feeds the
// same entry generated inputs. The bytes, cut at NUL bytes, are the
// arguments; chipdisk runs on a QB10 card with its default RAMdisk ROM.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_args.h"
#include "platform/boards/board.h"
#include "platform/run.h"

int chipdisk_main(const platform::Args&);

namespace {

std::string one(const uint8_t* data, size_t size) {
    platform::Args args = args_from_bytes(data, size, 10);

    auto m = platform::make_machine(platform::Profile::of_model("QB10"));
    m->clock().set_budget_ns(m->clock().now_ns() + 2000000000ULL);
    platform::RunResult r = platform::run_program(*m, chipdisk_main, args);

    const std::string banner = "\nCHIPDISK version 1.2\nVorn Systems RAMdisk initialization utility.\n";
    if (r.out.compare(0, banner.size(), banner) != 0) return "no banner: " + r.out;
    if (!r.stopped.empty()) return "stopped: " + r.stopped;
    switch (r.exit_code) {
    case 0:
        if (!r.out.ends_with("\n\nFunction complete.\n"))
            return "exit code 0 without completion: " + r.out;
        break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        if (r.exit_code != 4 && (r.err.empty() || r.err[0] != '\n'))
            return "a failure without its message: " + r.err;
        break;
    default: return "exit code " + std::to_string(r.exit_code);
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why = one(data, size);
    if (!why.empty()) {
        fprintf(stderr, "chipdisk: %s\n", why.c_str());
        abort();
    }
    return 0;
}
