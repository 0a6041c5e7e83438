/*
 * Gives the tests their common tools: temporary folders, simulated machines, child processes, row
 * names and picture comparison. The folders come from temp_dir, which makes one base per test
 * process on first use and removes it at exit; drives, captured output and pty links are all
 * placed under it. Programs run either in-process on a TestMachine or as a forked child that sets
 * up its descriptors and ends in exec_program. The classes that own a child stop and reap it in
 * their destructors unless it has already been waited for.
 */
#include "kit_test.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/machine/dos_services.h"
#include "platform/lines/line_end.h"

namespace kit_test {

namespace {

// The test process's temporary area, removed when that process ends (not when
// a child forked from it does).
std::string temp_base;
pid_t temp_owner = 0;

void remove_temp_base() {
    // A forked child inherits the exit handler and the path, so without the pid check its exit
    // would delete the folders its parent still uses.
    if (temp_base.empty() || getpid() != temp_owner) return;
    // The error_code form keeps remove_all from throwing out of an exit handler, which would end
    // the process.
    std::error_code ec;
    std::filesystem::remove_all(temp_base, ec);
}

}  // namespace

std::string temp_dir(const std::string& tag) {
    std::string& base = temp_base;
    if (base.empty()) {
        const char* t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/vorntest.XXXXXX";
        // mkdtemp writes the chosen name over the XXXXXX, so it needs a writable, NUL-terminated
        // buffer.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        base = buf.data();
        temp_owner = getpid();
        atexit(remove_temp_base);
    }
    // The counter runs across all tags, so asking twice for the same tag gives two folders, such
    // as exe0 and exe1.
    static int n = 0;
    std::string d = base + "/" + tag + std::to_string(n++);
    mkdir(d.c_str(), 0755);
    return d;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::stringstream ss;
    // An empty file sets the fail state of ss only, and str() still gives an empty string.
    ss << f.rdbuf();
    return ss.str();
}

PlantedLinks::PlantedLinks(const std::string& d) : drive(d), outside(temp_dir("outside")) {
    write_file(outside + "/SECRET.TXT", "secret");
    mkdir((drive + "/SUB").c_str(), 0755);
    write_file(drive + "/IN.TXT", "inside");
    write_file(drive + "/SUB/B.TXT", "sub b");
    // One step up for each slash: a drive at /tmp/x/drive0 gives "../../../". This needs an
    // absolute path. Steps beyond the root stay at the root.
    std::string up;  // from the drive's root up to the host's
    for (char c : drive)
        if (c == '/') up += "../";
    auto link = [&](const std::string& target, const std::string& name) {
        if (symlink(target.c_str(), (drive + "/" + name).c_str()) != 0) throw std::runtime_error("cannot link " + name);
    };
    link(outside + "/SECRET.TXT", "FILELINK.TXT");
    link(outside, "DIRLINK");
    link(up + outside.substr(1), "RELOUT");
    // A relative link is resolved from the folder that holds it, so one inside SUB needs one more
    // step up.
    link("../" + up + outside.substr(1) + "/SECRET.TXT", "SUB/HOP.TXT");
    link("SUB/HOP.TXT", "CHAIN.TXT");
    link(outside + "/NEW.TXT", "DANGLEOUT.TXT");
    link("SUB/B.TXT", "INLINK.TXT");
    link("SUB", "SUBLINK");
    link("MISSING.TXT", "DANGLING.TXT");
    // Taken last, when the outside folder is complete. Making DANGLEOUT.TXT did not create
    // NEW.TXT, so a later write through that link shows up as a new name.
    outside_before = outside_now();
}

std::string PlantedLinks::outside_now() const {
    std::string s;
    if (DIR* d = opendir(outside.c_str())) {
        std::vector<std::string> names;
        while (auto* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
        // readdir promises no order, so the names are sorted to make two snapshots comparable. The
        // first one reads "SECRET.TXT=secret;".
        std::sort(names.begin(), names.end());
        for (auto& n : names) s += n + "=" + read_file(outside + "/" + n) + ";";
    }
    return s;
}

TestMachine::TestMachine(const std::string& model, const std::vector<std::pair<std::string, std::string>>& settings) {
    platform::Profile p = platform::Profile::of_model(model);
    // Settings go into the profile before make_machine, because the machine is built from it.
    for (auto& [k, v] : settings) p.set(k, v);
    m = platform::make_machine(p);
    drive = temp_dir("drive");
    m->dos().set_drive('C', platform::Drive{drive, "\\"});
    m->trace().enable(true);
}

platform::RunResult TestMachine::run(platform::ProgramMain main, const platform::Args& args, const std::string& keys) {
    // The script starts at the clock's present time, so a second run on the same machine gets its
    // keys after the first run's time.
    if (!keys.empty()) m->keyboard().script(platform::parse_key_script(keys), m->clock().now_ns());
    return platform::run_program(*m, main, args);
}

namespace {
// code_main has a program's plain signature with no room for captures, so the body reaches it
// through this slot. It must be called on the thread that filled the slot, as any other thread has
// an empty one.
thread_local std::function<int()> running_code;
int code_main(const platform::Args&) { return running_code(); }
}  // namespace

platform::RunResult TestMachine::run_code(std::function<int()> body, const std::string& keys) {
    auto outer = std::exchange(running_code, std::move(body));
    // Puts the outer body back even when the run throws, so a body may itself start another
    // run_code.
    struct Restore {
        std::function<int()>& slot;
        std::function<int()> saved;
        ~Restore() { slot = std::move(saved); }
    } restore{running_code, std::move(outer)};
    return run(code_main, {}, keys);
}

// Examples: "-r 10" gives dash_r_10, "x -3" gives x_minus_3 and "--" gives dash_dash. Rows need
// texts that still differ afterwards, as gtest wants unique names: "a b" and "a=b" both give a_b.
std::string name_of(std::string_view text) {
    if (text.empty()) return "none";
    std::string n;
    auto word = [&](const char* w) {
        if (!n.empty() && n.back() != '_') n += '_';
        n += w;
        n += '_';
    };
    size_t i = 0;
    for (; i < text.size() && (text[i] == ' ' || text[i] == '\t'); i++) word(text[i] == ' ' ? "blank" : "tab");
    for (; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A '-' inside a word, as in "5-3", is only a separator and gives 5_3.
        bool word_start = i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]));
        if (std::isalnum(c)) n += char(c);
        else if (c == '-' && word_start && i + 1 < text.size() && std::isalnum(static_cast<unsigned char>(text[i + 1])))
            word(std::isdigit(static_cast<unsigned char>(text[i + 1])) ? "minus" : "dash");
        else if (!n.empty() && n.back() != '_') n += '_';
    }
    while (!n.empty() && n.back() == '_') n.pop_back();
    if (!n.empty()) return n;
    // Nothing but signs: spelled.
    for (char c : text) {
        switch (c) {
        case '-': word("dash"); break;
        case '/': word("slash"); break;
        case '.': word("dot"); break;
        case '?': word("query"); break;
        default: word("sign"); break;
        }
    }
    // The text is not empty here, so at least one word was added and there is a trailing '_' to
    // drop.
    n.pop_back();
    return n;
}

