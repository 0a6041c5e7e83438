/*
 * Finds and opens the files of a drive whose root is a host folder, matching DOS names to host
 * names in any case and keeping paths and links beneath that root. split_dos_name turns a DOS name
 * into parts; locate follows them folder by folder, taking the host's spelling of each, and the
 * file operations work from the Place it fills. Opens below the root go through open_beneath,
 * which lets the kernel resolve the path or walks it here name by name. Failures reach the caller
 * as DOS errors in *error.
 */
#include "platform/host/drive_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <deque>

namespace platform {

namespace {

// -1 leaves the choice to host_method(); any other value is a Method set by set_method().
std::atomic<int> forced_method{-1};

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The cast keeps bytes from 128 up from reaching toupper as negative numbers, for which it is
    // undefined.
    for (size_t i = 0; i < a.size(); i++)
        if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
    return true;
}

std::string join(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

// Empty parts are dropped, so "a//b/" gives a, b and an empty path gives no parts, which walk()
// takes as the root itself.
std::deque<std::string> split_host(const std::string& rel) {
    std::deque<std::string> out;
    size_t i = 0;
    while (i <= rel.size()) {
        size_t j = rel.find('/', i);
        if (j == std::string::npos) j = rel.size();
        if (j > i) out.push_back(rel.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

long openat2_call(int dirfd, const char* path, int flags, uint64_t resolve) {
    // openat2 is stricter than openat: it refuses unknown flag bits, so the flags are widened
    // without sign extension, and a mode without O_CREAT, so that is then 0.
    struct open_how how = {};
    how.flags = uint64_t(unsigned(flags));
    how.mode = (flags & O_CREAT) ? 0644 : 0;
    how.resolve = resolve;
    return syscall(SYS_openat2, dirfd, path, &how, sizeof how);
}

// Tried once per process by opening the current folder. Whatever the failure, a kernel without the
// call or a sandbox that forbids it, the answer is false and the walk is used.
bool kernel_has_openat2() {
    static const bool has = [] {
        long fd = openat2_call(AT_FDCWD, ".", O_PATH | O_CLOEXEC, RESOLVE_BENEATH);
        if (fd < 0) return false;
        ::close(int(fd));
        return true;
    }();
    return has;
}

// The entry of an open folder whose name matches, ignoring case; the name as given when none does.
std::string match_entry(int folder, const std::string& name) {
    struct stat st;
    // An exact spelling wins, so where the host holds both "readme" and "README" each can still be
    // reached by its own name.
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    // closedir closes the descriptor it was given, so the listing runs on a duplicate and the
    // caller's folder stays open.
    int fd = dup(folder);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0) ::close(fd);
        return name;
    }
    std::string found = name;
    while (auto* e = readdir(d))
        if (same_name(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    closedir(d);
    return found;
}

// A failed open of the name itself, as DOS reports it.
int open_error(int e, bool creating) {
    switch (e) {
    // A create does not mind that the file is absent, so what is missing must be a folder, for
    // instance one in the target of a link.
    case ENOENT: return creating ? dos_error::PATH_NOT_FOUND : dos_error::FILE_NOT_FOUND;
    case ENOTDIR: return dos_error::PATH_NOT_FOUND;
    case EEXIST: return dos_error::FILE_EXISTS;
    default: return dos_error::ACCESS_DENIED;  // leads out (EXDEV), too many links, a folder, no right
    }
}

}  // namespace

bool split_dos_name(const std::string& name, const DosPath& cwd, DosPath& out) {
    // The host calls take C strings, which would end at a NUL and so name another file than the
    // one asked for.
    if (name.find('\0') != std::string::npos) return false;
    DosPath parts;
    // A name without a leading slash starts from the current folder: with cwd {A, B}, "..\C" gives
    // {A, C}, while "\C" gives {C}. On failure out is left untouched.
    if (name.empty() || (name[0] != '\\' && name[0] != '/')) parts = cwd;
    size_t i = 0;
    while (i <= name.size()) {
        size_t j = name.find_first_of("\\/", i);
        if (j == std::string::npos) j = name.size();
        std::string c = name.substr(i, j - i);
        i = j + 1;
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (parts.empty()) return false;  // nothing above a drive's root
            parts.pop_back();
            continue;
        }
        parts.push_back(c);
    }
    out = std::move(parts);
    return true;
}

DriveRoot::DriveRoot(std::string host_folder) : root_(std::move(host_folder)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    if (root_.empty()) root_ = "/";
    // When the drive is the host's whole tree, absolute links and ".." at the top have a meaning
    // within it; for any other root they lead out and are refused.
    whole_host_ = root_ == "/";
}

DriveRoot::Method DriveRoot::method() {
    int f = forced_method.load();
    return f >= 0 ? Method(f) : host_method();
}

DriveRoot::Method DriveRoot::host_method() { return kernel_has_openat2() ? Method::Kernel : Method::Walk; }

void DriveRoot::set_method(Method m) { forced_method = int(m); }

// Where a name is: the root, the folder that holds its last part (both open),
// and the host's relative names of that folder and of the whole.
struct DriveRoot::Place {
    // -1 means not open. The destructor closes both, so callers can return early; a copy would
    // close them twice, which is why locate fills a Place by reference.
    int root = -1, folder = -1;
    std::string folder_rel, name, rel;
    ~Place() {
        if (folder >= 0) ::close(folder);
        if (root >= 0) ::close(root);
    }
};

// Only the folders must exist; the last name may be missing, as create needs. For {DOS, EDIT.COM}
// on a host with dos/Edit.com, the root is opened and gives "dos", then "dos" is opened and gives
// "Edit.com", so rel is "dos/Edit.com".
bool DriveRoot::locate(const DosPath& p, Place& out, int* error) const {
    out.root = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (out.root < 0) {
        *error = dos_error::PATH_NOT_FOUND;
        return false;
    }
    std::string rel;
    for (size_t i = 0; i < p.size(); i++) {
        // Each folder on the way is opened beneath the root: one that is
        // missing, no folder, or a link that leads out ends the search here.
        int d = open_beneath(out.root, rel, O_RDONLY | O_DIRECTORY);
        if (d < 0) {
            *error = dos_error::PATH_NOT_FOUND;
            return false;
        }
        std::string name = match_entry(d, p[i]);
        if (i + 1 == p.size()) {
            out.folder = d;
            out.folder_rel = rel;
            out.name = name;
            out.rel = join(rel, name);
            return true;
        }
        ::close(d);
        rel = join(rel, name);
    }
    // Reached only with no parts, the drive's root: rel is empty and folder stays -1, so callers
    // that use folder must refuse an empty path first.
    out.rel = rel;
    return true;
}

// Returns a descriptor, or the errno negated, so callers need not read errno after other calls
// have changed it.
int DriveRoot::open_beneath(int root_fd, const std::string& rel, int flags) const {
    if (method() == Method::Kernel) {
        // RESOLVE_IN_ROOT takes absolute links and ".." as the host's root does; RESOLVE_BENEATH
        // fails with EXDEV on a path that leaves the folder. Magic links, such as those in
        // /proc/self/fd, jump past path lookup and are refused in both cases.
        uint64_t resolve = (whole_host_ ? RESOLVE_IN_ROOT : RESOLVE_BENEATH) | RESOLVE_NO_MAGICLINKS;
        long fd = openat2_call(root_fd, rel.empty() ? "." : rel.c_str(), flags | O_CLOEXEC, resolve);
        // ENOSYS can still come when Method::Kernel was forced on a host without the call; the
        // walk then does the work.
        if (fd >= 0 || errno != ENOSYS) return fd >= 0 ? int(fd) : -errno;
    }
    return walk(root_fd, rel, flags);
}

// One name at a time from the root: a link is read and its target followed
// by the same rules, never opened by the host; ".." is the folder above as
// this walk reached it, and nothing is above the root.
int DriveRoot::walk(int root_fd, const std::string& rel, int flags) const {
    // The folders from the root down to the present one, all owned by this walk. done() closes
    // them on each way out; the descriptor it returns is not among them, and root_fd stays the
    // caller's because the first is a duplicate.
    std::vector<int> folders;
    auto done = [&](int r) {
        for (int fd : folders) ::close(fd);
        return r;
    };
    int first = dup(root_fd);
    if (first < 0) return -errno;
    folders.push_back(first);
    std::deque<std::string> todo = split_host(rel);
    int links = 0;
    while (!todo.empty()) {
        std::string c = todo.front();
        todo.pop_front();
        if (c == ".") continue;
        if (c == "..") {
            if (folders.size() == 1) {
                if (whole_host_) continue;  // the host's root is its own parent
                return done(-EXDEV);
            }
            ::close(folders.back());
            folders.pop_back();
            continue;
        }
        int here = folders.back();
        struct stat st;
        if (fstatat(here, c.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            // An exclusive create fails on an existing link even when its target is missing, as
            // the host's own open does.
            if (todo.empty() && (flags & O_CREAT) && (flags & O_EXCL)) return done(-EEXIST);
            // Counted over the whole walk, so links that point at each other end with ELOOP
            // instead of looping.
            if (++links > 40) return done(-ELOOP);
            char target[PATH_MAX];
            ssize_t n = readlinkat(here, c.c_str(), target, sizeof target - 1);
            if (n <= 0) return done(-ENOENT);
            // readlinkat writes no terminating zero, so the length comes from n.
            std::string t(target, size_t(n));
            if (t[0] == '/') {
                if (!whole_host_) return done(-EXDEV);
                // An absolute target starts again at the root, the one folder left on the stack.
                while (folders.size() > 1) {
                    ::close(folders.back());
                    folders.pop_back();
                }
            }
            auto parts = split_host(t);
            // The target's parts go before what remains: for "a/b" with a linking to "x/y", the
            // walk goes on with x, y, b from the folder that holds the link.
            todo.insert(todo.begin(), parts.begin(), parts.end());
            continue;
        }
        if (!todo.empty()) {  // a folder on the way
            // O_NOFOLLOW covers a name that becomes a link after the fstatat above: the open then
            // fails instead of following it. O_PATH needs no right to read the folder, only to
            // pass through it.
            int fd = openat(here, c.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) return done(-errno);
            folders.push_back(fd);
            continue;
        }
        int fd = openat(here, c.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644);
        return done(fd < 0 ? -errno : fd);
    }
    // No name is left to open: the path was empty or ended in "." or "..", perhaps through a link,
    // so the folder reached is opened itself.
    int fd = openat(folders.back(), ".", flags | O_CLOEXEC, 0644);
    return done(fd < 0 ? -errno : fd);
}

int DriveRoot::open_file(const DosPath& p, int flags, int* error) const {
    if (p.empty()) {
        *error = dos_error::PATH_NOT_FOUND;
        return -1;
    }
    Place pl;
    if (!locate(p, pl, error)) return -1;
    // Not blocking: a pipe or device planted in a drive must not hang the open.
    int fd = open_beneath(pl.root, pl.rel, flags | O_NONBLOCK);
    if (fd < 0) {
        *error = open_error(-fd, flags & O_CREAT);
        return -1;
    }
    struct stat st;
    // Checked on the open descriptor, not the name, so the file that passes is the one the caller
    // gets.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = dos_error::ACCESS_DENIED;
        return -1;
    }
    // Non-blocking mode was wanted only for the open; the caller gets a descriptor with ordinary
    // blocking reads and writes.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int DriveRoot::open(const DosPath& p, int access, int* error) const {
    return open_file(p, access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR, error);
}

int DriveRoot::create(const DosPath& p, int* error) const {
    // As locate matches without case, creating NOTES.TXT beside an existing Notes.txt empties that
    // file and adds no second one.
    return open_file(p, O_WRONLY | O_CREAT | O_TRUNC, error);
}

int DriveRoot::create_new(const DosPath& p, int* error) const {
    // O_EXCL makes the test and the creation one step; a name differing only in case from an
    // existing file also gives FILE_EXISTS.
    return open_file(p, O_WRONLY | O_CREAT | O_EXCL, error);
}

bool DriveRoot::remove(const DosPath& p, int* error) const {
    Place pl;
    if (p.empty() || !locate(p, pl, error)) {
        // locate sets *error for its own failures, but it accepts an empty path, so that case is
        // reported here.
        if (p.empty()) *error = dos_error::PATH_NOT_FOUND;
        return false;
    }
    // A link is removed itself and its target is left alone. Flag 0 refuses folders, which come
    // back as ACCESS_DENIED.
    if (unlinkat(pl.folder, pl.name.c_str(), 0) != 0) {
        *error = errno == ENOENT ? dos_error::FILE_NOT_FOUND : dos_error::ACCESS_DENIED;
        return false;
    }
    return true;
}

bool DriveRoot::rename(const DosPath& from, const DosPath& to, int* error) const {
    Place a, b;
    if (from.empty() || to.empty()) {
        *error = dos_error::PATH_NOT_FOUND;
        return false;
    }
    if (!locate(from, a, error) || !locate(to, b, error)) return false;
    // Both names are taken relative to folders already open, so a path changed since locate cannot
    // send the rename elsewhere.
    if (renameat(a.folder, a.name.c_str(), b.folder, b.name.c_str()) != 0) {
        *error = errno == ENOENT ? dos_error::FILE_NOT_FOUND : dos_error::ACCESS_DENIED;
        return false;
    }
    // The folder records the new name: synced, so that it outlives a power loss.
    fsync(b.folder);
    // A move between folders changes both, while within one folder a single sync is enough. locate
    // opens them with O_RDONLY, as fsync does not work on an O_PATH descriptor.
    if (a.folder_rel != b.folder_rel) fsync(a.folder);
    return true;
}

bool DriveRoot::search(const DosPath& folder, std::vector<DriveEntry>& out, int* error) const {
    Place pl;
    if (!locate(folder, pl, error)) return false;
    int d = open_beneath(pl.root, pl.rel, O_RDONLY | O_DIRECTORY);
    // The duplicate belongs to the listing and goes with closedir; d stays open for the fstatat
    // and is closed separately.
    int listing = d >= 0 ? dup(d) : -1;
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0) ::close(listing);
        if (d >= 0) ::close(d);
        *error = dos_error::PATH_NOT_FOUND;
        return false;
    }
    // Cleared only once the folder is open, so a failed search leaves the caller's list as it was.
    out.clear();
    while (auto* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // An entry removed since readdir returned it is skipped and does not fail the search.
        if (fstatat(d, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            // What a link stands for, seen beneath the root; one that leads out is not listed.
            int fd = open_beneath(pl.root, join(pl.rel, name), O_PATH);
            if (fd < 0) continue;
            bool ok = fstat(fd, &st) == 0;
            ::close(fd);
            if (!ok) continue;
        }
        // Pipes, sockets and devices are left out, in line with open_file, which refuses them. For
        // a link, st now describes its target, so the entry has the link's name with the target's
        // size and time.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        out.push_back({name, S_ISDIR(st.st_mode), uint64_t(st.st_size), int64_t(st.st_mtime)});
    }
    closedir(dir);
    ::close(d);
    return true;
}

}  // namespace platform
