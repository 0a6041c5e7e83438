#include "workbench/bench.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "platform/card/analog_inputs.h"
#include "platform/boards/board.h"
#include "platform/card/card_firmware.h"
#include "platform/host/gif_capture.h"
#include "platform/host/card_dir.h"
#include "platform/host/host_main.h"
#include "platform/host/lcd_png.h"
#include "platform/host/live_channel.h"
#include "platform/host/live_run.h"
#include "platform/host/web_lines.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"

extern char** environ;

namespace workbench {

using namespace platform;
namespace net = boost::asio;

namespace {

void put(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(char(uint8_t(v >> (8 * i))));
}

// Text as a JSON string; bytes above 7Fh are taken as Latin-1, controls escaped.
std::string json(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += char(c);
        else if (c == '\n') out += "\\n";
        else if (c < 0x20 || c == 0x7F) {
            char b[8];
            snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else if (c >= 0x80) {
            out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::vector<std::string> split_tabs(const std::string& s) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        size_t tab = s.find('\t', at);
        parts.push_back(s.substr(at, tab - at));
        if (tab == std::string::npos) return parts;
        at = tab + 1;
    }
}

std::string read_whole(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw std::runtime_error("cannot read " + path);
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    ::close(fd);
    return out;
}

bool exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

std::string lcd_message(int card, const LcdFrame& f, int first, int count) {
    std::string m;
    m.reserve(LCD_HEADER + size_t(count) * f.width);
    put(m, 1, 1), put(m, uint64_t(card), 1), put(m, f.width, 2), put(m, f.height, 2);
    put(m, uint64_t(first), 2), put(m, uint64_t(count), 2), put(m, f.inverted ? 1 : 0, 1), put(m, 0, 1);
    for (uint8_t s = 0; s < shade::COUNT; s++) {
        Rgb c = f.colour(s);
        put(m, c.r, 1), put(m, c.g, 1), put(m, c.b, 1);
    }
    put(m, uint16_t(f.cursor_x), 2), put(m, uint16_t(f.cursor_y), 2), put(m, uint16_t(f.cursor_w), 2);
    put(m, uint32_t(f.time_ns / 1'000'000), 4);
    m.append(reinterpret_cast<const char*>(f.pixels.data()) + size_t(first) * f.width, size_t(count) * f.width);
    return m;
}

std::string lcd_update(int card, const LcdFrame* sent, const LcdFrame& f) {
    bool same_shape = sent && sent->width == f.width && sent->height == f.height;
    int first = 0, last = f.height - 1;
    if (same_shape) {
        auto row_same = [&](int y) {
            return std::equal(f.pixels.begin() + y * f.width, f.pixels.begin() + (y + 1) * f.width,
                              sent->pixels.begin() + y * f.width);
        };
        while (first <= last && row_same(first)) first++;
        while (last >= first && row_same(last)) last--;
        bool meta_same = f.inverted == sent->inverted && f.backlight == sent->backlight &&
                         f.cursor_x == sent->cursor_x && f.cursor_y == sent->cursor_y && f.cursor_w == sent->cursor_w;
        if (first > last && meta_same) return "";
    }
    int count = first > last ? 0 : last - first + 1;
    return lcd_message(card, f, count ? first : 0, count);
}

struct Card {
    int index = 0;
    bool pc = false;  // the PC model: no folder of its own, its channel in a private one
    std::string dir, model;
    size_t adc = 0;
    std::unique_ptr<Machine> check;  // the card as it is at rest: inputs are checked against it
    LcdFrame frame, sent;
    bool have_frame = false, have_sent = false, running = false, was_running = false;
    int64_t state_time = -2;
    std::string pace = "real";
    // A program the page started.
    pid_t child = -1;
    int keys_fd = -1;  // its standard input, held open: keys come through the live channel
    std::unique_ptr<net::posix::stream_descriptor> out;
    std::array<char, 4096> buf{};
    bool out_open = false, child_done = false;
    int exit_code = 0;
    std::string program;
    // An animated recording the page asked for: the frames played into a machine of the card's
    // model that only holds them, recorded as VORN_CAPTURE records a run.
    std::unique_ptr<Machine> rec_machine;
    std::unique_ptr<GifCapture> rec;
    std::string rec_path;
    bool recorded = false;
    // Serial lines whose far end is the page: a pty pair each for as long as the line is
    // ticked, the program on its slave as on any host serial device (tty:, or web, which
    // finds the slave's name in the panel's folder), the page's pane on its master.
    struct Line {
        std::string name;  // COM1..COM4 on the PC, SCU on a card
        std::string path;  // the pty's slave, named in the panel's folder (web.scu, web.com1, ...)
        int master = -1, slave = -1;
        std::unique_ptr<net::posix::stream_descriptor> in;
        std::array<char, 4096> buf{};
    };
    std::vector<std::string> lines_wanted;
    std::vector<std::unique_ptr<Line>> lines;
    // The video display's text screen, asked of the running program through its channel.
    int screen_sock = -1;
    std::unique_ptr<net::posix::stream_descriptor> screen_in;
    std::array<char, 8192> screen_buf{};
    std::string screen_sent;
};

namespace {

void show_frame(Machine& m, const LcdFrame& f) {
    auto* fw = m.device<CardFirmware>();
    Lcd& lcd = fw->lcd();
    if (lcd.width() != f.width || lcd.height() != f.height) return;
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++) lcd.put(x, y, f.pixels[size_t(y) * f.width + size_t(x)]);
    lcd.inverted = f.inverted;
    lcd.backlight = f.backlight;
    fw->console().cursor_shown = false;
    if (f.time_ns > m.clock().now_ns()) m.clock().advance(f.time_ns - m.clock().now_ns());
}

}  // namespace

struct Bench::Impl {
    Impl(net::io_context& io, WebServer& web, BenchOptions o) : io(io), web(web), opt(std::move(o)), timer(io) {}
    net::io_context& io;
    WebServer& web;
    BenchOptions opt;
    net::steady_timer timer;
    std::vector<std::unique_ptr<Card>> cards;
    std::string private_dir;  // the server's own: the PC's channel, the recordings
    uint64_t looks = 0;

