// The kit's programs across real line ends on a busy host: two processes
// joined by a socat pty pair, paced to the wall clock, while busy threads of
// the benchmark's own load every core.
//
//   pullfile fetching from xferhost on a virtual 3T50, N fetches a rate
//   bootfeed loading an image into riplcard (the RIPL client model on a pty)
//
// Beside them, over a paced line (two ptys and a relay of the benchmark's that
// passes each direction's bytes on at most at the character rate, 10 bits a
// character, with at most 16 characters of idle credit, as a UART's FIFO):
//
//   pullfile as above, for comparing with lrzsz on the same line
//   lrzsz    sz sending a file to rz (ZMODEM), for reference: the same sizes
//            as the pullfile runs at that rate, the file checked on arrival
//   tinyterm interactive on a virtual PC, its COM1 the line; the benchmark at
//            the far end sends lines of text as fast as the line takes them
//            while tinyterm's key script types 200 characters
//
// The load: LOAD x (number of cores) threads spinning at normal priority for
// as long as the runs under load last (never longer than --load-limit
// seconds). For each rate it reports the runs completed, the time-outs and
// damaged packets the client counted ("T" and "#" marks), and the payload
// rate against the protocol's ceiling:
//   pullfile  per 1024-byte block the acknowledgement (7 characters, 5 ms after
//             its first), xferhost's 6 ms gap and 5 ms pause, the block's 1031
//             characters, pullfile's 5 ms gap; per fetch the request and file
//             information the same way (10-bit characters, the PC's 8N1)
//   bootfeed  the image phase's rate / 20 (every byte goes out and comes back);
//             the rate reported is the image over the whole run, so it includes
//             the search at 1200 baud and the header (about 0.6 s a run)
//   lrzsz     the files that arrived whole, their payload rate from sz's start
//             until it has ended (rz has the file by then) against the line's
//             rate / 10, and the rate of pullfile over the paced line at that
//             rate (run just before) over lrzsz's
//   latency   the benchmark as a client of the transfer protocol of its own
//             against xferhost over a socat pair: how late each packet's first
//             byte came after the packet that asked for it, beyond what the
//             line and the protocol take (median, 99th centile, most)
//   tinyterm  characters sent, those shown on its screen (its standard output,
//             a file) in order and unchanged, those lost and those shown that
//             were never sent; the rate is the characters shown intact over
//             the time from the first one sent until the last one was on the
//             screen, against rate / 10; and of the typed keys, how many came
//             back intact across the line (tinyterm has no echo)
//
// usage: serial_lines_bench [--smoke] [--idle-only | --loaded-only] [--load 2.5] [--load-limit 900] [--bin DIR]
//                           [--only pullfile|bootfeed|lrzsz|tinyterm|latency]
// --smoke: two short runs of pullfile and bootfeed and one of lrzsz and
// tinyterm at 115200 under a short load (a check that the benchmark works, not
// a measurement). --only runs one program's lines; --load 0 runs without load.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;
using clock_type = std::chrono::steady_clock;

std::string bin = KIT_BIN_DIR;
std::string work;

double seconds_since(clock_type::time_point t0) { return std::chrono::duration<double>(clock_type::now() - t0).count(); }

std::string read_file(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A host path as the PC's DOS names it (its C: is the host's root).
std::string dos_name(const std::string& host_path) {
    std::string n = "C:" + host_path;
    for (auto& c : n)
        if (c == '/') c = '\\';
    return n;
}

std::string pattern(size_t n, unsigned seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++) s[i] = char((i * 131 + seed * 7 + i / 977) & 0xFF);
    return s;
}

// Starts a program with extra environment; its output goes to `out`. With a
// `line` (a tty), that is its standard input and output instead and `out` gets
// its standard error; with a `folder`, it runs there.
pid_t start(const std::string& program, const std::vector<std::string>& args, const Env& env, const std::string& out,
            const std::string& line = "", const std::string& folder = "") {
    pid_t pid = fork();
    if (pid == 0) {
        for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (line.empty()) {
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0), dup2(fd, 1), dup2(fd, 2);
        } else {
            int tty = open(line.c_str(), O_RDWR | O_NOCTTY);
            dup2(tty, 0), dup2(tty, 1), dup2(fd, 2);
        }
        std::vector<char*> argv;
        std::string path = program[0] == '/' ? program : bin + "/" + program;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Waits (at most limit_s) until process pid has the device `path` open: a server is serving once it
// has its line (its greeting, into a log file, stays in its output buffer until it ends).
void wait_until_open(pid_t pid, const std::string& path, double limit_s) {
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) return;
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (auto t0 = std::chrono::steady_clock::now();
         std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < limit_s; usleep(10000)) {
        DIR* d = opendir(fds.c_str());
        if (!d) return;  // gone
        bool open = false;
        while (dirent* e = readdir(d)) {
            char to[PATH_MAX];
            ssize_t n = readlink((fds + "/" + e->d_name).c_str(), to, sizeof to - 1);
            if (n > 0 && std::string(to, size_t(n)) == real) open = true;
        }
        closedir(d);
        if (open) return;
    }
}

