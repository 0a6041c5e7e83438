#include "setup_input.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/boards/board.h"
#include "platform/dos.h"
#include "platform/machine/dos_services.h"
#include "platform/machine/machine.h"
#include "platform/run.h"
#include "setup/setup.h"

namespace setup_fuzz {

namespace {

int parse_main(const platform::Args& args) {
    int h = dos::open(args.at(0), dos::OpenMode::Read, true);
    if (h < 0) return 99;
    setup_input(h);
    int result = setup_parse();
    dos::close(h);
    return result;
}

// One drive folder for the process, one file rewritten for each input.
const std::string& drive() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/vornfuzz.XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

}  // namespace

Outcome parse_bytes(const uint8_t* data, size_t size) {
    std::string path = drive() + "/setup.txt";
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fwrite(data, 1, size, f);
        fclose(f);
    }
    platform::Profile p = platform::Profile::of_model("QB10");
    auto m = platform::make_machine(p);
    m->dos().set_drive('C', platform::Drive{drive(), "\\"});
    // A parse of any input ends long before a virtual minute has passed.
    m->clock().set_budget_ns(m->clock().now_ns() + 60'000'000'000ull);
    auto r = platform::run_program(*m, parse_main, {"setup.txt"});
    return {r.exit_code, r.stopped, r.err};
}

}  // namespace setup_fuzz