    void note(int card, const std::string& text) {
        web.broadcast("{\"t\":\"note\",\"card\":" + std::to_string(card) + ",\"text\":" + json(text) + "}", false);
    }
    static std::string line_names(const Card& c) {
        std::string s;
        for (auto& l : c.lines) s += (s.empty() ? "" : ",") + json(l->name);
        return s;
    }
    void read_line(Card& c, Card::Line& l) {
        l.in->async_read_some(net::buffer(l.buf), [this, &c, &l](boost::system::error_code ec, size_t n) {
            if (ec) return;
            web.broadcast("{\"t\":\"line\",\"card\":" + std::to_string(c.index) + ",\"line\":" + json(l.name) +
                              ",\"text\":" + json(std::string(l.buf.data(), n)) + "}",
                          false);
            read_line(c, l);
        });
    }
    void close_line(Card& c, Card::Line& l) {
        ::unlink(web_line_file(c.dir, l.name).c_str());
        if (l.in) l.in->close();  // the master with it
        if (l.slave >= 0) ::close(l.slave);
    }
    void close_lines(Card& c) {
        for (auto& l : c.lines) close_line(c, *l);
        c.lines.clear();
    }
    // The panes ticked: a pty for each new one (its slave's name in the panel's folder, for
    // VORN_SCU=web and VORN_COMn=web), and the ones no longer ticked closed.
    void open_lines(Card& c) {
        for (auto it = c.lines.begin(); it != c.lines.end();) {
            if (std::find(c.lines_wanted.begin(), c.lines_wanted.end(), (*it)->name) == c.lines_wanted.end()) {
                close_line(c, **it);
                it = c.lines.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& name : c.lines_wanted) {
            if (std::any_of(c.lines.begin(), c.lines.end(), [&](auto& l) { return l->name == name; })) continue;
            auto l = std::make_unique<Card::Line>();
            l->name = name;
            char path[256] = {};
            struct termios raw{};
            cfmakeraw(&raw);
            cfsetspeed(&raw, B115200);
            if (openpty(&l->master, &l->slave, path, &raw, nullptr) != 0)
                throw std::runtime_error(std::string("cannot make a pty for ") + name + ": " + strerror(errno));
            fcntl(l->master, F_SETFD, FD_CLOEXEC);
            fcntl(l->slave, F_SETFD, FD_CLOEXEC);
            l->path = path;
            l->in = std::make_unique<net::posix::stream_descriptor>(io, l->master);
            std::string named = l->path + "\n";
            write_file_atomic(web_line_file(c.dir, name), std::vector<uint8_t>(named.begin(), named.end()));
            read_line(c, *l);
            c.lines.push_back(std::move(l));
        }
    }
    std::string status(const Card& c) const {
        return "{\"t\":\"status\",\"card\":" + std::to_string(c.index) + ",\"running\":" + (c.running ? "true" : "false") +
               ",\"started\":" + (c.child > 0 ? "true" : "false") + ",\"program\":" + json(c.program) +
               ",\"lines\":[" + line_names(c) + "]}";
    }
    std::string hello() const {
        std::string s = "{\"t\":\"hello\",\"cards\":[";
        for (auto& c : cards) {
            if (c->index) s += ",";
            s += "{\"dir\":" + json(c->pc ? "the PC" : c->dir) + ",\"model\":" + json(c->model) +
                 ",\"adc\":" + std::to_string(c->adc) + ",\"pc\":" + (c->pc ? "true" : "false") + "}";
        }
        s += "],\"programs\":[";
        for (size_t i = 0; i < opt.programs.size(); i++) s += (i ? "," : "") + json(opt.programs[i]);
        return s + "]}";
    }

    // The picture to show: the running program's last published frame, else the card at rest.
    void update(Card& c) {
        if (c.pc) {
            c.running = c.child > 0 && !c.child_done && exists(c.dir + "/" + LIVE_SOCKET);
            return;
        }
        if (auto f = read_live_frame(c.dir)) {
            c.frame = std::move(*f);
            c.running = c.have_frame = true;
            return;
        }
        int64_t t = file_mtime_ns(c.dir + "/" + CardDir::STATE);
        c.running = false;
        if (t == c.state_time && c.have_frame) return;
        try {
            auto m = CardDir(c.dir, CardDir::Access::Look).load();
            auto* fw = m->device<CardFirmware>();
            c.frame = LcdFrame::of(fw->lcd(), &fw->console(), 0);
            c.have_frame = true;
            c.state_time = t;
        } catch (const std::exception&) {
            // Being written just now: looked at again next time.
        }
    }

    // What changed since the last picture sent.
    void send_changes(Card& c) {
        if (!c.have_frame) return;
        std::string m = lcd_update(c.index, c.have_sent ? &c.sent : nullptr, c.frame);
        if (m.empty()) return;
        web.broadcast(std::move(m), true);
        c.sent = c.frame;
        c.have_sent = true;
    }

    void read_output(Card& c) {
        c.out->async_read_some(net::buffer(c.buf), [this, &c](boost::system::error_code ec, size_t n) {
            if (ec) {
                c.out_open = false;
                return;
            }
            web.broadcast("{\"t\":\"out\",\"card\":" + std::to_string(c.index) + ",\"text\":" +
                              json(std::string(c.buf.data(), n)) + "}",
                          false);
            read_output(c);
        });
    }

    void reap(Card& c) {
        if (c.child <= 0) return;
        if (!c.child_done) {
            int st = 0;
            if (waitpid(c.child, &st, WNOHANG) != c.child) return;
            c.child_done = true;
            c.exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        if (c.out_open) return;  // what it wrote last is shown before its end
        if (c.keys_fd >= 0) ::close(c.keys_fd), c.keys_fd = -1;
        c.out.reset();
        c.child = -1;
        web.broadcast("{\"t\":\"exit\",\"card\":" + std::to_string(c.index) + ",\"program\":" + json(c.program) +
                          ",\"code\":" + std::to_string(c.exit_code) + "}",
                      false);
        web.broadcast(status(c), false);
    }

    // Asks the running program for its text screen; the answer comes to read_screen.
    void ask_screen(Card& c) {
        if (c.screen_sock < 0) {
            c.screen_sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_un self{};
            self.sun_family = AF_UNIX;
            if (c.screen_sock < 0 || ::bind(c.screen_sock, reinterpret_cast<sockaddr*>(&self), sizeof(sa_family_t)) != 0) {
                if (c.screen_sock >= 0) ::close(c.screen_sock), c.screen_sock = -1;
                return;
            }
            c.screen_in = std::make_unique<net::posix::stream_descriptor>(io, c.screen_sock);
            read_screen(c);
        }
        sockaddr_un to{};
        to.sun_family = AF_UNIX;
        std::string path = c.dir + "/" + LIVE_SOCKET;
        if (path.size() >= sizeof to.sun_path) return;
        memcpy(to.sun_path, path.c_str(), path.size() + 1);
        // Connected each time (the run's socket is new with each run): answers come from it alone.
        if (::connect(c.screen_sock, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
            ::send(c.screen_sock, "screen", 6, MSG_DONTWAIT);
    }
    void read_screen(Card& c) {
        c.screen_in->async_read_some(net::buffer(c.screen_buf), [this, &c](boost::system::error_code ec, size_t n) {
            if (ec) return;
            std::string a(c.screen_buf.data(), n);
            const std::string lead = "ok: screen ";
            if (a.rfind(lead, 0) == 0 && a.size() == lead.size() + 2 * 80 * 25 + 2) {
                std::string m;
                m += char(2), m += char(uint8_t(c.index));
                m += a.substr(lead.size());
                if (m != c.screen_sent) {
                    c.screen_sent = m;
                    web.broadcast(m, true);
                }
            }
            read_screen(c);
        });
    }

    void look() {
        looks++;
        for (auto& c : cards) {
            if (c->running && web.clients() > 0 && looks % 8 == 0) ask_screen(*c);
            update(*c);
            send_changes(*c);
            if (c->rec && c->have_frame) {
                show_frame(*c->rec_machine, c->frame);
                c->rec->advance(c->rec_machine->clock().now_ns());
            }
            reap(*c);
            if (c->running != c->was_running) {
                c->was_running = c->running;
                web.broadcast(status(*c), false);
            }
        }
    }

    void schedule() {
        timer.expires_after(std::chrono::milliseconds(opt.look_ms));
        timer.async_wait([this](boost::system::error_code ec) {
            if (ec) return;
            look();
            schedule();
        });
    }

    std::string program_path(const std::string& name) {
        if (name.find('/') != std::string::npos) {
            // One of the user's own: an executable file, run as it is (no shell).
            struct stat st;
            if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & 0111) ||
                access(name.c_str(), X_OK) != 0)
                throw std::invalid_argument("no program at " + name);
            return name;
        }
        if (std::find(opt.programs.begin(), opt.programs.end(), name) == opt.programs.end())
            throw std::invalid_argument("no kit program " + name + " (a program of your own is named by its path)");
        return opt.program_dir + "/" + name;
    }

    std::string run(Card& c, const std::vector<std::string>& args) {
        if (args.empty() || args[0].empty()) throw std::invalid_argument("run what?");
        if (c.child > 0) throw std::invalid_argument("the page's " + c.program + " is still running on this card");
        if (!c.pc && exists(c.dir + "/" + LIVE_SOCKET) && read_live_frame(c.dir))
            throw std::invalid_argument("a program is running on the card; stop it first");
        std::string path = program_path(args[0]);
        parse_pace(c.pace);
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + strerror(errno));
        if (pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]), ::close(in[1]);
            throw std::runtime_error(std::string("pipe: ") + strerror(errno));
        }
        std::vector<std::string> env_strings;
        for (char** e = environ; *e; e++) {
            std::string v = *e;
            for (const char* drop : {"VORN_CARD=", "VORN_VIEW=", "VORN_PACE=", "VORN_CAPTURE=", "VORN_LIVE="})
                if (v.rfind(drop, 0) == 0) v.clear();
            if (!v.empty()) env_strings.push_back(v);
        }
        env_strings.push_back((c.pc ? "VORN_LIVE=" : "VORN_CARD=") + c.dir);
        for (auto& l : c.lines) {
            std::string var = l->name == "SCU" ? "VORN_SCU=" : "VORN_" + l->name + "=";
            for (auto& e : env_strings)
                if (e.rfind(var, 0) == 0) e.clear();
            env_strings.push_back(var + "tty:" + l->path);
        }
        env_strings.erase(std::remove(env_strings.begin(), env_strings.end(), std::string()), env_strings.end());
        env_strings.push_back("VORN_VIEW=off");
        env_strings.push_back("VORN_PACE=" + c.pace);
        std::vector<char*> argv, envp;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (size_t i = 1; i < args.size(); i++) argv.push_back(const_cast<char*>(args[i].c_str()));
        argv.push_back(nullptr);
        for (auto& e : env_strings) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = fork();
        if (pid < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            signal(SIGPIPE, SIG_DFL);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        c.child = pid;
        c.child_done = false;
        c.keys_fd = in[1];
        c.program = args[0];
        c.out = std::make_unique<net::posix::stream_descriptor>(io, out[0]);
        c.out_open = true;
        read_output(c);
        web.broadcast(status(c), false);
        return "started " + args[0];
    }

