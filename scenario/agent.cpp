/*
 * Plays a scenario against the emulated machine from inside its run. install_agent registers an
 * Agent as the run's hooks; started loads the scenario and adds a device whose wake-ups call
 * run_steps, which carries out steps until one has to wait. A failing step records its message and
 * artefacts and throws Failed, which stops the machine. When the run is over, ended tries the
 * steps still left against the finished program and writes the result file.
 */
#include "scenario/agent.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/card/card_firmware.h"
#include "platform/card/ramdisk_rom.h"
#include "platform/card/v40_scu.h"
#include "platform/host/card_dir.h"
#include "platform/host/host_main.h"
#include "platform/host/lcd_png.h"
#include "platform/host/live_channel.h"
#include "platform/lines/bit_timing.h"
#include "platform/lines/scripted_peer.h"
#include "platform/machine/uart8250.h"
#include "platform/run.h"
#include "scenario/picture.h"
#include "scenario/scenario.h"

namespace scenario {

namespace {

using platform::Machine;

// An unset variable and an empty one look the same to the callers, so setting VORN_SCENARIO_UPDATE
// to nothing leaves updating off.
std::string env(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

// A file that can't be opened gives an empty text, so ok is what tells it from an empty file.
std::string slurp(const std::string& path, bool& ok) {
    std::ifstream f(path, std::ios::binary);
    ok = bool(f);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void put(const std::string& path, const std::string& text) {
    platform::write_file_atomic(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Lets a condition written with plain line feeds match text that ends its lines with CR LF.
std::string without_cr(const std::string& t) {
    std::string out;
    for (char c : t)
        if (c != '\r') out += c;
    return out;
}

// Text as a scenario author reads it: control characters spelled, long text cut to its end.
std::string shown(const std::string& t, size_t keep = 240) {
    // The length is measured before control characters are spelled out: a text of 300 characters
    // keeps its last 240 behind three dots, and may grow again when spelled.
    std::string s = t.size() > keep ? t.substr(t.size() - keep) : t;
    return "\"" + std::string(t.size() > keep ? "..." : "") + spelled(s) + "\"";
}

// StepKeys and Driver hold a reference to the agent, and their members that call it are defined
// after the class.
class Agent;

// Keys may still come while the scenario has key or keypad steps to go, so a
// program waiting for a key waits for them.
class StepKeys : public platform::KeySource {
public:
    explicit StepKeys(const Agent& a) : a_(a) {}
    // Never delivers a key itself: do_step puts keys into the keyboard's script. This source is
    // there for finished, which tells whether more may come.
    std::optional<platform::KeyEvent> poll() override { return std::nullopt; }
    bool finished() const override;

private:
    const Agent& a_;
};

// Gives the agent its turns in virtual time: the machine wakes it like any timed device, and each
// wake-up tries the steps again.
class Driver : public platform::TimedDevice {
public:
    explicit Driver(Agent& a) : a_(a) {}
    std::string name() const override { return "scenario"; }
    void advance(uint64_t now_ns) override;

private:
    Agent& a_;
};

struct Failed {};  // the scenario failed; the run is stopped

// Lives through started, then advance many times, then ended. failed_ and done_stop_ mark the two
// stops the agent causes itself; ended_ makes input steps fail and waits give up at once.
class Agent : public platform::RunHooks {
public:
    void started(Machine& m) override {
        m_ = &m;
        s_ = load_scenario(env("VORN_SCENARIO"));
        out_dir_ = env("VORN_SCENARIO_OUT");
        fail_dir_ = env("VORN_SCENARIO_FAILURES");
        update_ = !env("VORN_SCENARIO_UPDATE").empty();
        drive_ = env("VORN_DRIVE_C");
        if (out_dir_.empty()) throw std::invalid_argument("VORN_SCENARIO_OUT names the run's folder (vcard test sets it)");
        if (m.clock().real_time())
            throw std::invalid_argument("the scenario depends on the wall clock (the run keeps to it): scenarios run "
                                        "on virtual time only");
        start_ns_ = m.clock().now_ns();
        // The limit counts from the start of the scenario, not from time zero of the machine's
        // clock.
        m.clock().set_budget_ns(start_ns_ + s_.limit_ns);
        // Remembers how many characters the console had already received, so that console_text can
        // leave out what was shown before the scenario began.
        if (auto* fw = m.device<platform::CardFirmware>()) console_base_ = fw->console().chars_put();
        for (auto& l : s_.lines) {
            auto peer = std::make_shared<platform::ScriptedPeer>();
            if (l == "scu") {
                auto* scu = m.device<platform::V40Scu>();
                if (!scu) throw std::invalid_argument("lines: scu: this card has no V40 serial unit");
                scu->connect(peer);
            } else {
                // The fourth character of the name is the port's digit: com2 gives 2.
                auto* u = platform::com_uart(m, l[3] - '0');
                if (!u || !u->fitted()) throw std::invalid_argument("lines: " + l + ": this machine has no " + l);
                u->connect(peer);
            }
            // Kept by name, since line steps, sent conditions and the artefacts look the peer up
            // here later.
            peers_.emplace_back(l, peer);
        }
        m.keyboard().set_source(std::make_shared<StepKeys>(*this));
        m.add_device(std::make_unique<Driver>(*this));
    }

    int ended(Machine& m, const platform::RunResult& r) override {
        ended_ = true;
        exit_code_ = r.exit_code;
        // Keeps the machine's reason for a stop, for the message of a wait that can no longer be
        // met. The agent's own stops are left out.
        if (!done_stop_ && !failed_) stopped_ = r.stopped;
        try {
            if (!failed_) {
                // Running out of virtual time fails the step that was pending. Otherwise the
                // remaining steps are tried once more, now with ended_ set, so conditions on the
                // exit code or the host's notes can be met.
                if (r.exit_code == platform::stop_code::BUDGET && next_ < s_.steps.size() && !done_stop_)
                    fail(s_.steps[next_], "the scenario's limit of " + seconds(s_.limit_ns) +
                                              " of virtual time passed" + waiting_for(s_.steps[next_]));
                run_steps(m.clock().now_ns());
            }
        } catch (const Failed&) {
        } catch (const std::exception& e) {
            // Errors other than a failed step also end up as a fail result instead of leaving the
            // run without one.
            failed_ = true;
            message_ = e.what();
        }
        // The first line is pass or fail, and a failure adds its message. Pictures written during
        // the run are listed after either.
        std::string result = failed_ ? "fail\nmessage " + message_ + "\n" : "pass\n";
        for (auto& u : updated_) result += "updated " + u + "\n";
        put(out_dir_ + "/" + RESULT_FILE, result);
        return failed_ ? 1 : 0;
    }

    // Steps from the next one on, as far as they go now.
    void run_steps(uint64_t now) {
        // Several steps may go through in one call with the same time. The first one that isn't
        // finished returns here and is tried again at the next wake-up, with its start time
        // unchanged.
        while (next_ < s_.steps.size()) {
            const Step& st = s_.steps[next_];
            if (!step_started_) step_started_ = true, step_start_ns_ = now;
            if (!do_step(st, now)) return;
            next_++;
            step_started_ = false;
        }
        if (!ended_) {
            // Every step is done and the program still runs: the scenario is over.
            done_stop_ = true;
            // done_stop_ is set before the throw, so ended doesn't take this stop for one of the
            // program's own.
            throw platform::RunStopped{"the scenario's steps are done; the program is stopped", 0};
        }
    }

    bool keys_to_come() const {
        // Starts at next_, so a step still being carried out counts as one to come.
        for (size_t i = next_; i < s_.steps.size(); i++)
            if (s_.steps[i].kind == Step::KEYS || s_.steps[i].kind == Step::PAD) return true;
        return false;
    }

    void advance(uint64_t now) {
        // Once the agent has stopped the run, further wake-ups must not carry out steps or replace
        // the message.
        if (failed_ || done_stop_) return;
        try {
            run_steps(now);
        } catch (const Failed&) {
            // Failed stays within this class; the machine is stopped with RunStopped instead, and
            // message_ is already filled in by then.
            throw platform::RunStopped{"the scenario failed: " + message_, 1};
        }
    }

private:
    static std::string seconds(uint64_t ns) {
        char b[32];
        snprintf(b, sizeof b, "%g s", double(ns) / 1e9);
        return b;
    }
    std::string waiting_for(const Step& st) const {
        if (st.kind != Step::WAIT) return "";
        std::string what;
        for (auto& c : st.conditions) what += (what.empty() ? "" : " and ") + c.describe();
        return " while waiting for " + what;
    }

    // Carries out a step: false while a wait goes on.
    bool do_step(const Step& st, uint64_t now) {
        Machine& m = *m_;
        switch (st.kind) {
        case Step::KEYS:
        case Step::PAD:
        case Step::SET:
        case Step::LINE:
            // Input needs a running program. Waits, expectations and LCD steps may still be tried
            // after its end.
            if (ended_) fail(st, "the program has ended (exit code " + std::to_string(exit_code_) + ") before this input");
            if (st.kind == Step::SET) {
                for (auto& [k, v] : st.sets) {
                    try {
                        // Settings are applied one by one: when the second of three is refused,
                        // the first stays in force and the step fails.
                        platform::apply_live_line(m, k + "=" + v);
                    } catch (const std::invalid_argument& e) {
                        fail(st, e.what());
                    }
                }
            } else if (st.kind == Step::LINE) {
                send_on_line(st, now);
            } else {
                // The step is done as soon as the keys are scripted. A wait for their effect has
                // to be a step of its own.
                m.keyboard().script(platform::parse_key_script(st.text), now);
            }
            return true;
        case Step::WAIT: {
            std::string seen;
            bool all = true;
            // All conditions must hold at the same moment. The check stops at the first that
            // doesn't, whose description in seen goes into the failure message.
            for (auto& c : st.conditions)
                if (!holds(c, now, seen)) {
                    all = false;
                    break;
                }
            if (all) return true;
            // Tested after the conditions, so a wait that the final state meets still passes;
            // otherwise waiting longer could change nothing.
            if (ended_)
                fail(st, "the program ended (exit code " + std::to_string(exit_code_) +
                             (stopped_.empty() ? "" : ": " + stopped_) + ")" + waiting_for(st) + "; " + seen);
            // The conditions were tried first, so even a time of zero gets one attempt. substr(14)
            // cuts the words " while waiting" from the text, leaving " for ...", and relies on
            // this being a wait step.
            if (now - step_start_ns_ >= st.within_ns)
                fail(st, "waited " + seconds(st.within_ns) + " of virtual time" + waiting_for(st).substr(14) + "; " + seen);
            return false;
        }
        case Step::EXPECT:
            for (auto& c : st.conditions) {
                // A fresh text for each condition, so the message tells what was found for the one
                // that failed.
                std::string seen;
                if (!holds(c, now, seen)) fail(st, "expected " + c.describe() + "; " + seen);
            }
            return true;
        case Step::LCD: lcd_step(st, now); return true;
        }
        return true;
    }

    // Schedules the whole text at once and doesn't wait for it to arrive. The spacing is taken
    // from the rate in force now and stays the same if the program changes the rate later.
    void send_on_line(const Step& st, uint64_t now) {
        for (auto& [name, peer] : peers_) {
            if (name != st.line) continue;
            uint32_t baud = 0;
            int bits = 10;
            if (name == "scu") {
                auto* scu = m_->device<platform::V40Scu>();
                baud = scu->baud(), bits = scu->bits_per_char();
            } else {
                auto* u = platform::com_uart(*m_, name[3] - '0');
                baud = u->baud(), bits = u->bits_per_char();
            }
            // Characters follow each other at line speed, the first a full character time from
            // now. At 9600 baud and 10 bits that is about 1.04 ms, then 2.08 ms. A rate of zero
            // counts as 9600.
            uint64_t t = now, step = platform::char_time_ns(baud ? baud : 9600, bits);
            for (char c : st.text) peer->send_at(t += step, uint8_t(c));
        }
    }

    platform::LcdFrame frame(uint64_t now) {
        auto* fw = m_->device<platform::CardFirmware>();
        if (!fw) return {};
        return platform::LcdFrame::of(fw->lcd(), &fw->console(), now);
    }

    std::string console_text() {
        auto* fw = m_->device<platform::CardFirmware>();
        if (!fw) return "";
        const auto& c = fw->console();
        // The characters put since the scenario began. If the transcript holds 1000 and 300 came
        // since then, the last 300 are returned; if more came than it holds, all of it is.
        uint64_t n = c.chars_put() - console_base_;
        const std::string& t = c.transcript();
        return without_cr(n >= t.size() ? t : t.substr(t.size() - n));
    }

    std::string screen_text() {
        std::string out;
        // Each row ends with a line feed, so a searched text can span rows.
        for (int r = 0; r < platform::VideoDisplay::ROWS; r++) out += m_->video().line(r) + "\n";
        return out;
    }

    std::string notes() {
        // Pushes out what this process still buffers for standard error before the file is read
        // back. A file that can't be read counts as empty notes.
        fflush(stderr);
        bool ok;
        return slurp(out_dir_ + "/" + STDERR_FILE, ok);
    }

    // Looks in the profile first, so an entry there wins over a live value of the same name. An
    // empty result is a real value unless known comes back false.
    std::string settings_value(const std::string& key, bool& known) {
        known = true;
        for (auto& [k, v] : m_->profile().entries())
            if (k == key) return v;
        if (auto* fw = m_->device<platform::CardFirmware>()) {
            if (key == "route") return std::to_string(fw->route);
            if (key == "console") return std::to_string(fw->console_sel[0]) + "," + std::to_string(fw->console_sel[1]);
            if (key == "contrast") return std::to_string(fw->lcd().contrast);
            if (key == "backlight") return std::to_string(fw->lcd().backlight);
            if (key == "inverted") return fw->lcd().inverted ? "yes" : "no";
            if (key == "display timeout") return std::to_string(fw->lcd().timeout_minutes);
            if (key == "scu baud code") return std::to_string(fw->scu_baud);
            // The set-up group's two set-ups, as vcard show gives them side by side.
            for (auto [prefix, setup] : {std::pair{"working.", &fw->working_setup}, {"recorded.", &fw->recorded_setup}})
                if (key.rfind(prefix, 0) == 0 && m_->profile().group_setup)
                    for (auto& [k, v] : setup->entries())
                        if (k == key.substr(strlen(prefix))) return v;
        }
        known = false;
        return "";
    }

    // Tests one condition without waiting. seen means something only after a false result, when it
    // says what was found instead.
    bool holds(const Condition& c, uint64_t now, std::string& seen) {
        switch (c.kind) {
        case Condition::CONSOLE: {
            std::string t = console_text();
            if (t.find(c.text) != std::string::npos) return true;
            seen = "the LCD console shows " + shown(t);
            return false;
        }
        case Condition::SCREEN: {
            if (c.row >= 0) {
                std::string line = m_->video().line(c.row);
                // Without a column the text may stand anywhere in the row; with one it must start
                // exactly there. The length test comes first because compare throws when the
                // column lies past the end of the row.
                bool ok = c.col < 0 ? line.find(c.text) != std::string::npos
                                    : line.size() >= size_t(c.col) && line.compare(c.col, c.text.size(), c.text) == 0;
                if (ok) return true;
                seen = "row " + std::to_string(c.row) + " of the screen is " + shown(line);
                return false;
            }
            std::string t = screen_text();
            if (t.find(c.text) != std::string::npos) return true;
            while (t.size() > 1 && t[t.size() - 2] == '\n') t.pop_back();
            seen = "the screen shows " + shown(t, 2000);
            return false;
        }
        case Condition::OUTPUT: {
            // All of standard output comes before all of standard error, whatever order the
            // program wrote them in.
            std::string t = without_cr(m_->out_text + m_->err_text);
            if (t.find(c.text) != std::string::npos) return true;
            seen = "the program wrote " + shown(t);
            return false;
        }
        case Condition::SENT: {
            for (auto& [name, peer] : peers_)
                if (name == c.line) {
                    // Everything sent since the start is searched, so a text that an earlier step
                    // already matched matches again.
                    std::string t(peer->sent.begin(), peer->sent.end());
                    if (t.find(c.text) != std::string::npos) return true;
                    seen = "the program sent " + shown(t) + " on " + name;
                }
            return false;
        }
        case Condition::PICTURE: {
            Image seen_img = render(frame(now), c.picture.region);
            Image golden;
            try {
                // An unreadable golden picture makes the condition false rather than ending the
                // run, so a wait goes on until its time is up.
                golden = read_png(c.picture.path);
            } catch (const std::exception& e) {
                seen = e.what();
                return false;
            }
            Difference d = compare(seen_img, golden);
            if (d.pixels <= c.picture.tolerance) return true;
            seen = difference_text(d, c.picture);
            // Kept for leave_artefacts, which writes both pictures and their difference if the
            // step fails.
            last_picture_ = {seen_img, golden, true};
            return false;
        }
        case Condition::EXIT:
            if (!ended_) {
                seen = "the program is still running";
                return false;
            }
            // A negative code in the condition accepts any exit code.
            if (c.code < 0 || c.code == exit_code_) return true;
            seen = "the exit code is " + std::to_string(exit_code_);
            return false;
        case Condition::TIME:
            // Time is counted from the start of the scenario.
            if (now - start_ns_ >= c.time_ns) return true;
            seen = "the time is " + seconds(now - start_ns_);
            return false;
        case Condition::NOTES: {
            if (!ended_) {
                seen = "the host writes its notes when the run has ended (wait: exit first)";
                return false;
            }
            std::string t = notes();
            if (t.find(c.text) != std::string::npos) return true;
            seen = "the host's notes are " + shown(t);
            return false;
        }
        case Condition::FILE: return file_holds(c, seen);
        case Condition::UNIT: return unit_holds(c, seen);
        case Condition::SETTING: {
            bool known;
            std::string v = settings_value(c.name, known);
            if (!known) {
                seen = "the card has no setting " + c.name;
                return false;
            }
            // The whole value must be equal; a part of it is not enough, unlike the text
            // conditions above.
            if (v == c.text) return true;
            seen = c.name + " is " + shown(v);
            return false;
        }
        }
        return false;
    }

    // Text and reference file are separate demands, and both must be met when both are given. With
    // neither, it is enough that the content could be read.
    bool bytes_match(const Condition& c, const std::string& got, const std::string& what, std::string& seen) {
        if (c.has_text && got != c.text) {
            seen = what + " holds " + shown(got);
            return false;
        }
        if (!c.equals.empty()) {
            bool ok;
            // The reference is a file on the host, compared byte for byte with its carriage
            // returns kept.
            std::string want = slurp(c.equals, ok);
            if (!ok) {
                seen = "cannot read " + c.equals;
                return false;
            }
            if (got != want) {
                seen = what + " (" + std::to_string(got.size()) + " bytes) differs from " + c.equals + " (" +
                       std::to_string(want.size()) + " bytes)";
                return false;
            }
        }
        return true;
    }

    bool file_holds(const Condition& c, std::string& seen) {
        bool ok;
        std::string got = slurp(drive_ + "/" + c.name, ok);
        // A file counts as absent when it can't be opened.
        if (c.absent) {
            if (!ok) return true;
            seen = c.name + " is on the drive";
            return false;
        }
        if (!ok) {
            seen = c.name + " is not on the drive";
            return false;
        }
        return bytes_match(c, got, c.name, seen);
    }

    bool unit_holds(const Condition& c, std::string& seen) {
        std::vector<platform::RamdiskRom*> roms;
        for (auto& d : m_->devices())
            if (auto* r = dynamic_cast<platform::RamdiskRom*>(d.get())) roms.push_back(r);
        const platform::RamdiskRom::Unit* unit = nullptr;
        platform::RamdiskRom* rom = nullptr;
        for (size_t i = 0; i < roms.size() && !unit; i++) {
            // With a ROM number only that ROM is searched. Without one, ROMs that have no units
            // are passed over and the search goes on until a unit matches.
            if (c.rom >= 0 ? int(i) != c.rom : roms[i]->units().empty()) continue;
            auto& units = roms[i]->units();
            // Goes from the back, so the last matching unit in the list is taken, or simply the
            // last one when no number is given.
            for (auto it = units.rbegin(); it != units.rend(); ++it)
                if (c.unit < 0 || it->number == c.unit) {
                    unit = &*it, rom = roms[i];
                    break;
                }
            if (c.rom >= 0) break;
        }
        if (!unit) {
            seen = "the card has no such RAMdisk unit";
            return false;
        }
        std::string img = out_dir_ + "/unit.img";
        // The tools need a file, so the image is written afresh for each attempt; a wait on a unit
        // therefore sees its present content.
        platform::write_file_atomic(img, file_system_of(rom->read_unit(*unit)));
        if (c.fsck) {
            std::string report;
            // With -n the check changes nothing in the image, so the file read below comes from
            // the unit as it was.
            int code = run_tool({"fsck.fat", "-n", img}, report);
            if (code != 0) {
                seen = "fsck.fat -n says (exit code " + std::to_string(code) + "): " + shown(report, 600);
                return false;
            }
        }
        if (!c.name.empty()) {
            std::string got;
            // Takes standard output alone, so that messages of the tool don't get mixed into the
            // file's bytes before they are compared.
            int code = run_tool({"mtype", "-i", img, "::" + c.name}, got, true);
            if (code != 0) {
                seen = c.name + " is not in the unit (mtype: " + shown(got, 200) + ")";
                return false;
            }
            return bytes_match(c, got, c.name + " in the unit", seen);
        }
        return true;
    }

    // The FAT volume of a unit's sectors: the first partition of a partitioned unit (a
    // partition table in sector 0, which is no boot sector), else the whole unit.
    static std::vector<uint8_t> file_system_of(std::vector<uint8_t> unit) {
        // A jump opcode, EB or E9, in the first byte marks a boot sector, so the unit has no
        // partition table and is returned whole.
        if (unit.size() < 512 || unit[510] != 0x55 || unit[511] != 0xAA || unit[0] == 0xEB || unit[0] == 0xE9)
            return unit;
        const uint8_t* e = &unit[0x1BE];
        // Bytes 8 to 11 of the first entry hold the starting sector, low byte first: 11 00 00 00
        // is sector 17, byte 8704. The top byte is widened before its shift to keep it out of the
        // sign bit.
        uint64_t start = uint64_t(e[8] | e[9] << 8 | e[10] << 16 | uint32_t(e[11]) << 24) * 512;
        // An empty entry, or a start outside the image, falls back to the whole unit, which also
        // keeps the iterator below in range.
        if (e[4] == 0 || start == 0 || start >= unit.size()) return unit;
        return std::vector<uint8_t>(unit.begin() + long(start), unit.end());
    }

    // A host tool's exit code, its standard output (and error, unless `out_only`) in `out`.
    static int run_tool(const std::vector<std::string>& argv, std::string& out, bool out_only = false) {
        int fds[2];
        if (pipe(fds) != 0) return -1;
        pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            if (!out_only) dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            // Set in the child, so the environment of the running emulator stays as it is.
            setenv("MTOOLS_SKIP_CHECK", "1", 1);
            std::vector<char*> a;
            for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
            a.push_back(nullptr);
            execvp(a[0], a.data());
            // Reached when the tool can't be started, with the shell's usual code for that. _exit
            // leaves without running the parent's exit handlers or flushing its copied buffers a
            // second time.
            _exit(127);
        }
        // The parent must give up its own write end, or read would never see the end of the
        // output.
        close(fds[1]);
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
        close(fds[0]);
        int status = 0;
        // Waited for after the output is drained; the other way round, a tool that fills the pipe
        // would block and never exit.
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string difference_text(const Difference& d, const Picture& p) {
        if (!d.same_size) return "the LCD picture is not the size of " + p.golden;
        // Positions refer to the whole LCD: a first difference at column 3 of a region that starts
        // at column 20 is given as 23.
        return std::to_string(d.pixels) + " pixel" + (d.pixels == 1 ? "" : "s") + " differ from " + p.golden +
               " (the first at " + std::to_string(d.first_x + (p.region.whole() ? 0 : p.region.x)) + "," +
               std::to_string(d.first_y + (p.region.whole() ? 0 : p.region.y)) + "; tolerance " +
               std::to_string(p.tolerance) + ")";
    }

    void lcd_step(const Step& st, uint64_t now) {
        if (!m_->device<platform::CardFirmware>()) fail(st, "this machine has no LCD");
        const Picture& p = st.picture;
        Image seen = render(frame(now), p.region);
        Image golden;
        bool missing = false;
        try {
            golden = read_png(p.path);
        } catch (const std::exception& e) {
            struct stat sb;
            // Tells a golden picture that doesn't exist from one that can't be read. The second
            // fails at once unless pictures are being updated.
            missing = ::stat(p.path.c_str(), &sb) != 0;
            if (!missing && !update_) fail(st, e.what());
        }
        Difference d = missing ? Difference{} : compare(seen, golden);
        if (!missing && d.pixels <= p.tolerance) return;
        if (update_) {
            // In update mode a missing or differing picture is replaced by what the LCD shows, and
            // the step passes; ended lists the change in the result.
            write_png(p.path, seen);
            updated_.push_back(p.golden + (missing ? " missing" : " changed"));
            return;
        }
        last_picture_ = {seen, golden, !missing};
        fail(st, missing ? "the golden picture " + p.golden + " is missing (vcard test --update writes it)"
                         : difference_text(d, p));
    }

    // Takes the step's number from its address, so st must be an element of s_.steps; the first is
    // step 1.
    [[noreturn]] void fail(const Step& st, const std::string& what) {
        failed_ = true;
        message_ = "step " + std::to_string(&st - s_.steps.data() + 1) + " (" + st.describe() + "): " + what;
        // The message has to be complete by now because step.txt contains it. Trouble with the
        // folder is added to the message and doesn't hide the reason for the failure.
        try {
            leave_artefacts(st);
        } catch (const std::exception& e) {
            message_ += " (the failure's folder could not be written: " + std::string(e.what()) + ")";
        }
        throw Failed{};
    }

    void leave_artefacts(const Step& st) {
        if (fail_dir_.empty()) return;
        std::filesystem::create_directories(fail_dir_);
        std::string d = fail_dir_ + "/";
        uint64_t now = m_->clock().now_ns();
        // The whole LCD as it is now, while seen.png below is the picture that was compared,
        // perhaps just a region.
        if (m_->device<platform::CardFirmware>()) write_png(d + "lcd.png", render(frame(now), Region{}));
        if (last_picture_.valid) {
            write_png(d + "seen.png", last_picture_.seen);
            if (last_picture_.have_golden) {
                write_png(d + "golden.png", last_picture_.golden);
                write_png(d + "diff.png", diff_picture(last_picture_.seen, last_picture_.golden));
            }
        }
        put(d + "screen.txt", screen_text());
        put(d + "transcript.txt", console_text());
        std::string lines;
        for (auto& [name, peer] : peers_)
            lines += name + ": " + shown(std::string(peer->sent.begin(), peer->sent.end()), 100000) + "\n";
        if (!lines.empty()) put(d + "lines.txt", lines);
        char at[64];
        snprintf(at, sizeof at, "at %.3f s of virtual time\n", double(now - start_ns_) / 1e9);
        // Starts with the scenario's path and the step's line, so the place can be found from this
        // file alone.
        put(d + "step.txt", s_.path + ":" + std::to_string(st.line_no) + ": " + message_ + "\n" + at);
    }

    // valid becomes true through the three-part constructor alone, so an agent that has compared
    // nothing writes no pictures. have_golden is false when the golden picture was missing.
    struct LastPicture {
        Image seen, golden;
        bool have_golden = false;
        bool valid = false;
        LastPicture() = default;
        LastPicture(Image s, Image g, bool have) : seen(std::move(s)), golden(std::move(g)), have_golden(have), valid(true) {}
    };

    Machine* m_ = nullptr;
    Scenario s_;
    std::string out_dir_, fail_dir_, drive_;
    bool update_ = false;
    uint64_t start_ns_ = 0, step_start_ns_ = 0, console_base_ = 0;
    // The first step not yet done. It grows as steps finish and never goes back.
    size_t next_ = 0;
    bool step_started_ = false, ended_ = false, failed_ = false, done_stop_ = false;
    int exit_code_ = 0;
    std::string message_, stopped_;  // stopped_: why the machine stopped the program, if it did
    std::vector<std::string> updated_;
    std::vector<std::pair<std::string, std::shared_ptr<platform::ScriptedPeer>>> peers_;
    LastPicture last_picture_;
};

bool StepKeys::finished() const { return !a_.keys_to_come(); }

void Driver::advance(uint64_t now_ns) {
    // The next wake-up is set before the steps run, because they may leave by an exception.
    wake_ns = now_ns + POLL_NS;
    a_.advance(now_ns);
}

}  // namespace

void install_agent() {
    if (env("VORN_SCENARIO").empty()) return;
    // Static because the run keeps a pointer to the hooks after this function has returned.
    static Agent agent;
    platform::set_run_hooks(&agent);
}

}  // namespace scenario
