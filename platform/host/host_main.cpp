#include "platform/host/host_main.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/boards/board.h"
#include "platform/card/analog_inputs.h"
#include "platform/card/card_firmware.h"
#include "platform/card/flash_chip.h"
#include "platform/card/v40_scu.h"
#include "platform/host/card_dir.h"
#include "platform/host/com_lines.h"
#include "platform/host/host_wait.h"
#include "platform/host/live_run.h"
#include "platform/host/screen_file.h"
#include "platform/host/terminal.h"
#include "platform/host/web_lines.h"
#include "platform/lines/echo_file_server.h"
#include "platform/lines/loopback.h"
#include "platform/lines/scripted_peer.h"
#include "platform/lines/tty_line.h"
#include "platform/machine/dos_services.h"
#include "platform/machine/pit8254.h"
#include "platform/machine/uart8250.h"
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

std::vector<FILE*> trace_files;
const char* program_name = "vorn";
RunHooks* run_hooks = nullptr;

// The host's notes on standard error, so that nothing a run did goes unseen.
bool quiet() { return !env("VORN_QUIET").empty(); }

// The last lines with text of console output, as a screen would show them last: a line that a
// CR rewrote as its last form; controls left out, so nothing reaches the terminal as a sequence.
std::vector<std::string> last_lines(const std::string& text, size_t most) {
    std::vector<std::string> lines;
    std::string line;
    auto end_line = [&] {
        if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
        line.clear();
    };
    bool cr = false;  // a CR not yet known to be the first half of a line end
    for (char ch : text) {
        auto c = uint8_t(ch);
        if (cr && c != '\n') line.clear();
        cr = c == '\r';
        if (c == '\n') end_line();
        else if (c == '\t') line += ' ';
        else if (c == 8 && !line.empty()) line.pop_back();
        else if (c >= 0x20 && c < 0x7F) line += char(c);
        else if (c >= 0x80) line += '?';
    }
    end_line();
    if (lines.size() > most) lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(most));
    return lines;
}

void repeat_last_lines(const std::string& text) {
    for (const auto& l : last_lines(text, 2)) fprintf(stderr, "%s: > %s\n", program_name, l.c_str());
}

// Text that reached the LCD console in this run and so not the terminal: its last two lines
// repeated, so that a message there is read without a second command.
void note_lcd_console(Machine& m, const std::string& dir) {
    auto* fw = m.device<CardFirmware>();
    if (!fw || fw->console().chars_put() == 0) return;
    const auto& c = fw->console();
    uint64_t lines = c.lines_put() + (c.transcript().empty() || c.transcript().back() != '\n' ? 1 : 0);
    fprintf(stderr, "%s: %llu line%s went to the LCD console, not to this terminal (vcard transcript %s shows them%s)\n",
            program_name, (unsigned long long)lines, lines == 1 ? "" : "s", dir.c_str(),
            fw->route == 2 ? "; vroute 1 sends the console back here" : "");
    const std::string& t = c.transcript();
    repeat_last_lines(t.substr(t.size() - size_t(std::min<uint64_t>(t.size(), c.chars_put()))));
}

// Text that went to no display at all in this run: the route held it back or had no reader.
void note_unheard_console(Machine& m) {
    auto* fw = m.device<CardFirmware>();
    if (!fw || fw->unheard_chars() == 0) return;
    const std::string& t = fw->unheard_tail();
    uint64_t lines = fw->unheard_lines() + (t.empty() || t.back() != '\n' ? 1 : 0);
    std::string route = fw->unheard_route() == 3 ? "3, held while a program waits for a key"
                        : fw->unheard_route() == 1 ? "1, the serial console, with no serial unit to carry it"
                                                    : std::to_string(fw->unheard_route()) + ", which no display shows";
    fprintf(stderr, "%s: %llu line%s of console text reached no one: the console route was %s (vroute 1 sends the "
                    "console back here)\n", program_name, (unsigned long long)lines, lines == 1 ? "" : "s", route.c_str());
    repeat_last_lines(t);
}