    std::string command(Card& c, const std::string& line) {
        std::string answer, why;
        if (!ask_live(c.dir, line, answer, why, 1500)) throw std::invalid_argument(why);
        if (answer.rfind("error: ", 0) == 0) throw std::invalid_argument(answer.substr(7));
        return answer.substr(answer.rfind("ok: ", 0) == 0 ? 4 : 0);
    }

    std::string send(Card& c, const std::string& line) {
        std::string why;
        if (!send_live(c.dir, line, why, 500)) throw std::invalid_argument(why);
        return "";
    }

    std::string request(const std::string& text) {
        auto p = split_tabs(text);
        if (p.size() < 2) throw std::invalid_argument("CARD<tab>COMMAND expected");
        char* end = nullptr;
        long n = strtol(p[0].c_str(), &end, 10);
        if (*end || p[0].empty() || n < 0 || size_t(n) >= cards.size()) throw std::invalid_argument("no card " + p[0]);
        Card& c = *cards[size_t(n)];
        const std::string& cmd = p[1];
        std::string arg = p.size() > 2 ? p[2] : "";
        if (cmd == "run") return run(c, std::vector<std::string>(p.begin() + 2, p.end()));
        if (cmd == "stop") {
            if (!c.running && c.child > 0) {
                kill(c.child, SIGTERM);  // not yet on the channel
                return "stopping";
            }
            return command(c, "stop");
        }
        if (cmd == "reset") {
            if (c.running) return command(c, "reset");
            if (c.pc) throw std::invalid_argument("no program is running on the PC");
            CardDir card(c.dir);
            auto m = card.load();
            m->reset();
            card.save(*m);
            return "the card was reset";
        }
        if (cmd == "pause" || cmd == "go") return command(c, cmd);
        if (cmd == "record") {
            if (c.pc) throw std::invalid_argument("a PC has no LCD to record");
            if (c.rec) throw std::invalid_argument("already recording");
            c.rec_machine = make_machine(Profile::of_model(c.model));
            if (c.have_frame) show_frame(*c.rec_machine, c.frame);
            c.rec_path = private_dir + "/card" + std::to_string(c.index) + ".gif";
            c.rec = std::make_unique<GifCapture>(*c.rec_machine, c.rec_path);
            return "recording";
        }
        if (cmd == "record-end") {
            if (!c.rec) throw std::invalid_argument("not recording");
            c.rec->finish();
            int frames = c.rec->frames_written();
            c.rec.reset();
            c.rec_machine.reset();
            c.recorded = true;
            web.broadcast("{\"t\":\"recorded\",\"card\":" + std::to_string(c.index) + "}", false);
            return "recorded " + std::to_string(frames) + " frames";
        }
        if (cmd == "pace") {
            parse_pace(arg);
            c.pace = arg;
            return c.running ? command(c, "pace " + arg) : "pace " + arg + " for the next run";
        }
        if (cmd == "input") {
            auto eq = arg.find('=');
            auto* in = c.check ? c.check->device<AnalogInputs>() : nullptr;
            if (eq == std::string::npos || !in) throw std::invalid_argument("expected adc.N=SCRIPT or temp=SCRIPT, not " + arg);
            in->set(arg.substr(0, eq), arg.substr(eq + 1));  // names the input and the fault
            return send(c, arg);
        }
        if (cmd == "keys") {
            parse_key_script(arg);
            return send(c, "keys=" + arg);
        }
        if (cmd == "lines") {
            // The serial lines the next run has on the page: COM1..COM4 on the PC, SCU on a card.
            std::vector<std::string> want;
            for (size_t i = 2; i < p.size(); i++) {
                if (p[i].empty()) continue;
                bool ok = c.pc ? (p[i].size() == 4 && p[i].rfind("COM", 0) == 0 && p[i][3] >= '1' && p[i][3] <= '4')
                               : p[i] == "SCU";
                if (!ok) throw std::invalid_argument(p[i] + " is not a line of " + (c.pc ? "the PC (COM1 to COM4)" : "a card (SCU)"));
                want.push_back(p[i]);
            }
            c.lines_wanted = want;
            open_lines(c);
            std::string names;
            for (auto& w : want) names += (names.empty() ? "" : " ") + w;
            return want.empty() ? "no line on the page" : "on the page: " + names + " (the page's runs have them; " +
                                                              "a program started elsewhere joins with VORN_" +
                                                              (c.pc ? "COMn" : "SCU") + "=web)";
        }
        if (cmd == "send" && p.size() == 4) {
            for (auto& l : c.lines)
                if (l->name == p[2]) {
                    const std::string& b = p[3];
                    for (size_t done = 0; done < b.size();) {
                        ssize_t n = ::write(l->master, b.data() + done, b.size() - done);
                        if (n <= 0) throw std::invalid_argument("cannot write to " + p[2] + ": " + strerror(errno));
                        done += size_t(n);
                    }
                    return "";
                }
            throw std::invalid_argument(p[2] + " is not on the page (tick it)");
        }
        if (cmd == "pad" && p.size() == 5) return send(c, "pad=" + p[2] + "," + p[3] + "," + p[4]);
        throw std::invalid_argument("the page asked for " + cmd + ", which this server does not know");
    }
};

Bench::Bench(net::io_context& io, WebServer& web, BenchOptions o) : impl_(std::make_unique<Impl>(io, web, std::move(o))) {
    for (auto& dir : impl_->opt.cards) {
        auto c = std::make_unique<Card>();
        c->index = int(impl_->cards.size());
        c->dir = dir;
        c->check = CardDir(dir, CardDir::Access::Look).load();
        if (!c->check->device<CardFirmware>()) throw CardError("a PC has no LCD: " + dir);
        c->model = c->check->profile().model;
        if (auto* in = c->check->device<AnalogInputs>()) c->adc = in->channels();
        impl_->cards.push_back(std::move(c));
    }
    // A folder of this server's own (the owner's only): the PC's channel, the recordings.
    const char* tmp = getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorn-serve-XXXXXX";
    std::vector<char> name(base.begin(), base.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) throw CardError("cannot make a folder in " + base.substr(0, base.rfind('/')) + ": " + strerror(errno));
    impl_->private_dir = name.data();
    // The PC, for the kit's PC programs.
    if (::mkdir((impl_->private_dir + "/pc").c_str(), 0700) == 0) {
        auto c = std::make_unique<Card>();
        c->index = int(impl_->cards.size());
        c->pc = true;
        c->dir = impl_->private_dir + "/pc";
        c->model = "PC";
        impl_->cards.push_back(std::move(c));
    }
    web.on_open = [this](WebServer::Client cl) {
        impl_->web.send(cl, impl_->hello(), false);
        for (auto& c : impl_->cards) {
            if (c->have_sent) impl_->web.send(cl, lcd_message(c->index, c->sent, 0, c->sent.height), true);
            if (!c->screen_sent.empty()) impl_->web.send(cl, c->screen_sent, true);
            impl_->web.send(cl, impl_->status(*c), false);
        }
    };
    web.on_text = [this](WebServer::Client cl, const std::string& text) {
        std::string card = text.substr(0, text.find('\t'));
        std::string said;
        bool ok = true;
        try {
            said = impl_->request(text);
        } catch (const std::exception& e) {
            said = e.what();
            ok = false;
        }
        if (!said.empty())
            impl_->web.send(cl, "{\"t\":\"note\",\"card\":" + json(card) + ",\"ok\":" + (ok ? "true" : "false") +
                                    ",\"text\":" + json(said) + "}",
                            false);
    };
    web.on_get = [this](const std::string& name) -> std::optional<Reply> {
        // card/N/lcd.png: the LCD shown now, as vcard png draws it.
        unsigned n = 0;
        int used = 0;
        if (sscanf(name.c_str(), "card/%u/lcd.png%n", &n, &used) == 1 && size_t(used) == name.size() &&
            n < impl_->cards.size() && impl_->cards[n]->have_frame) {
            auto png = lcd_png(impl_->cards[n]->frame);
            return Reply{"image/png", std::string(png.begin(), png.end())};
        }
        // card/N/record.gif: the last recording the page made.
        if (sscanf(name.c_str(), "card/%u/record.gif%n", &n, &used) == 1 && size_t(used) == name.size() &&
            n < impl_->cards.size() && impl_->cards[n]->recorded) {
            try {
                std::string gif = read_whole(impl_->cards[n]->rec_path);
                return Reply{"image/gif", gif};
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    };
    impl_->look();
    impl_->schedule();
}

Bench::~Bench() {
    impl_->timer.cancel();
    for (auto& c : impl_->cards)
        if (c->child > 0) {
            // Stopped as from the host; one that does not end within 2 s is killed.
            if (!c->child_done) {
                kill(c->child, SIGTERM);
                int waited = 0;
                while (waitpid(c->child, nullptr, WNOHANG) == 0) {
                    if (waited++ == 200) {
                        kill(c->child, SIGKILL);
                        waitpid(c->child, nullptr, 0);
                        break;
                    }
                    usleep(10000);
                }
            }
            if (c->keys_fd >= 0) ::close(c->keys_fd);
        }
    for (auto& c : impl_->cards) {
        impl_->close_lines(*c);
        if (c->screen_in) c->screen_in->close();  // the socket with it
    }
    for (auto& c : impl_->cards) {
        c->rec.reset();
        if (c->pc) {
            ::unlink((c->dir + "/" + LIVE_SOCKET).c_str());
            ::unlink((c->dir + "/" + LIVE_LCD).c_str());
            ::rmdir(c->dir.c_str());
        }
        if (!c->rec_path.empty()) ::unlink(c->rec_path.c_str());
    }
    ::rmdir(impl_->private_dir.c_str());
    impl_->web.on_open = nullptr;
    impl_->web.on_text = nullptr;
    impl_->web.on_get = nullptr;
}

void Bench::look() { impl_->look(); }
std::string Bench::request(const std::string& text) { return impl_->request(text); }

std::string Bench::pc_folder() const {
    for (auto& c : impl_->cards)
        if (c->pc) return c->dir;
    return "";
}

}  // namespace workbench
