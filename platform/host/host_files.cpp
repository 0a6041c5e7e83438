/*
 * Wraps POSIX file calls for callers that use DOS-style access and whence numbers, and reduces
 * errno to the few causes that name resolution tells apart.
 */
#include "platform/host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::host {

long read_fd(int fd, void* buf, size_t n) { return long(::read(fd, buf, n)); }

long write_fd(int fd, const void* buf, size_t n) { return long(::write(fd, buf, n)); }

long seek_fd(int fd, long offset, int whence) {
    // Any whence other than 0 or 1 counts from the end.
    return long(::lseek(fd, offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END));
}

long size_fd(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? long(st.st_size) : -1;
}

void close_fd(int fd) { ::close(fd); }

bool is_regular_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
Fault fault_of(int e) { return e == ENOENT ? Fault::NO_ENTRY : e == ENOTDIR ? Fault::NOT_A_FOLDER : Fault::OTHER; }
}  // namespace

// stat follows links, so a link whose target is missing does not exist here.
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool entries(const std::string& folder, std::vector<std::string>& names) {
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    while (auto* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    return true;
}

int open_path(const std::string& path, int access, bool create, Fault* fault) {
    // `create` overrides `access`: the descriptor is then write-only.
    int flags = create ? O_WRONLY | O_CREAT | O_TRUNC : access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    *fault = fd < 0 ? fault_of(errno) : Fault::NONE;
    return fd;
}

// Asks about the opened object, not its path, since a folder can be opened for reading too.
bool is_folder_fd(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

bool remove_path(const std::string& path, Fault* fault) {
    // Removes a link itself, not its target; a folder is refused.
    bool ok = ::unlink(path.c_str()) == 0;
    *fault = ok ? Fault::NONE : fault_of(errno);
    return ok;
}

}  // namespace platform::host