// The tones the speaker played, as a card's user hears them.
void note_tones(Machine& m) {
    auto* pit = m.device<Pit8254>();
    if (!pit || pit->tones().empty()) return;
    const auto& t = pit->tones();
    std::string list;
    for (size_t i = 0; i < t.size() && i < 4; i++) {
        char b[48];
        snprintf(b, sizeof b, "%s%.0f Hz for %.0f ms", i ? ", " : "", t[i].hz, t[i].ms());
        list += b;
    }
    if (t.size() > 4) list += ", and " + std::to_string(t.size() - 4) + " more";
    fprintf(stderr, "\n%s: the speaker played %zu tone%s: %s\n", program_name, t.size(), t.size() == 1 ? "" : "s",
            list.c_str());
}

// A COM port with nothing on its line that a program keeps polling (a search that can never be
// answered): said once, with the variable that connects it.
constexpr uint64_t UNCONNECTED_POLLS = 100'000;  // a tenth of a second of virtual time or more

void hint_unconnected_com_ports(Machine& m) {
    for (int n = 1; n <= 4; n++) {
        Uart8250* u = com_uart(m, n);
        if (!u || !u->fitted() || u->line_end()) continue;
        u->on_unconnected_polls(UNCONNECTED_POLLS, [n] {
            flush_host_output();
            fprintf(stderr, "\n%s: COM%d has nothing on its line; connect it with VORN_COM%d=ripl, tty:DEVICE or "
                            "loopback (docs/serial-lines.md)\n", program_name, n, n);
        });
    }
}

void hint_unconnected_scu(Machine& m) {
    auto* scu = m.device<V40Scu>();
    if (!scu || scu->line_end()) return;
    scu->on_unconnected_polls(UNCONNECTED_POLLS, [] {
        flush_host_output();
        fprintf(stderr, "\n%s: the serial unit has nothing on its line; connect it with VORN_SCU=tty:DEVICE, "
                        "echo-server:FOLDER, send:TEXT or loopback (docs/transfer.md)\n", program_name);
    });
}

// On a card without a V40 (a QB10), the serial unit's relocation registers are ports nobody
// answers: a program that looks for the unit there is told once that the card has none.
class NoScuNote : public Device {
public:
    std::string name() const override { return "no-serial-unit note"; }
    std::vector<PortRange> ports() const override {
        return {{scu::PORT_SULA, 1}, {scu::PORT_OPHA, 1}, {scu::PORT_OPCN, 1}};
    }
    bool io_read(uint16_t, uint8_t&) override { return note(); }
    bool io_write(uint16_t, uint8_t) override { return note(); }

private:
    bool note() {
        if (!said_)
            fprintf(stderr, "\n%s: this card has no V40 serial unit (its CPU is an 8086); the QB20, 7R15 and "
                            "3T5x cards have one\n", program_name);
        said_ = true;
        return false;  // the bus floats, as on the card
    }
    bool said_ = false;
};

void note_missing_scu(Machine& m) {
    if (m.device<CardFirmware>() && !m.device<V40Scu>()) m.add_device(std::make_unique<NoScuNote>());
}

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
    } else if ((setting.rfind("tty:", 0) == 0 && setting.size() > 4) || setting == "web") {
        // web: the pane of the workbench's panel of this card, named in the card's folder.
        std::string card = env("VORN_CARD", env("HOME", ".") + "/.vorn/card");
        std::string device = setting == "web" ? web_line_device(card, "SCU", "VORN_SCU") : setting.substr(4);
        auto tty = std::make_shared<TtyLine>(device);
        tty->attach(m.clock().pacer());
        scu->connect(tty);
        m.clock().set_real_time(true);
        host::take_realtime_priority(host::REALTIME_PRIORITY);
    } else {
        throw std::invalid_argument("VORN_SCU is loopback or send:TEXT (or echo-server:FOLDER, tty:DEVICE, web), not " + setting);
    }
}

