#include "kit_test.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/machine/dos_services.h"

namespace kit_test {

std::string temp_dir(const std::string& tag) {
    static std::string base;
    if (base.empty()) {
        const char* t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/vorntest.XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        base = buf.data();
    }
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
    ss << f.rdbuf();
    return ss.str();
}

TestMachine::TestMachine(const std::string& model, const std::vector<std::pair<std::string, std::string>>& settings) {
    platform::Profile p = platform::Profile::of_model(model);
    for (auto& [k, v] : settings) p.set(k, v);
    m = platform::make_machine(p);
    drive = temp_dir("drive");
    m->dos().set_drive('C', platform::Drive{drive, "\\"});
    m->trace().enable(true);
}

platform::RunResult TestMachine::run(platform::ProgramMain main, const platform::Args& args, const std::string& keys) {
    if (!keys.empty()) m->keyboard().script(platform::parse_key_script(keys), m->clock().now_ns());
    return platform::run_program(*m, main, args);
}

std::string bin_dir() { return KIT_BIN_DIR; }

ExeResult run_exe(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& env, const std::string& input) {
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
        for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        if (!getenv("VORN_BUDGET")) setenv("VORN_BUDGET", "600", 1);
        std::string path = program.find('/') == std::string::npos ? bin_dir() + "/" + program : program;
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ExeResult r;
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
    std::string path = program.find('/') == std::string::npos ? bin_dir() + "/" + program : program;
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        dup2(open("/dev/null", O_RDONLY), 0);
        for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> v = {path.data()};
        for (auto& s : args) v.push_back(const_cast<char*>(s.c_str()));
        v.push_back(nullptr);
        execv(path.c_str(), v.data());
        _exit(127);
    }
}

int Background::wait(int seconds) {
    int st = 0;
    for (int i = 0; i < seconds * 100; i++) {
        if (waitpid(pid, &st, WNOHANG) == pid) {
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

}  // namespace kit_test
