#include "platform/host/host_main.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/card/card_firmware.h"
#include "platform/host/card_dir.h"
#include "platform/host/com_lines.h"
#include "platform/host/terminal.h"
#include "platform/machine/dos_services.h"
#include "platform/run.h"

namespace platform {

namespace {

std::atomic<int> host_signal{0};

void on_signal(int sig) { host_signal = sig == SIGINT ? 1 : 2; }

std::string env(const char* name, const std::string& fallback = "") {
    const char* v = getenv(name);
    return v && *v ? v : fallback;
}

std::string cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : ".";
}

FILE* trace_file = nullptr;

}  // namespace

void configure_from_environment(Machine& m, Side side, bool interactive) {
    if (side == Side::PC) {
        // The PC's disk is the host's: C:\ is the host's root, the current folder is the host's.
        std::string here = cwd();
        std::string dos_cwd = here;
        for (auto& c : dos_cwd)
            if (c == '/') c = '\\';
        m.dos().set_drive('C', Drive{"/", dos_cwd});
    } else {
        m.dos().set_drive('C', Drive{env("VORN_DRIVE_C", cwd()), "\\"});
    }
    m.video().set_sink(host_video_sink());
    if (auto keys = env("VORN_KEYS"); !keys.empty()) m.keyboard().script(parse_key_script(keys), m.clock().now_ns());
    if (auto src = host_key_source()) m.keyboard().set_source(src);
    std::string pace = env("VORN_PACE", interactive ? "real" : "virtual");
    if (pace != "real" && pace != "virtual") throw std::invalid_argument("VORN_PACE is real or virtual, not " + pace);
    // A host serial device answers in wall-clock time: the run keeps to it.
    bool host_line = side == Side::PC && connect_com_ports_from_environment(m);
    m.clock().set_real_time(pace == "real" || host_line);
    if (auto b = env("VORN_BUDGET"); !b.empty()) {
        char* end = nullptr;
        double s = strtod(b.c_str(), &end);
        if (!end || *end || s <= 0) throw std::invalid_argument("VORN_BUDGET is a number of seconds, not " + b);
        m.clock().set_budget_ns(m.clock().now_ns() + uint64_t(s * 1e9));
    }
    if (auto t = env("VORN_TRACE"); !t.empty()) {
        trace_file = fopen(t.c_str(), "w");
        if (!trace_file) throw std::invalid_argument("cannot write the trace file " + t);
        m.trace().to_file(trace_file);
    }
    if (auto f = env("VORN_FAULTS"); !f.empty() && m.firmware()) m.firmware()->faults() = FwFaults::parse(f);
    m.set_host_signal(&host_signal);
}

int host_main(const char* name, Side side, int argc, char** argv, ProgramMain main) {
    Args args(argv + 1, argv + argc);
    bool interactive = isatty(0);
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    signal(SIGHUP, on_signal);
    try {
        std::unique_ptr<CardDir> card;
        std::unique_ptr<Machine> m;
        if (side == Side::CARD) {
            std::string dir = env("VORN_CARD");
            if (dir.empty()) {
                std::string home = env("HOME", ".");
                std::string vorn = home + "/.vorn";
                dir = vorn + "/card";
                if (!CardDir::exists(dir)) {
                    mkdir(vorn.c_str(), 0755);
                    CardDir::make(dir, Profile::of_model("QB10"));
                    fprintf(stderr, "%s: made a new QB10 card at %s\n", name, dir.c_str());
                }
            }
            card = std::make_unique<CardDir>(dir);
            m = card->load();
        } else {
            m = std::make_unique<Machine>(Profile::of_model("PC"));
        }
        configure_from_environment(*m, side, interactive);
        RunResult r = run_program(*m, main, args);
        restore_host_terminal();
        if (!r.stopped.empty()) fprintf(stderr, "\n%s: %s\n", name, r.stopped.c_str());
        if (card) card->save(*m);
        if (trace_file) fclose(trace_file);
        return r.exit_code;
    } catch (const CardError& e) {
        restore_host_terminal();
        fprintf(stderr, "%s: %s\n", name, e.what());
        return CARD_ERROR_EXIT;
    } catch (const std::exception& e) {
        restore_host_terminal();
        fprintf(stderr, "%s: %s\n", name, e.what());
        return CARD_ERROR_EXIT;
    }
}

}  // namespace platform