// A run held in host code (a loop of the program's own whose length its input decides, which
// never reaches the machine) would hear no stop: its budget is virtual time that does not pass,
// and the machine takes a signal only at its next look. While the machine has not looked for
// STILL_NS of wall time, the watchdog ends the process itself: on a signal from the host, or once
// the run has had its budget in wall time, or on the host escape typed at the terminal. The terminal is put back; the card is not saved (it is
// as it was before the run, whole).
class Watchdog {
public:
    static constexpr auto STILL = std::chrono::milliseconds(1000);
    Watchdog(Machine& m, std::optional<uint64_t> budget_ns) : m_(m), budget_ns_(budget_ns) {
        thread_ = std::thread([this] { watch(); });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> l(mu_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    void watch() {
        using clock = std::chrono::steady_clock;
        auto start = clock::now(), still_since = start;
        uint64_t looks = m_.looks();
        std::unique_lock<std::mutex> l(mu_);
        while (!cv_.wait_for(l, std::chrono::milliseconds(50), [this] { return done_; })) {
            auto now = clock::now();
            if (uint64_t n = m_.looks(); n != looks) looks = n, still_since = now;
            if (now - still_since < STILL) continue;
            if (host_signal.load() == 2 || host_escape_typed()) end(stop_code::HOST_STOP, "stopped from the host");
            if (budget_ns_ && uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count()) >= *budget_ns_) {
                char b[96];
                snprintf(b, sizeof b, "run budget of %.3f s used up", double(*budget_ns_) / 1e9);
                end(stop_code::BUDGET, b);
            }
        }
    }
    [[noreturn]] static void end(int code, const char* why) {
        restore_host_terminal();
        fprintf(stderr, "\n%s: %s (the run was held in host code)\n", program_name, why);
        fflush(stderr);
        _exit(code);
    }
    Machine& m_;
    std::optional<uint64_t> budget_ns_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

void set_run_hooks(RunHooks* hooks) { run_hooks = hooks; }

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
    if (side == Side::PC && !quiet()) hint_unconnected_com_ports(m);
    m.clock().set_pace(host_line ? 1.0 : pace);
    if (host_line) host::take_realtime_priority(host::REALTIME_PRIORITY);
    if (auto b = env("VORN_BUDGET"); !b.empty()) {
        char* end = nullptr;
        double s = strtod(b.c_str(), &end);
        if (!end || *end || s <= 0) throw std::invalid_argument("VORN_BUDGET is a number of seconds, not " + b);
        m.clock().set_budget_ns(m.clock().now_ns() + uint64_t(s * 1e9));
    }
    // VORN_TRACE=FILE, or FILE,FILE: text, or JSON lines for a name ending in .jsonl.
    if (auto t = env("VORN_TRACE"); !t.empty()) {
        for (size_t from = 0; from <= t.size();) {
            size_t comma = t.find(',', from);
            std::string name = t.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            from = comma == std::string::npos ? t.size() + 1 : comma + 1;
            FILE* f = name.empty() ? nullptr : fopen(name.c_str(), "w");
            if (!f) throw std::invalid_argument("cannot write the trace file " + name);
            trace_files.push_back(f);
            m.trace().to_file(f, trace_file_is_json(name));
        }
        m.trace().keep_lines(false);  // the files have them
    }
    if (auto s = env("VORN_TRACE_SECTORS"); !s.empty()) {
        if (s != "on" && s != "off") throw std::invalid_argument("VORN_TRACE_SECTORS is on or off, not " + s);
        m.trace().show_sectors(s == "on");
    }
    // Analog inputs for this run: VORN_ADC_N for channel N, VORN_TEMP for the sensor.
    if (auto* in = m.device<AnalogInputs>()) {
        for (size_t ch = 0; ch < in->channels(); ch++)
            if (auto s = env(("VORN_ADC_" + std::to_string(ch)).c_str()); !s.empty()) in->set("adc." + std::to_string(ch), s);
        if (auto s = env("VORN_TEMP"); !s.empty()) in->set("temp", s);
    }
    if (auto f = env("VORN_FAULTS"); !f.empty())
        if (auto* fw = m.device<CardFirmware>()) fw->faults() = FwFaults::parse(f);
    if (auto l = env("VORN_SCU"); !l.empty()) connect_scu_line(m, l);
    if (side == Side::CARD && !quiet()) hint_unconnected_scu(m), note_missing_scu(m);
    if (auto f = env("VORN_FLASH_FAIL"); !f.empty()) {
        auto* flash = m.device<FlashChip>();
        if (!flash) throw std::invalid_argument("VORN_FLASH_FAIL: this machine has no flash chip");
        flash->fail_pages(f);
    }
    m.set_host_signal(&host_signal);
}

int host_main(const char* name, Side side, int argc, char** argv, ProgramMain main, const char* model) {
    Args args(argv + 1, argv + argc);
    program_name = name;
    bool interactive = isatty(0);
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    signal(SIGHUP, on_signal);
    try {
        std::unique_ptr<CardDir> card;
        std::string card_dir_shown, pc_dir;
        std::unique_ptr<Machine> m;
        if (side == Side::CARD) {
            std::string dir = env("VORN_CARD");
            if (dir.empty()) {
                std::string home = env("HOME", ".");
                std::string vorn = home + "/.vorn";
                dir = vorn + "/card";
                if (!CardDir::exists(dir)) {
                    mkdir(vorn.c_str(), 0755);
                    CardDir::make(dir, Profile::new_card("QB10"));
                    fprintf(stderr, "%s: made a new QB10 card at %s\n", name, dir.c_str());
                }
            }
            struct stat st;
            if (::stat(dir.c_str(), &st) != 0) {
                std::string fit = std::string(model) == "QB10" ? "" : std::string(" --model ") + model;
                throw CardError("no card at " + dir + " (make one with: vcard make " + dir + fit + ")");
            }
            card = std::make_unique<CardDir>(dir);
            card_dir_shown = dir;
            m = card->load();
        } else {
            m = make_machine(Profile::of_model("PC"));
            // The PC's folder, where a run leaves its text screen: made when missing, and
            // one that cannot be written stops the run before it starts.
            if (pc_dir = env("VORN_PC"); !pc_dir.empty()) {
                mkdir(pc_dir.c_str(), 0755);
                struct stat st;
                if (::stat(pc_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(pc_dir.c_str(), W_OK) != 0)
                    throw CardError("VORN_PC: cannot write the PC's folder " + pc_dir);
            }
        }
        configure_from_environment(*m, side, interactive);
        LiveRun live(*m, name, card ? &card->path() : nullptr, isatty(1));
        if (run_hooks) run_hooks->started(*m);
        RunResult r;
        {
            std::optional<uint64_t> budget;
            if (auto b = m->clock().budget_ns()) budget = *b - m->clock().now_ns();
            Watchdog watchdog(*m, budget);
            r = run_program(*m, main, args);
        }
        live.run_ended();
        // What the program left in a serial transmitter still goes out, as after a DOS program ends.
        // Time runs on in steps shorter than a character at 115200 baud, so the bytes keep their
        // spacing on a real line and a burst leaves when its first byte is out.
        // A line that fails meanwhile (its far end gone) ends the run as it would have during it.
        try {
            m->let_time_pass(100'000'000, 10'000);
        } catch (const RunStopped& s) {
            if (r.stopped.empty()) r.stopped = s.why, r.exit_code = s.code;
        }
        restore_host_terminal();
        if (!r.stopped.empty()) {
            // The machine knows no card folder: the host names it where a message asks for one.
            if (auto at = r.stopped.find("vcard reset DIR"); at != std::string::npos && card)
                r.stopped.replace(at + 12, 3, card_dir_shown);
            fprintf(stderr, "\n%s: %s\n", name, r.stopped.c_str());
        }
        if (r.restarted) fprintf(stderr, "\n%s: the card restarted\n", name);
        if (!quiet()) {
            note_tones(*m);
            if (card && !live.showing_lcd()) note_lcd_console(*m, card_dir_shown);
            if (card) note_unheard_console(*m);
        }
        if (card) card->save(*m);
        if (!pc_dir.empty()) write_screen_files(pc_dir, m->video());
        live.card_saved();
        for (FILE* f : trace_files) fclose(f);
        return run_hooks ? run_hooks->ended(*m, r) : r.exit_code;
    } catch (const RunStopped& s) {
        restore_host_terminal();
        fprintf(stderr, "\n%s: %s\n", name, s.why.c_str());
        return s.code;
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
