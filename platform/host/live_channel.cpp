#include "platform/host/live_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "platform/card/analog_inputs.h"
#include "platform/card/card_firmware.h"
#include "platform/host/card_dir.h"
#include "platform/host/screen_file.h"
#include "platform/host/run_control.h"
#include "platform/host/temp_files.h"
#include "platform/machine/machine.h"

namespace platform {

namespace {

constexpr uint64_t PUBLISH_WALL_NS = 33'000'000, POLL_WALL_NS = 10'000'000;

// The socket's address through the folder's descriptor, so that the length
// of the folder's path does not matter.
sockaddr_un socket_address(int dir_fd) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "/proc/self/fd/%d/%s", dir_fd, LIVE_SOCKET);
    return a;
}

bool write_all(int fd, const std::vector<uint8_t>& b) {
    size_t done = 0;
    while (done < b.size()) {
        ssize_t n = ::write(fd, b.data() + done, b.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

int64_t file_mtime_ns(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

uint64_t wall_clock_ns() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

LivePublisher::LivePublisher(Machine& m, const std::string& dir) : m_(m), dir_(dir) {
    dir_fd_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) return;
    unlinkat(dir_fd_, LIVE_SOCKET, 0);
    unlinkat(dir_fd_, LIVE_LCD, 0);
    unlinkat(dir_fd_, LIVE_SCREEN, 0);
    sock_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un a = socket_address(dir_fd_);
    mode_t old = umask(077);  // the owner alone may send to the card
    if (sock_ >= 0 && ::bind(sock_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(sock_);
        sock_ = -1;
    }
    umask(old);
    publish(m_.clock().now_ns());
}

LivePublisher::~LivePublisher() {
    if (sock_ >= 0) ::close(sock_);
    if (dir_fd_ >= 0) ::close(dir_fd_);
}

void LivePublisher::advance(uint64_t now_ns) {
    wake_ns = now_ns + 1'000'000;
    uint64_t wall = wall_clock_ns();
    if (wall >= next_poll_wall_) {
        next_poll_wall_ = wall + POLL_WALL_NS;
        take_inputs(now_ns);
    }
    if (wall >= next_publish_wall_) {
        next_publish_wall_ = wall + PUBLISH_WALL_NS;
        publish(now_ns);
    }
}

void LivePublisher::publish(uint64_t now_ns) {
    CardFirmware* fw = m_.device<CardFirmware>();
    if (!fw || dir_fd_ < 0) return;
    publish_screen();
    LcdFrame f = LcdFrame::of(fw->lcd(), &fw->console(), now_ns);
    // The same picture again only to say how far the run has got (vcard watch names its time).
    uint64_t wall = wall_clock_ns();
    if (published_ && f.same_picture(last_) && wall < last_write_wall_ + RETELL_WALL_NS) return;
    last_write_wall_ = wall;
    // A new file renamed over the old one: a reader sees one frame or the other.
    std::string tmp;
    int fd = create_temp_file(dir_fd_, LIVE_LCD, &tmp);
    if (fd < 0) return;
    bool ok = write_all(fd, f.serialise());
    ok = ::close(fd) == 0 && ok;
    if (!ok || renameat(dir_fd_, tmp.c_str(), dir_fd_, LIVE_LCD) != 0) {
        unlinkat(dir_fd_, tmp.c_str(), 0);
        return;
    }
    last_ = std::move(f);
    published_ = true;
}

// The PC text screen, when it changed, as live.lcd is written.
void LivePublisher::publish_screen() {
    ScreenFiles now = screen_files(m_.video());
    if (screen_published_ && now == last_screen_) return;
    std::string bytes = live_screen_bytes(now);
    std::string tmp = temp_name_for(LIVE_SCREEN);
    int fd = openat(dir_fd_, tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    bool ok = write_all(fd, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ok = ::close(fd) == 0 && ok;
    if (!ok || renameat(dir_fd_, tmp.c_str(), dir_fd_, LIVE_SCREEN) != 0) {
        unlinkat(dir_fd_, tmp.c_str(), 0);
        return;
    }
    last_screen_ = std::move(now);
    screen_published_ = true;
}

void LivePublisher::take_inputs(uint64_t) {
    if (sock_ < 0) return;
    char buf[4096];
    for (;;) {
        sockaddr_un from{};
        socklen_t from_len = sizeof from;
        ssize_t n = ::recvfrom(sock_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n < 0) return;  // nothing more waiting
        std::string line(buf, size_t(n));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        try {
            if (RunControl::is_command(line)) {
                if (!control_) throw std::invalid_argument("this run takes no commands");
                std::string done = control_->command(line);
                answer(&from, from_len, "ok: " + done);
                continue;
            }
            // Read and applied at the virtual time it arrives: the next reading sees it.
            apply_live_line(m_, line);
        } catch (const std::invalid_argument& e) {
            // A line that does not fit this card: its sender hears why, when it can be answered.
            answer(&from, from_len, std::string("error: ") + e.what());
        }
    }
}

void LivePublisher::answer(const void* to, unsigned to_len, const std::string& text) {
    if (to_len <= sizeof(sa_family_t)) return;  // a sender with no address of its own
    ::sendto(sock_, text.data(), text.size(), MSG_DONTWAIT, static_cast<const sockaddr*>(to), socklen_t(to_len));
}

void LivePublisher::close() {
    if (dir_fd_ < 0) return;
    if (sock_ >= 0) ::close(sock_), sock_ = -1;
    unlinkat(dir_fd_, LIVE_SOCKET, 0);
    unlinkat(dir_fd_, LIVE_LCD, 0);
    unlinkat(dir_fd_, LIVE_SCREEN, 0);
    ::close(dir_fd_);
    dir_fd_ = -1;
}

void apply_live_line(Machine& m, const std::string& line) {
    auto eq = line.find('=');
    if (eq == std::string::npos || eq == 0) throw std::invalid_argument("expected KEY=VALUE, not " + line);
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    uint64_t now = m.clock().now_ns();
    if (key == "keys") {
        m.keyboard().script(parse_key_script(value), now);
        return;
    }
    if (key == "pad") {  // "pad=R,C,down" or "pad=R,C,up": a keypad key held for as long as the sender holds it
        int r = -1, c = -1, used = 0;
        char state[8] = {};
        if (sscanf(value.c_str(), "%d,%d,%5[a-z]%n", &r, &c, state, &used) != 3 || size_t(used) != value.size() ||
            r < 0 || r > 5 || c < 0 || c > 5 || (strcmp(state, "down") != 0 && strcmp(state, "up") != 0))
            throw std::invalid_argument("pad is ROW,COLUMN,down or ROW,COLUMN,up (0 to 5), not " + value);
        m.keyboard().keypad_set(r, c, strcmp(state, "down") == 0, now);
        return;
    }
    AnalogInputs* in = m.device<AnalogInputs>();
    if (!in) throw std::invalid_argument("a PC has no analog inputs");
    in->set(key, value);
}

std::optional<LcdFrame> read_live_frame(const std::string& dir) {
    std::string live = dir + "/" + LIVE_LCD;
    // Not blocking: a pipe planted in its place is no picture and must not hang the reader.
    int fd = ::open(live.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    std::vector<uint8_t> bytes;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    if (st.st_size < (4 << 20)) {
        bytes.resize(size_t(st.st_size));
        ssize_t n = ::read(fd, bytes.data(), bytes.size());
        bytes.resize(n > 0 ? size_t(n) : 0);
    }
    ::close(fd);
    int64_t live_t = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (live_t < file_mtime_ns(dir + "/" + CardDir::STATE)) return std::nullopt;  // the card was saved since
    return LcdFrame::parse(bytes);
}

namespace {

// One datagram to the card's socket from `s`; a full queue is given `patience_ms` to empty.
bool send_to_card(int s, const std::string& dir, const std::string& line, std::string& why, int patience_ms) {
    int dfd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        why = "no card at " + dir;
        return false;
    }
    sockaddr_un a = socket_address(dfd);
    // Connected: the socket then takes datagrams from the card's socket alone, so no one else
    // can answer in the program's name.
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    int e = errno;
    for (int waited = 0; ok;) {
        ok = ::send(s, line.data(), line.size(), MSG_DONTWAIT) == ssize_t(line.size());
        e = errno;
        if (ok || e != EAGAIN || waited >= patience_ms) break;
        usleep(20000);  // busy, or stopped: a moment to catch up
        waited += 20;
        ok = true;
    }
    ::close(dfd);
    if (ok) return true;
    if (e == ENOENT || e == ECONNREFUSED) why = "no program is running on the card at " + dir;
    else if (e == EAGAIN) why = "the program on the card at " + dir + " is not reading its inputs";
    else why = "cannot reach the program on the card at " + dir + ": " + strerror(e);
    return false;
}

}  // namespace

bool send_live(const std::string& dir, const std::string& line, std::string& why, int patience_ms) {
    int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        why = std::string("cannot make a socket: ") + strerror(errno);
        return false;
    }
    bool ok = send_to_card(s, dir, line, why, patience_ms);
    ::close(s);
    return ok;
}

bool ask_live(const std::string& dir, const std::string& line, std::string& answer, std::string& why,
              int patience_ms) {
    int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        why = std::string("cannot make a socket: ") + strerror(errno);
        return false;
    }
    // An address of its own (an abstract one the kernel picks), for the answer to come to.
    sockaddr_un self{};
    self.sun_family = AF_UNIX;
    bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&self), sizeof(sa_family_t)) == 0 &&
              send_to_card(s, dir, line, why, patience_ms);
    if (ok) {
        struct pollfd p{s, POLLIN, 0};
        char buf[4096];
        ssize_t n = -1;
        if (::poll(&p, 1, patience_ms) > 0) n = ::recv(s, buf, sizeof buf, 0);
        if (n >= 0) answer.assign(buf, size_t(n));
        else why = "the program on the card at " + dir + " is not reading its inputs", ok = false;
    } else if (why.empty()) {
        why = std::string("cannot make a socket: ") + strerror(errno);
    }
    ::close(s);
    return ok;
}

}  // namespace platform
