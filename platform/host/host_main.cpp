#include "platform/host/host_main.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/boards/board.h"
#include "platform/card/card_firmware.h"
#include "platform/card/flash_chip.h"
#include "platform/card/v40_scu.h"
#include "platform/host/card_dir.h"
#include "platform/host/com_lines.h"
#include "platform/host/live_run.h"
#include "platform/host/terminal.h"
#include "platform/lines/echo_file_server.h"
#include "platform/lines/loopback.h"
#include "platform/lines/scripted_peer.h"
#include "platform/lines/tty_line.h"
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

// VORN_SCU: what the V40 serial unit's line is joined to. "loopback", or
// "send:TEXT" for a sender that sends TEXT 10 ms into the run, one character
// time apart at the SCU's rate; "echo-server:FOLDER" for the echoed-link file
// server serving FOLDER; "tty:DEVICE" for a serial device or pty of the host.
void connect_scu_line(Machine& m, const std::string& setting) {
    auto* scu = m.device<V40Scu>();
    if (!scu) throw std::invalid_argument("VORN_SCU: this card has no V40 serial unit");
    if (setting == "loopback") {
        scu->connect(std::make_shared<Loopback>());
    } else if (setting.rfind("send:", 0) == 0) {
        auto peer = std::make_shared<ScriptedPeer>();
        uint64_t t = m.clock().now_ns() + 10'000'000;
        for (char c : setting.substr(5)) peer->send_at(t += char_time_ns(scu->baud(), scu->bits_per_char()), uint8_t(c));
        scu->connect(peer);
    } else if (setting.rfind("echo-server:", 0) == 0 && setting.size() > 12) {
        scu->connect(std::make_shared<EchoFileServer>(setting.substr(12), scu->baud()));
    } else if (setting.rfind("tty:", 0) == 0 && setting.size() > 4) {
        scu->connect(std::make_shared<TtyLine>(setting.substr(4)));
        m.clock().set_real_time(true);
    } else {
        throw std::invalid_argument("VORN_SCU is loopback or send:TEXT (or echo-server:FOLDER, tty:DEVICE), not " + setting);
    }
}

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
    double pace = parse_pace(env("VORN_PACE", interactive ? "real" : "virtual"));
    // A host serial device answers in wall-clock time: the run keeps to it, at the card's speed.
    bool host_line = side == Side::PC && connect_com_ports_from_environment(m);
    m.clock().set_pace(host_line ? 1.0 : pace);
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
    if (auto f = env("VORN_FAULTS"); !f.empty())
        if (auto* fw = m.device<CardFirmware>()) fw->faults() = FwFaults::parse(f);
    if (auto l = env("VORN_SCU"); !l.empty()) connect_scu_line(m, l);
    if (auto f = env("VORN_FLASH_FAIL"); !f.empty()) {
        auto* flash = m.device<FlashChip>();
        if (!flash) throw std::invalid_argument("VORN_FLASH_FAIL: this machine has no flash chip");
        flash->fail_pages(f);
    }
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
            m = make_machine(Profile::of_model("PC"));
        }
        configure_from_environment(*m, side, interactive);
        LiveRun live(*m, name, card ? &card->path() : nullptr, isatty(1));
        RunResult r = run_program(*m, main, args);
        live.run_ended();
        // What the program left in a serial transmitter still goes out, as after a DOS program ends.
        // Time runs on in small steps, so the bytes keep their spacing on a real line.
        m->let_time_pass(100'000'000, 1'000'000);
        restore_host_terminal();
        if (!r.stopped.empty()) fprintf(stderr, "\n%s: %s\n", name, r.stopped.c_str());
        if (r.restarted) fprintf(stderr, "\n%s: the card restarted\n", name);
        if (card) card->save(*m);
        live.card_saved();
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