std::string name_of(const std::vector<std::string>& words) {
    if (words.empty()) return "none";
    std::string n;
    for (auto& w : words) n += (n.empty() ? "" : "_") + (w.empty() ? std::string("empty") : name_of(w));
    return n;
}

std::string line_conditions(uint8_t flags) {
    std::string n;
    // The words come in this fixed order and other bits are ignored: BREAK | FRAMING gives
    // break_framing.
    for (auto [bit, word] : {std::pair{platform::line::BREAK, "break"}, {platform::line::FRAMING, "framing"},
                             {platform::line::PARITY, "parity"}, {platform::line::OVERRUN, "overrun"}})
        if (flags & bit) n += std::string(n.empty() ? "" : "_") + word;
    return n.empty() ? "none" : n;
}

std::string hex(unsigned v, int digits) {
    // The digits are a minimum width: hex(10) is 0A, and 0x1234 with two digits stays 1234.
    char b[16];
    snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

std::string bin_dir() { return KIT_BIN_DIR; }

std::string program_path(const std::string& program) {
    return program.find('/') == std::string::npos ? bin_dir() + "/" + program : program;
}

void exec_program(const std::string& path, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& env) {
    // This changes the calling process's own environment, which is why it belongs after a fork.
    for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(path.c_str())};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // _exit skips the exit handlers and the buffered output copied from the parent.
    _exit(127);
}

