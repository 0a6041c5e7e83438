#include "platform/host/card_dir.h"
#include "platform/host/screen_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/boards/board.h"
#include "platform/card/card_firmware.h"
#include "platform/common/state.h"
#include "platform/host/lcd_png.h"
#include "platform/host/temp_files.h"

namespace platform {

namespace {

// The folder of a path, synced: the rename into it is then on the disk.
void sync_folder_of(const std::string& path) {
    size_t cut = path.find_last_of('/');
    std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

// Temporary files of runs that were killed between writing and renaming them.
void remove_stale_temps(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (auto* e = readdir(d))
        if (stale_temp(e->d_name)) stale.push_back(e->d_name);
    closedir(d);
    for (auto& name : stale) ::unlink((dir + "/" + name).c_str());
}

}  // namespace

// A failure names the file asked for, not the temporary one it was written into.
void write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string tmp;
    int fd = create_temp_file(AT_FDCWD, path, &tmp);
    if (fd < 0) throw CardError("cannot write " + path + ": " + strerror(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw CardError("cannot write " + path + ": " + strerror(e));
        }
        done += size_t(n);
    }
    if (fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        throw CardError("cannot write " + path + ": " + strerror(errno));
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw CardError("cannot replace " + path + ": " + strerror(e));
    }
    sync_folder_of(path);
}

namespace {

std::vector<uint8_t> read_all(int fd, const std::string& path) {
    std::vector<uint8_t> out;
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            int e = errno;
            ::close(fd);
            throw CardError("cannot read " + path + ": " + strerror(e));
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

}  // namespace

std::vector<uint8_t> read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CardError("cannot read " + path + ": " + strerror(errno));
    return read_all(fd, path);
}

namespace {

// A file of the card folder: opened without blocking (a pipe planted there
// must not hang the program) and taken only when it is a plain file.
std::vector<uint8_t> read_card_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw CardError("cannot read " + path + ": " + strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error(path + " is not a plain file");
    }
    return read_all(fd, path);
}

// Side files (RAMdisk chips) are stored as NAME.CRC beside the state, and the
// state names the CRC of each. A file is written only when its contents are
// new; the state is replaced after them, and side files it does not name (an
// older version, or one a killed run left) are removed after it, so a run
// killed at any point leaves a card that loads.
std::string crc_text(const std::vector<uint8_t>& bytes) {
    char crc[16];
    snprintf(crc, sizeof crc, "%08X", crc32(bytes.data(), bytes.size()));
    return crc;
}

bool side_file_name(const std::string& n) {
    size_t dot = n.rfind('.');
    return dot != std::string::npos && dot > 0 && n.size() - dot == 9 &&
           n.find_first_not_of("0123456789ABCDEF", dot + 1) == std::string::npos;
}

void write_state(const std::string& dir, State& s) {
    std::vector<std::string> kept;
    for (auto& [name, bytes] : s.files()) {
        std::string crc = crc_text(bytes);
        s.set("file." + name, crc);
        std::string file = name + "." + crc;
        struct stat st;
        if (::stat((dir + "/" + file).c_str(), &st) != 0) write_file_atomic(dir + "/" + file, bytes);
        kept.push_back(file);
    }
    write_file_atomic(dir + "/" + CardDir::STATE, s.serialise());
    std::vector<std::string> gone;
    if (DIR* d = opendir(dir.c_str())) {
        while (auto* e = readdir(d))
            if (side_file_name(e->d_name) && std::find(kept.begin(), kept.end(), e->d_name) == kept.end())
                gone.push_back(e->d_name);
        closedir(d);
    }
    for (auto& f : gone) ::unlink((dir + "/" + f).c_str());
}

// False when a side file the state names is missing (a program saving the
// card may have replaced it since the state was read); throws when one is damaged.
bool read_side_files(const std::string& dir, State& s) {
    for (auto& [k, v] : s.values()) {
        if (k.rfind("file.", 0) != 0) continue;
        std::string name = k.substr(5), file = dir + "/" + name + "." + v;
        struct stat st;
        if (::stat(file.c_str(), &st) != 0) return false;
        std::vector<uint8_t> bytes;
        try {
            bytes = read_card_file(file);
        } catch (const CardError& e) {
            throw std::runtime_error(e.what());
        }
        if (v != crc_text(bytes)) throw std::runtime_error(file + " does not match its check word");
        s.set_file(name, std::move(bytes));
    }
    return true;
}

}  // namespace

bool CardDir::exists(const std::string& dir) {
    struct stat st;
    return ::stat((dir + "/" + STATE).c_str(), &st) == 0;
}

void CardDir::make(const std::string& dir, const Profile& p) {
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        throw CardError("cannot make the card folder " + dir + ": " + strerror(errno));
    if (exists(dir)) throw CardError("there is a card in " + dir + " already");
    State s;
    make_machine(p)->save(s);
    write_state(dir, s);
}

CardDir::CardDir(const std::string& dir, Access access) : dir_(dir) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw CardError("no card at " + dir + " (make one with: vcard make " + dir + ")");
    if (!exists(dir)) throw CardError("no card at " + dir + ": " + STATE + " is missing");
    if (access == Access::Look) return;
    lock_fd_ = ::open((dir + "/" + LOCK).c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (lock_fd_ < 0 && errno == ELOOP)
        throw CardError("the card at " + dir + " is damaged: " + dir + "/" + LOCK + " is not a plain file");
    if (lock_fd_ < 0) throw CardError("cannot lock the card at " + dir + ": " + strerror(errno));
    if (fstat(lock_fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(lock_fd_);
        lock_fd_ = -1;
        throw CardError("the card at " + dir + " is damaged: " + dir + "/" + LOCK + " is not a plain file");
    }
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock_fd_);
        lock_fd_ = -1;
        throw CardError("card busy: another program is using the card at " + dir);
    }
    remove_stale_temps(dir);
}

CardDir::~CardDir() {
    if (lock_fd_ >= 0) ::close(lock_fd_);  // the lock goes with the descriptor
}

std::unique_ptr<Machine> CardDir::load() const {
    State s;
    try {
        // A card looked at while a program saves it: the state read first may
        // name chip files the program has replaced since; the new state names the new ones.
        for (int attempt = 0;; attempt++) {
            std::vector<uint8_t> bytes = read_card_file(dir_ + "/" + STATE);
            s = State::parse(bytes);
            if (read_side_files(dir_, s)) break;
            if (attempt == 2 || read_card_file(dir_ + "/" + STATE) == bytes)
                throw std::runtime_error("a RAMdisk chip file that " + std::string(STATE) + " names is missing");
        }
        auto m = make_machine(Profile::load(s));
        m->load(s);
        return m;
    } catch (const CardError&) {
        throw;
    } catch (const std::exception& e) {
        throw CardError("the card at " + dir_ + " is damaged: " + e.what());
    }
}

void CardDir::save(Machine& m) const {
    if (lock_fd_ < 0) throw CardError("the card at " + dir_ + " was opened only to look at it");
    State s;
    m.save(s);
    write_state(dir_, s);
    if (auto* fw = m.device<CardFirmware>()) {
        write_file_atomic(dir_ + "/" + PICTURE, lcd_png(fw->lcd(), &fw->console()));
        const auto& t = fw->console().transcript();
        write_file_atomic(dir_ + "/" + TRANSCRIPT, std::vector<uint8_t>(t.begin(), t.end()));
    }
    write_screen_files(dir_, m.video());
}

}  // namespace platform
