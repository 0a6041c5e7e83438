// The kit's programs across real line ends on a busy host: two processes
// joined by a socat pty pair, paced to the wall clock, while busy threads of
// the benchmark's own load every core.
//
//   pullfile fetching from xferhost on a virtual 3T50, N fetches a rate
//   bootfeed loading an image into riplcard (the RIPL client model on a pty)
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
//
// usage: serial_lines_bench [--smoke] [--idle-only] [--load 2.5] [--load-limit 900] [--bin DIR]
// --smoke: two short runs of each at 115200 under a short load (a check that
// the benchmark works, not a measurement).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// Starts a program with extra environment; its output goes to `out`.
pid_t start(const std::string& program, const std::vector<std::string>& args, const Env& env, const std::string& out) {
    pid_t pid = fork();
    if (pid == 0) {
        for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0), dup2(fd, 1), dup2(fd, 2);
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

struct PtyPair {
    std::string a, b;
    pid_t pid = -1;
    explicit PtyPair(const std::string& tag) : a(work + "/" + tag + "_pc"), b(work + "/" + tag + "_card") {
        pid = start("socat", {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b}, {}, work + "/" + tag + "_socat.log");
        struct stat st;
        for (int i = 0; i < 400 && (stat(a.c_str(), &st) || stat(b.c_str(), &st)); i++) usleep(5000);
    }
    ~PtyPair() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

// The busy threads: every core kept busy at normal priority until stopped or the limit.
struct Load {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    Load(double factor, double limit_s) {
        unsigned n = unsigned(factor * std::thread::hardware_concurrency() + 0.5);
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

void pullfile_runs(const char* label, uint32_t rate, int fetches, size_t bytes) {
    std::string tag = std::string("pf") + std::to_string(rate) + label;
    std::string drive = work + "/" + tag + "_drive", got = work + "/" + tag + "_got", card = work + "/" + tag + "_3t50";
    mkdir(drive.c_str(), 0755), mkdir(got.c_str(), 0755);
    std::vector<std::string> data;
    for (int i = 0; i < fetches; i++) {
        data.push_back(pattern(bytes, unsigned(i)));
        write_file(drive + "/F" + std::to_string(i), data.back());
    }
    if (wait_for(start("vcard", {"make", card, "--model", "3T50"}, {}, work + "/" + tag + "_vcard.log"), 20) != 0) {
        printf("pullfile %s %u: vcard make failed\n", label, rate);
        return;
    }
    PtyPair pty(tag);
    pid_t host = start("xferhost", {std::to_string(rate)},
                       {{"VORN_CARD", card}, {"VORN_DRIVE_C", drive}, {"VORN_SCU", "tty:" + pty.b}}, work + "/" + tag + "_host.log");
    // Fetches start once the server is serving (its start-up flushes the line).
    for (int i = 0; i < 3000 && read_file(work + "/" + tag + "_host.log").find("Sends files") == std::string::npos; i++)
        usleep(10000);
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
        int code = wait_for(start("pullfile", args, {{"VORN_COM1", "tty:" + pty.a}}, log), 60 + 40.0 * double(bytes) / rate);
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
    printf("pullfile<-xferhost %-6s %6u baud: %2d/%d fetches of %zu bytes, %zu time-outs (%.2f per MB), %zu damaged, "
           "%.0f B/s of %.0f ceiling = %.3f\n",
           label, rate, ok, fetches, bytes, timeouts, double(timeouts) * 1048576.0 / (double(fetches) * double(bytes)), damaged,
           rate_Bps, ceiling, rate_Bps / ceiling);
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

}  // namespace

int main(int argc, char** argv) {
    bool smoke = false, idle_only = false;
    double load = 2.5, load_limit = 900;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--smoke") smoke = true;
        else if (a == "--idle-only") idle_only = true;
        else if (a == "--load" && i + 1 < argc) load = atof(argv[++i]);
        else if (a == "--load-limit" && i + 1 < argc) load_limit = atof(argv[++i]);
        else if (a == "--bin" && i + 1 < argc) bin = argv[++i];
        else {
            fprintf(stderr, "usage: serial_lines_bench [--smoke] [--idle-only] [--load 2.5] [--load-limit 900] [--bin DIR]\n");
            return 2;
        }
    }
    char tmpl[] = "/tmp/vorn_lines_XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    work = tmpl;
    printf("programs from %s, work in %s\n", bin.c_str(), work.c_str());
    if (smoke) {
        Load l(load, 30);
        printf("load: %zu busy threads\n", l.size());
        pullfile_runs("smoke", 115200, 2, 3000);
        bootfeed_runs("smoke", 115200, 2, 2000);
        return 0;
    }
    printf("idle host:\n");
    pullfile_runs("idle", 115200, 2, 256 * 1024);
    bootfeed_runs("idle", 115200, 2, 32 * 1024);
    if (idle_only) return 0;
    Load l(load, load_limit);
    printf("under load: %zu busy threads (%.1f x %u cores) at normal priority\n", l.size(), load,
           std::thread::hardware_concurrency());
    pullfile_runs("loaded", 115200, 20, 16 * 1024);
    pullfile_runs("loaded", 9600, 20, 4 * 1024);
    bootfeed_runs("loaded", 115200, 10, 32 * 1024);
    bootfeed_runs("loaded", 9600, 10, 2 * 1024);
    return 0;
}
