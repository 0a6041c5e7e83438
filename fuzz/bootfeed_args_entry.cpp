/*
 * Cuts the input into at most 8 arguments, runs bootfeed_main with them on a newly built PC
 * machine, and judges the run by its banner, exit code and stop reason. The machine is new for
 * each input, but the drive folder and its two files are made on the first call and shared by
 * later ones.
 */
#include "bootfeed_args_entry.h"
#include "fuzz_args.h"

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/boards/board.h"
#include "platform/machine/dos_services.h"
#include "platform/machine/machine.h"
#include "platform/lines/ripl_client.h"
#include "platform/machine/uart8250.h"
#include "platform/run.h"

int bootfeed_main(const platform::Args&);

namespace {

// The drive's folder goes when the process ends (libFuzzer ends it with exit()).
struct Folder {
    std::string path;
    ~Folder() {
        if (path.empty()) return;
        unlink((path + "/image.bin").c_str());
        unlink((path + "/empty.bin").c_str());
        // rmdir removes only an empty folder, so both files must be unlinked first.
        rmdir(path.c_str());
    }
};

const std::string& drive() {
    static Folder folder;
    std::string& dir = folder.path;
    if (dir.empty()) {
        const char* t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/bootfeedfuzz.XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        // mkdtemp needs a writable, NUL-ended buffer, because it replaces the XXXXXX in place.
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) abort();
        dir = buf.data();
        FILE* f = fopen((dir + "/image.bin").c_str(), "wb");
        if (f) {
            fputs("a small image", f);
            fclose(f);
        }
        if ((f = fopen((dir + "/empty.bin").c_str(), "wb"))) fclose(f);
    }
    return dir;
}

}  // namespace

std::string bootfeed_args_one(const uint8_t* data, size_t size) {
    platform::Args args = args_from_bytes(data, size, 8);

    auto m_board = platform::make_machine(platform::Profile::of_model("PC"));
    platform::Machine& m = *m_board;
    m.dos().set_drive('C', platform::Drive{drive(), "\\"});
    platform::com_uart(m, 1)->connect(std::make_shared<platform::RiplClient>());
    platform::com_uart(m, 3)->set_fitted(false);
    // The budget is a point on the machine's clock, not a length: now plus 200,000,000 ns, or 0.2
    // s of virtual time.
    m.clock().set_budget_ns(m.clock().now_ns() + 200000000ULL);
    platform::RunResult r = platform::run_program(m, bootfeed_main, args);

    const std::string banner = "\nBOOTFEED version 1.0\nVorn Systems RIPL server utility.\n";
    // Output shorter than the banner compares unequal, so a run cut off early is reported here
    // too.
    if (r.out.compare(0, banner.size(), banner) != 0) return "no banner: " + r.out;
    switch (r.exit_code) {
    case 0:
    case 4:
    case 5:
    case 7:
    case 8: break;
    case 1:
        if (!r.err.empty() && r.err.compare(0, 2, "\n\a") != 0) return "an error without its line end and bell: " + r.err;
        break;
    case platform::stop_code::BUDGET: break;  // searching, as it should with a good command line
    default: return "exit code " + std::to_string(r.exit_code) + " " + r.stopped;
    }
    // A stop reason is accepted only together with the BUDGET exit code.
    if (!r.stopped.empty() && r.exit_code != platform::stop_code::BUDGET) return "stopped: " + r.stopped;
    return "";
}