int wait_for(pid_t pid, double limit_s) {
    auto t0 = clock_type::now();
    for (;;) {
        int st;
        if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (seconds_since(t0) > limit_s) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return -1;
        }
        usleep(2000);
    }
}

// socat takes real-time priority where the host allows it, as the paced line's
// threads do: the wire is not what a busy host stalls (a serial driver hands
// bytes on from the interrupt, not from a process waiting for a CPU).
struct PtyPair {
    std::string a, b;
    pid_t pid = -1;
    bool realtime = false;
    explicit PtyPair(const std::string& tag) : a(work + "/" + tag + "_pc"), b(work + "/" + tag + "_card") {
        pid = start("socat", {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b}, {}, work + "/" + tag + "_socat.log");
        sched_param sp{};
        sp.sched_priority = 20;
        realtime = sched_setscheduler(pid, SCHED_FIFO, &sp) == 0;
        struct stat st;
        for (int i = 0; i < 400 && (stat(a.c_str(), &st) || stat(b.c_str(), &st)); i++) usleep(5000);
    }
    ~PtyPair() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

// A line that keeps to its baud rate, as the wire between two UARTs does (a
// socat pair passes bytes as fast as they come): two ptys, whose slave sides
// the programs open, and a thread per direction that passes bytes from one
// master to the other at most at the character rate (10 bits a character). A
// thread spends a budget of characters refilled from the monotonic clock, in
// pieces of a millisecond's worth (at least a character); idle time
// banks at most a FIFO's worth (16 characters), so a burst leaves at the rate.
// The threads take real-time priority where the host allows it, so that the
// wire itself is not what the load stalls.
class PacedLine {
public:
    explicit PacedLine(uint32_t rate) : rate_(rate) {
        if (!open_pty(a_) || !open_pty(b_)) return;
        a = a_.path, b = b_.path;
        ab_ = std::thread([this] { pass(a_.master, b_.master); });
        ba_ = std::thread([this] { pass(b_.master, a_.master); });
        bool ab = raise(ab_), ba = raise(ba_);
        realtime = ab && ba;
    }
    ~PacedLine() {
        stop_ = true;
        if (ab_.joinable()) ab_.join();
        if (ba_.joinable()) ba_.join();
        for (Pty* p : {&a_, &b_})
            for (int fd : {p->master, p->slave})
                if (fd >= 0) close(fd);
    }
    bool ok() const { return !a.empty(); }
    // The b side's slave, for a benchmark that plays that end itself (non-blocking).
    int b_end() const { return b_.slave; }

