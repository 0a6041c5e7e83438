#include "platform/host/card_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

void write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string tmp = temp_name_for(path);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw CardError("cannot write " + tmp + ": " + strerror(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw CardError("cannot write " + tmp + ": " + strerror(e));
        }
        done += size_t(n);
    }
    if (fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        throw CardError("cannot write " + tmp + ": " + strerror(errno));
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw CardError("cannot replace " + path + ": " + strerror(e));
    }
    sync_folder_of(path);
}

std::vector<uint8_t> read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CardError("cannot read " + path + ": " + strerror(errno));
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
    write_file_atomic(dir + "/" + STATE, s.serialise());
}

CardDir::CardDir(const std::string& dir, Access access) : dir_(dir) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw CardError("no card at " + dir + " (make one with: vcard make " + dir + ")");
    if (!exists(dir)) throw CardError("no card at " + dir + ": " + STATE + " is missing");
    if (access == Access::Look) return;
    lock_fd_ = ::open((dir + "/" + LOCK).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_fd_ < 0) throw CardError("cannot lock the card at " + dir + ": " + strerror(errno));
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
        s = State::parse(read_file(dir_ + "/" + STATE));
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
    write_file_atomic(dir_ + "/" + STATE, s.serialise());
    if (auto* fw = m.device<CardFirmware>()) {
        write_file_atomic(dir_ + "/" + PICTURE, lcd_png(fw->lcd(), &fw->console()));
        const auto& t = fw->console().transcript();
        write_file_atomic(dir_ + "/" + TRANSCRIPT, std::vector<uint8_t>(t.begin(), t.end()));
    }
}

}  // namespace platform
