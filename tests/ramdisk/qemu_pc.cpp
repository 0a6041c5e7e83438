#include "qemu_pc.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "kit_test.h"

namespace ramdisk_test {

namespace {
using clock_type = std::chrono::steady_clock;
}

QemuPc::QemuPc(const std::string& image) : dir_(kit_test::temp_dir("qemu")) {
    std::string sock = dir_ + "/monitor";
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        std::string drive = "file=" + image + ",format=raw,if=ide,snapshot=on";
        std::string mon = "unix:" + sock + ",server=on,wait=off";
        freopen("/dev/null", "r", stdin);
        freopen((dir_ + "/qemu.log").c_str(), "w", stdout);
        dup2(1, 2);
        execlp("qemu-system-i386", "qemu-system-i386", "-display", "none", "-nodefaults", "-vga", "std", "-accel",
               "tcg", "-m", "16", "-boot", "c", "-no-reboot", "-drive", drive.c_str(), "-monitor", mon.c_str(),
               (char*)nullptr);
        _exit(127);
    }
    auto until = clock_type::now() + std::chrono::seconds(20);
    while (fd_ < 0 && clock_type::now() < until) {
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        strncpy(a.sun_path, sock.c_str(), sizeof a.sun_path - 1);
        if (connect(s, (sockaddr*)&a, sizeof a) == 0) fd_ = s;
        else {
            close(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (fd_ < 0) throw std::runtime_error("qemu's monitor did not open: " + kit_test::read_file(dir_ + "/qemu.log"));
    timeval tv{0, 200000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    command("");
}

QemuPc::~QemuPc() {
    if (fd_ >= 0) {
        const char q[] = "quit\n";
        (void)!write(fd_, q, sizeof q - 1);
        close(fd_);
    }
    if (pid_ > 0) {
        for (int i = 0; i < 40; i++) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Sends a line and reads until the monitor's next prompt.
std::string QemuPc::command(const std::string& line) {
    if (!line.empty() && write(fd_, (line + "\n").data(), line.size() + 1) != ssize_t(line.size() + 1))
        throw std::runtime_error("qemu's monitor is gone");
    std::string got;
    auto until = clock_type::now() + std::chrono::seconds(10);
    char buf[4096];
    while (got.find("(qemu) ") == std::string::npos && clock_type::now() < until) {
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) got.append(buf, size_t(n));
        else if (n == 0) break;
    }
    return got;
}

std::vector<uint8_t> QemuPc::memory(uint32_t addr, uint32_t n) {
    std::string file = dir_ + "/mem";
    unlink(file.c_str());
    command("pmemsave " + std::to_string(addr) + " " + std::to_string(n) + " \"" + file + "\"");
    std::string b = kit_test::read_file(file);
    return std::vector<uint8_t>(b.begin(), b.end());
}

std::string QemuPc::screen() {
    auto m = memory(0xB8000, 80 * 25 * 2);
    std::string out;
    for (size_t row = 0; row < 25 && m.size() >= 4000; row++) {
        std::string line;
        for (size_t col = 0; col < 80; col++) {
            uint8_t c = m[(row * 80 + col) * 2];
            line += c >= 32 && c < 127 ? char(c) : ' ';
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::string QemuPc::screen_when(const std::string& text, int seconds) {
    auto until = clock_type::now() + std::chrono::seconds(seconds);
    std::string s;
    while (clock_type::now() < until) {
        s = screen();
        if (s.find(text) != std::string::npos) return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return s;
}

}  // namespace ramdisk_test