ExeResult run_exe(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& env, const std::string& input) {
    // Input and output go through files, not pipes, so the parent can simply wait: a child with
    // much output never blocks on a full pipe.
    std::string dir = temp_dir("exe");
    std::string out_path = dir + "/out", err_path = dir + "/err", in_path = dir + "/in";
    write_file(in_path, input);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(input.empty() ? open("/dev/null", O_RDONLY) : in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Set before exec_program applies env, which overwrites it. A budget inherited from the
        // test's own environment is kept too.
        if (!getenv("VORN_BUDGET")) setenv("VORN_BUDGET", "600", 1);  // unless env sets one
        exec_program(program_path(program), args, env);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ExeResult r;
    // A death by signal is told apart from an exit in the shell's way: SIGSEGV, 11, gives 139.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

PtyPair::PtyPair() {
    dir = temp_dir("pty");
    a = dir + "/a";
    b = dir + "/b";
    pid = fork();
    if (pid == 0) {
        std::string pa = "pty,raw,echo=0,link=" + a, pb = "pty,raw,echo=0,link=" + b;
        execlp("socat", "socat", pa.c_str(), pb.c_str(), (char*)nullptr);
        _exit(127);
    }
    // Waits up to 5 seconds, 500 steps of 10 ms, for socat to make both links. It returns even if
    // they never appear, so callers check ready().
    for (int i = 0; i < 500 && !ready(); i++) usleep(10000);
}

PtyPair::~PtyPair() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

bool PtyPair::ready() const {
    struct stat st;
    return stat(a.c_str(), &st) == 0 && stat(b.c_str(), &st) == 0;
}

Background::Background(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& env) {
    out = temp_dir("bgout") + "/out";
    std::string path = program_path(program);
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both streams share one descriptor and so one file offset; their output is interleaved
        // and neither overwrites the other.
        dup2(fd, 1);
        dup2(fd, 2);
        dup2(open("/dev/null", O_RDONLY), 0);
        exec_program(path, args, env);
    }
}

int Background::wait(int seconds) {
    int st = 0;
    for (int i = 0; i < seconds * 100; i++) {
        if (waitpid(pid, &st, WNOHANG) == pid) {
            // Once reaped, the number may be given to another process, so the destructor must not
            // signal it. A pid still above zero after -1 means that the time ran out, not that a
            // signal ended the program.
            pid = -1;
            return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        usleep(10000);
    }
    return -1;
}

Background::~Background() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

std::string new_picture_path(const std::string& name) { return std::string(KIT_NEW_PICTURES_DIR) + "/" + name + ".new.png"; }

void expect_golden_png(const std::vector<uint8_t>& png, const std::string& golden_dir, const std::string& name) {
    std::string path = golden_dir + "/" + name + ".png";
    std::ifstream f(path, std::ios::binary);
    std::string golden((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The iterators read the buffer directly and leave f's state alone, so f is false here only
    // when the file could not be opened. The comparison is of bytes, not pixels.
    if (f && golden == std::string(png.begin(), png.end())) return;
    std::string fresh = new_picture_path(name);
    // The name may contain folders, so the parent path is created first.
    std::filesystem::create_directories(std::filesystem::path(fresh).parent_path());
    std::ofstream(fresh, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    ADD_FAILURE() << (f ? "the LCD differs from " : "missing golden picture ") << path << " (the LCD is in " << fresh << ")";
}

}  // namespace kit_test