    std::string a, b;  // the slave sides' paths
    bool realtime = false;

private:
    struct Pty {
        int master = -1, slave = -1;
        std::string path;
    };
    // Both ends raw at the line's rate (a pty keeps the rate for whoever asks),
    // the slave held open here so that a program closing it leaves the line up.
    bool open_pty(Pty& p) {
        char name[256];
        if (openpty(&p.master, &p.slave, name, nullptr, nullptr) != 0) return false;
        p.path = name;
        struct termios t;
        tcgetattr(p.slave, &t);
        cfmakeraw(&t);
        cfsetspeed(&t, rate_ == 9600 ? B9600 : rate_ == 19200 ? B19200 : rate_ == 57600 ? B57600 : B115200);
        tcsetattr(p.slave, TCSANOW, &t);
        for (int fd : {p.master, p.slave}) {
            fcntl(fd, F_SETFL, O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        return true;
    }
    static bool raise(std::thread& t) {
        sched_param sp{};
        sp.sched_priority = 20;
        return pthread_setschedparam(t.native_handle(), SCHED_FIFO, &sp) == 0;
    }
    // Bytes are taken from the sender as soon as they come, into a buffer of
    // 4096 (a serial driver's), so that what a program has written is on its
    // way even when it then flushes its output and ends at once (a pty's
    // flush would throw away what the relay has not read yet); from there
    // they go on at the rate.
    void pass(int from, int to) {
        const double per_s = rate_ / 10.0, fifo = 16;
        const size_t piece = size_t(std::max(1.0, std::floor(per_s / 1000))), room = 4096;
        double budget = fifo;
        auto last = clock_type::now();
        std::string queue;
        while (!stop_) {
            auto now = clock_type::now();
            budget = std::min(fifo, budget + std::chrono::duration<double>(now - last).count() * per_s);
            last = now;
            bool stuck = false;  // the far side is not reading
            if (!queue.empty() && budget >= double(std::min(queue.size(), piece))) {
                ssize_t w = write(to, queue.data(), std::min(queue.size(), size_t(budget)));
                if (w > 0) {
                    queue.erase(0, size_t(w));
                    budget -= double(w);
                } else {
                    stuck = true;
                }
            }
            // Wait for input while there is room, until the next piece is due.
            double need = queue.empty() ? 0 : double(std::min(queue.size(), piece)) - budget;
            int64_t ns = queue.empty() ? 20000000 : stuck ? 1000000 : need > 0 ? int64_t(need / per_s * 1e9) : 0;
            timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
            pollfd p{from, short(queue.size() < room ? POLLIN : 0), 0};
            if (ppoll(&p, 1, &ts, nullptr) > 0 && (p.revents & POLLIN)) {
                char buf[4096];
                ssize_t n = read(from, buf, room - queue.size());
                if (n > 0) queue.append(buf, size_t(n));
            }
        }
    }

    uint32_t rate_;
    Pty a_, b_;
    std::atomic<bool> stop_{false};
    std::thread ab_, ba_;
};

// The CPUs this process may run on (its affinity), not all the host has.
unsigned usable_cpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The busy threads: every core kept busy at normal priority until stopped or the limit.
struct Load {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    Load(double factor, double limit_s) {
        unsigned n = unsigned(factor * usable_cpus() + 0.5);
        for (unsigned i = 0; i < n; i++)
            threads.emplace_back([this, limit_s] {
                auto t0 = clock_type::now();
                volatile uint64_t x = 0;
                while (!stop.load(std::memory_order_relaxed) && seconds_since(t0) < limit_s)
                    for (int k = 0; k < 100000; k++) x = x + uint64_t(k);
            });
    }
    ~Load() {
        stop = true;
        for (auto& t : threads) t.join();
    }
    size_t size() const { return threads.size(); }
};

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) n++;
    return n;
}

double pullfile_ceiling(uint32_t rate, size_t bytes) {
    double ch = 10.0 / rate;
    double blocks = double((bytes + 1023) / 1024);
    double per_block = 0.005 + 7 * ch + 0.006 + 0.005 + 1031 * ch + 0.005;
    double framing = blocks * per_block + 2 * (0.005 + 140 * ch + 0.006 + 0.005 + 140 * ch + 0.005) + 0.005;
    return double(bytes) / framing;
}

// Over a socat pair, or with `paced` over the paced line that the lrzsz runs use.
double pullfile_runs(const char* label, uint32_t rate, int fetches, size_t bytes, bool paced = false) {
    std::string tag = std::string(paced ? "pfp" : "pf") + std::to_string(rate) + label;
    std::string drive = work + "/" + tag + "_drive", got = work + "/" + tag + "_got", card = work + "/" + tag + "_3t50";
    mkdir(drive.c_str(), 0755), mkdir(got.c_str(), 0755);
    std::vector<std::string> data;
    for (int i = 0; i < fetches; i++) {
        data.push_back(pattern(bytes, unsigned(i)));
        write_file(drive + "/F" + std::to_string(i), data.back());
    }
    if (wait_for(start("vcard", {"make", card, "--model", "3T50"}, {}, work + "/" + tag + "_vcard.log"), 20) != 0) {
        printf("pullfile %s %u: vcard make failed\n", label, rate);
        return 0;
    }
    std::optional<PtyPair> socat;
    std::optional<PacedLine> relay;
    std::string pc_end, card_end;
    if (paced) {
        relay.emplace(rate);
        pc_end = relay->a, card_end = relay->b;
    } else {
        socat.emplace(tag);
        pc_end = socat->a, card_end = socat->b;
    }
    pid_t host = start("xferhost", {std::to_string(rate)},
                       {{"VORN_CARD", card}, {"VORN_DRIVE_C", drive}, {"VORN_SCU", "tty:" + card_end}}, work + "/" + tag + "_host.log");
    // Fetches start once the server is serving (its start-up flushes the line).
    wait_until_open(host, card_end, 30);
    usleep(50000);
    int ok = 0;
    size_t timeouts = 0, damaged = 0;
    double busy_s = 0;
    for (int i = 0; i < fetches; i++) {
        std::string name = "F" + std::to_string(i), local = got + "/" + name;
        std::vector<std::string> args = {name, dos_name(local), "3F8", std::to_string(rate)};
        if (i + 1 == fetches) args.push_back("Q");
        std::string log = work + "/" + tag + "_fetch" + std::to_string(i) + ".log";
        auto t0 = clock_type::now();
        int code = wait_for(start("pullfile", args, {{"VORN_COM1", "tty:" + pc_end}}, log), 60 + 40.0 * double(bytes) / rate);
        double took = seconds_since(t0);
        // Each mark starts with a carriage return (a line of its own where output is not a terminal).
        std::string said = read_file(log);
        for (auto& c : said)
            if (c == '\r') c = '\n';
        timeouts += count(said, "\nT");
        damaged += count(said, "\n#");
        if (code == 0 && read_file(local) == data[size_t(i)]) {
            ok++;
            busy_s += took;
        }
    }
    if (wait_for(host, 5) < 0) printf("  (xferhost did not end on Q)\n");
    double rate_Bps = ok ? double(ok) * double(bytes) / busy_s : 0;
    double ceiling = pullfile_ceiling(rate, bytes);
    printf("pullfile<-xferhost %-6s %6u baud: %2d/%d fetches of %zu bytes%s, %zu time-outs (%.2f per MB), %zu damaged, "
           "%.0f B/s of %.0f ceiling = %.3f\n",
           label, rate, ok, fetches, bytes,
           paced ? (relay->realtime ? " over the paced line" : " over the paced line (its threads at normal priority)")
                 : (socat->realtime ? "" : " (socat at normal priority)"),
           timeouts,
           double(timeouts) * 1048576.0 / (double(fetches) * double(bytes)), damaged, rate_Bps, ceiling, rate_Bps / ceiling);
    fflush(stdout);
    return rate_Bps;
}

// The latency of a host line: the benchmark is a client of the transfer protocol of its own on a
// socat pair, xferhost the server. For each packet it times the first byte against the packet
// that asked for it, less what the line and the protocol take before an answer can start (the
// asking packet's characters, the 6 ms gap that ends it, the 5 ms pause before an answer): what
// is left is how late the line end let the first byte go, beside two character times (at least
// 2 ms), what a wire would give. A line end that wrote a burst whole, last byte and all, at the
// time of its first, showed about the asking packet's own line time here (the far end answered
// before the run was through sending). Reported: the median, the 99th centile and the most.
uint16_t xfer_sum(uint8_t kind, const std::string& data, uint16_t param) {
    unsigned s = unsigned(data.size()) + kind + param + 0xDEAD;
    for (unsigned char c : data) s += c;
    return uint16_t(s);
}

std::string xfer_packet(uint8_t kind, uint16_t param, const std::string& data = "") {
    uint16_t sum = xfer_sum(kind, data, param), n = uint16_t(data.size());
    std::string p = {char(sum & 0xFF), char(sum >> 8), char(kind), char(n & 0xFF), char(n >> 8), char(param & 0xFF),
                     char(param >> 8)};
    return p + data;
}

void latency_runs(const char* label, uint32_t rate, int fetches, size_t bytes) {
    std::string tag = std::string("lat") + std::to_string(rate) + label;
    std::string drive = work + "/" + tag + "_drive", card = work + "/" + tag + "_3t50";
    mkdir(drive.c_str(), 0755);
    write_file(drive + "/F", pattern(bytes, 9));
    if (wait_for(start("vcard", {"make", card, "--model", "3T50"}, {}, work + "/" + tag + "_vcard.log"), 20) != 0) {
        printf("latency %s %u: vcard make failed\n", label, rate);
        return;
    }
    PtyPair socat(tag);
    pid_t host = start("xferhost", {std::to_string(rate)},
                       {{"VORN_CARD", card}, {"VORN_DRIVE_C", drive}, {"VORN_SCU", "tty:" + socat.b}}, work + "/" + tag + "_host.log");
    wait_until_open(host, socat.b, 30);
    usleep(50000);
    int fd = open(socat.a.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    struct termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    // The card's serial unit frames a character in 11 bits (two stop bits): the asking packet
    // takes that long a character to reach xferhost.
    const double char_s = 11.0 / rate;
    std::vector<double> late_ms;
    int whole = 0, lost = 0;
    std::string buf;
    // n bytes within `limit` seconds; the time the first of them came.
    auto take = [&](size_t n, double limit, clock_type::time_point& first) {
        auto t0 = clock_type::now();
        bool seen = !buf.empty();
        if (seen) first = t0;
        while (buf.size() < n && seconds_since(t0) < limit) {
            struct pollfd pf{fd, POLLIN, 0};
            if (poll(&pf, 1, 10) <= 0) continue;
            char b[4096];
            ssize_t got = read(fd, b, sizeof b);
            if (got <= 0) continue;
            if (!seen) first = clock_type::now(), seen = true;
            buf.append(b, size_t(got));
        }
        if (buf.size() < n) return std::string();
        std::string out = buf.substr(0, n);
        buf.erase(0, n);
        return out;
    };
    for (int f = 0; f < fetches; f++) {
        std::string name(129, '\0');
        name[0] = 1, name[1] = 'F';
        std::string ask = xfer_packet(2, 0, name + std::string(4, '\0'));
        uint16_t block = 0;
        bool ok = false;
        for (;;) {
            auto asked = clock_type::now();
            if (write(fd, ask.data(), ask.size()) != ssize_t(ask.size())) break;
            clock_type::time_point first;
            std::string head = take(7, 1.0, first);
            if (head.empty()) break;
            size_t n = uint8_t(head[3]) | size_t(uint8_t(head[4])) << 8;
            clock_type::time_point rest;
            std::string data = take(n, 2.0 + double(n) * char_s * 2, rest);
            if (data.size() != n) break;
            double owed = double(ask.size()) * char_s + 0.006 + 0.005;
            late_ms.push_back((std::chrono::duration<double>(first - asked).count() - owed) * 1000);
            uint8_t kind = uint8_t(head[2]);
            if (kind == 5) {
                ok = true;
                break;
            }
            block = kind == 3 ? 1 : kind == 9 ? uint16_t(block + 1) : block;
            ask = xfer_packet(10, block);
        }
        std::string end = xfer_packet(f + 1 == fetches ? 7 : 5, 0);
        if (write(fd, end.data(), end.size()) < 0) break;
        usleep(30000);
        ok ? whole++ : lost++;
        buf.clear();
    }
    close(fd);
    wait_for(host, 5);
    std::sort(late_ms.begin(), late_ms.end());
    auto at = [&](double q) { return late_ms.empty() ? 0.0 : late_ms[size_t(q * double(late_ms.size() - 1))]; };
    printf("latency xferhost->line %-6s %6u baud: %2d/%d fetches of %zu bytes%s, %zu packets, first byte late by "
           "median %.2f ms, 99%% %.2f ms, most %.2f ms (two character times: %.2f ms)\n",
           label, rate, whole, fetches, bytes, socat.realtime ? "" : " (socat at normal priority)", late_ms.size(),
           at(0.5), at(0.99), late_ms.empty() ? 0.0 : late_ms.back(), std::max(2.0, 2000 * char_s));
    fflush(stdout);
}

void bootfeed_runs(const char* label, uint32_t rate, int loads, size_t bytes) {
    std::string tag = std::string("bf") + std::to_string(rate) + label;
    std::string image = work + "/" + tag + ".bin";
    write_file(image, pattern(bytes, 3));
    int ok = 0;
    double busy_s = 0;
    for (int i = 0; i < loads; i++) {
        PtyPair pty(tag + std::to_string(i));
        std::string got = work + "/" + tag + "_got" + std::to_string(i);
        pid_t card = start("riplcard", {pty.b, "--once", "--out", got}, {}, work + "/" + tag + "_card" + std::to_string(i) + ".log");
        usleep(100000);
        auto t0 = clock_type::now();
        int code = wait_for(start("bootfeed", {dos_name(image), "/b" + std::to_string(rate)}, {{"VORN_COM1", "tty:" + pty.a}},
                                  work + "/" + tag + "_feed" + std::to_string(i) + ".log"),
                            60 + 40.0 * double(bytes) / rate);
        double took = seconds_since(t0);
        int card_code = wait_for(card, 5);
        if (code == 0 && card_code == 0 && read_file(got) == read_file(image)) {
            ok++;
            busy_s += took;
        }
    }
    double rate_Bps = ok ? double(ok) * double(bytes) / busy_s : 0;
    double ceiling = rate / 20.0;
    printf("bootfeed->riplcard %-6s %6u baud: %2d/%d loads of %zu bytes, %.0f B/s of %.0f ceiling = %.3f\n", label, rate, ok,
           loads, bytes, rate_Bps, ceiling, rate_Bps / ceiling);
    fflush(stdout);
}

// lrzsz for reference: sz sending a file to rz over a paced line (ZMODEM, which
// streams where the kit's protocol waits for each block's acknowledgement).
void lrzsz_runs(const char* label, uint32_t rate, int sends, size_t bytes, double pullfile_Bps) {
    std::string tag = std::string("lz") + std::to_string(rate) + label;
    int ok = 0;
    double busy_s = 0;
    bool realtime = true;
    std::string why;
    int stopped = 0;
    for (int i = 0; i < sends; i++) {
        std::string name = "LZ" + std::to_string(i), from = work + "/" + tag + "_from" + std::to_string(i),
                    to = work + "/" + tag + "_to" + std::to_string(i);
        mkdir(from.c_str(), 0755), mkdir(to.c_str(), 0755);
        std::string data = pattern(bytes, unsigned(i) + 11);
        write_file(from + "/" + name, data);
        PacedLine line(rate);
        if (!line.ok()) {
            printf("lrzsz sz->rz       %-6s %6u baud: no pty for the paced line (%s)\n", label, rate, strerror(errno));
            return;
        }
        realtime = realtime && line.realtime;
        double limit = 30 + 40.0 * double(bytes) / rate;
        std::string log = work + "/" + tag + "_" + std::to_string(i);
        pid_t rz = start("rz", {"-b", "-y"}, {}, log + "_rz.log", line.b, to);
        auto t0 = clock_type::now();
        int sent = wait_for(start("sz", {"-b", name}, {}, log + "_sz.log", line.a, from), limit);
        double took = seconds_since(t0);
        // sz ends once rz has the file and has said so; its last two bytes
        // ("OO", over and out) go just before it flushes its line, which on a
        // pty (where draining does not wait for the far end) may throw them
        // away before the relay reads them; rz then waits 10 s for them. So rz
        // gets 2 s, and is stopped after that (counted) if the file is whole.
        int got = wait_for(rz, 2);
        if (sent == 127 || got == 127) {
            printf("lrzsz sz->rz       %-6s %6u baud: sz or rz would not start (is lrzsz installed?)\n", label, rate);
            return;
        }
        if (sent == 0 && (got == 0 || got == -1) && read_file(to + "/" + name) == data) {
            ok++;
            busy_s += took;
            stopped += got == -1;
        } else if (why.empty()) {
            why = " (first failure: sz exit " + std::to_string(sent) + ", rz exit " + std::to_string(got) +
                  (sent == 0 && got == 0 ? ", the file arrived changed)" : ")");
        }
    }
    double rate_Bps = ok ? double(ok) * double(bytes) / busy_s : 0, line_Bps = rate / 10.0;
    printf("lrzsz sz->rz       %-6s %6u baud: %2d/%d sends of %zu bytes over the paced line%s%s, "
           "%.0f B/s of the line's %.0f = %.3f",
           label, rate, ok, sends, bytes, realtime ? "" : " (its threads at normal priority)", why.c_str(), rate_Bps,
           line_Bps, rate_Bps / line_Bps);
    if (pullfile_Bps > 0 && rate_Bps > 0) printf("; pullfile/lrzsz %.3f", pullfile_Bps / rate_Bps);
    if (stopped) printf(" (rz stopped after sz: %d)", stopped);
    printf("\n");
    fflush(stdout);
}

// How much of `sent` arrived, in order, in `got`: characters matched, and the
// last matched one's end in `got`. A character of `got` is looked for a little
// way on in `sent` (what was skipped was lost); one not found there is garbled.
struct Matched {
    size_t intact = 0, garbled = 0, end = 0, line_ends = 0;
};
Matched match(const std::string& sent, const std::string& got) {
    Matched m;
    size_t i = 0;
    for (size_t j = 0; j < got.size(); j++) {
        size_t k = sent.find(got[j], i);
        if (k == std::string::npos || k - i > 4096) {
            m.garbled++;
            continue;
        }
        i = k + 1;
        m.intact++;
        m.end = j + 1;
        m.line_ends += got[j] == '\n';
    }
    return m;
}

// tinyterm in interactive mode on a paced line, the benchmark at the far end:
// it sends lines of text, which tinyterm shows on its screen (its standard
// output, a file here), while the key script types a text that tinyterm sends
// to the line. What was shown and what came back are compared with what went.
void tinyterm_runs(const char* label, uint32_t rate, size_t bytes) {
    std::string tag = std::string("tt") + std::to_string(rate) + label;
    std::string stream, expect;
    for (int i = 0; stream.size() < bytes; i++) {
        char text[128];
        snprintf(text, sizeof text, "line %05d at %u baud: the quick brown fox jumps over the lazy dog", i, rate);
        stream += std::string(text) + "\r\n";
        expect += std::string(text) + "\n";
    }
    std::string typed;
    for (int i = 0; typed.size() < 200; i++) typed += "key" + std::to_string(i) + ".";
    double line_Bps = rate / 10.0, stream_s = double(stream.size()) / line_Bps;
    std::string keys = "{wait:1000}" + typed + "{wait:" + std::to_string(int(1500 * stream_s) + 3000) + "}{f9}";
    PacedLine line(rate);
    if (!line.ok()) {
        printf("tinyterm<-line     %-6s %6u baud: no pty for the paced line (%s)\n", label, rate, strerror(errno));
        return;
    }
    std::string screen_file = work + "/" + tag + "_screen.txt";
    pid_t term = start("tinyterm", {"COM1", std::to_string(rate)}, {{"VORN_COM1", "tty:" + line.a}, {"VORN_KEYS", keys}},
                       screen_file);
    const std::string banner = "Type F9 to exit, F10 to send CR then exit\n\n";
    auto begun = clock_type::now();
    while (read_file(screen_file).find(banner) == std::string::npos && seconds_since(begun) < 20) usleep(5000);
    // The stream goes as fast as the line takes it; the screen file's growth is
    // sampled so that the time the last character was shown can be told after.
    int far = line.b_end();
    std::string back;
    std::vector<std::pair<double, size_t>> growth;
    size_t sent = 0, size = 0;
    auto t0 = clock_type::now();
    int code = -1;
    for (;;) {
        pollfd p{far, short(POLLIN | (sent < stream.size() ? POLLOUT : 0)), 0};
        poll(&p, 1, 5);
        char b[4096];
        ssize_t n = read(far, b, sizeof b);
        if (n > 0) back.append(b, size_t(n));
        if (sent < stream.size()) {
            ssize_t w = write(far, stream.data() + sent, std::min<size_t>(4096, stream.size() - sent));
            if (w > 0) sent += size_t(w);
        }
        struct stat st;
        if (stat(screen_file.c_str(), &st) == 0 && size_t(st.st_size) != size) {
            size = size_t(st.st_size);
            growth.push_back({seconds_since(t0), size});
        }
        int status;
        if (waitpid(term, &status, WNOHANG) == term) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (seconds_since(t0) > 30 + 3 * stream_s) {
            kill(term, SIGKILL);
            waitpid(term, nullptr, 0);
            break;
        }
    }
    std::string screen = read_file(screen_file);
    size_t at = screen.find(banner);
    std::string shown = at == std::string::npos ? "" : screen.substr(at + banner.size());
    Matched m = match(expect, shown), k = match(typed, back);
    // Shown by the time the screen file reached the last matched character.
    double done_s = 0;
    for (auto& [t, s] : growth)
        if (s >= at + banner.size() + m.end) {
            done_s = t;
            break;
        }
    // The screen shows a CR LF as one line end: counted here as the two characters sent.
    size_t intact = m.intact + m.line_ends;
    double shown_Bps = done_s > 0 ? double(intact) / done_s : 0;
    std::string ended = code == 0 ? "" : code < 0 ? " (did not end: stopped)" : " (exit " + std::to_string(code) + ")";
    printf("tinyterm<-line     %-6s %6u baud: %zu characters sent, %zu shown intact, %zu lost, %zu garbled%s, "
           "%.0f B/s of the line's %.0f = %.3f; %zu keys typed, %zu came back intact%s\n",
           label, rate, stream.size(), intact, stream.size() - std::min(stream.size(), intact), m.garbled, ended.c_str(),
           shown_Bps, line_Bps, shown_Bps / line_Bps, typed.size(), k.intact,
           line.realtime ? "" : " (line threads at normal priority)");
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool smoke = false, idle_only = false, loaded_only = false;
    std::string only;
    double load = 2.5, load_limit = 900;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--smoke") smoke = true;
        else if (a == "--idle-only") idle_only = true;
        else if (a == "--loaded-only") loaded_only = true;
        else if (a == "--load" && i + 1 < argc) load = atof(argv[++i]);
        else if (a == "--load-limit" && i + 1 < argc) load_limit = atof(argv[++i]);
        else if (a == "--bin" && i + 1 < argc) bin = argv[++i];
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else {
            fprintf(stderr, "usage: serial_lines_bench [--smoke] [--idle-only | --loaded-only] [--load 2.5] [--load-limit 900] [--bin DIR]\n"
                            "                          [--only pullfile|bootfeed|lrzsz|tinyterm|latency]\n");
            return 2;
        }
    }
    char tmpl[] = "/tmp/vorn_lines_XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    work = tmpl;
    printf("programs from %s, work in %s\n", bin.c_str(), work.c_str());
    auto want = [&](const char* program) { return only.empty() || only == program; };
    if (smoke) {
        Load l(load, 30);
        printf("load: %zu busy threads\n", l.size());
        if (want("pullfile")) pullfile_runs("smoke", 115200, 2, 3000);
        if (want("bootfeed")) bootfeed_runs("smoke", 115200, 2, 2000);
        double pf = want("pullfile") ? pullfile_runs("smoke", 115200, 2, 3000, true) : 0;
        if (want("lrzsz")) lrzsz_runs("smoke", 115200, 1, 3000, pf);
        if (want("tinyterm")) tinyterm_runs("smoke", 115200, 2000);
        if (want("latency")) latency_runs("smoke", 115200, 2, 3000);
        return 0;
    }
    auto idle_want = [&](const char* program) { return !loaded_only && want(program); };
    printf("idle host:\n");
    if (idle_want("pullfile")) pullfile_runs("idle", 115200, 2, 256 * 1024);
    if (idle_want("bootfeed")) bootfeed_runs("idle", 115200, 2, 32 * 1024);
    double pf_idle = idle_want("pullfile") ? pullfile_runs("idle", 115200, 2, 256 * 1024, true) : 0;
    if (idle_want("lrzsz")) lrzsz_runs("idle", 115200, 2, 256 * 1024, pf_idle);
    if (idle_want("tinyterm")) tinyterm_runs("idle", 115200, 64 * 1024);
    if (idle_want("latency")) latency_runs("idle", 115200, 5, 16 * 1024);
    if (idle_want("latency")) latency_runs("idle", 9600, 3, 4 * 1024);
    if (idle_only) return 0;
    Load l(load, load_limit);
    printf("under load: %zu busy threads (%.1f x %u cores) at normal priority\n", l.size(), load, usable_cpus());
    if (want("pullfile")) pullfile_runs("loaded", 115200, 20, 16 * 1024);
    if (want("pullfile")) pullfile_runs("loaded", 9600, 20, 4 * 1024);
    if (want("bootfeed")) bootfeed_runs("loaded", 115200, 10, 32 * 1024);
    if (want("bootfeed")) bootfeed_runs("loaded", 9600, 10, 2 * 1024);
    double pf_fast = want("pullfile") ? pullfile_runs("loaded", 115200, 10, 16 * 1024, true) : 0;
    double pf_slow = want("pullfile") ? pullfile_runs("loaded", 9600, 10, 4 * 1024, true) : 0;
    if (want("lrzsz")) lrzsz_runs("loaded", 115200, 5, 16 * 1024, pf_fast);
    if (want("lrzsz")) lrzsz_runs("loaded", 9600, 5, 4 * 1024, pf_slow);
    if (want("tinyterm")) tinyterm_runs("loaded", 115200, 32 * 1024);
    if (want("tinyterm")) tinyterm_runs("loaded", 9600, 8 * 1024);
    if (want("latency")) latency_runs("loaded", 115200, 10, 16 * 1024);
    if (want("latency")) latency_runs("loaded", 9600, 5, 4 * 1024);
    return 0;
}
