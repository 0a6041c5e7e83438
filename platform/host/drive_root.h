// A drive's root folder on the host, and every way a DOS name reaches the
// files beneath it: open, create, delete, rename and directory search. Each
// name is matched against the host's entries without regard to case, as DOS
// does, and resolved by the host's own rules so that nothing, symbolic links
// included, leads out of the root: by the kernel (openat2 with
// RESOLVE_BENEATH) where it has that, else by a walk one name at a time that
// opens nothing it has not checked to be no link, and follows a link only as
// far as the root. A link whose target stays beneath the root works; one that
// leads out (an absolute target, or ".." above the root) does not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

namespace dos_error {
constexpr int FILE_NOT_FOUND = 2, PATH_NOT_FOUND = 3, ACCESS_DENIED = 5, FILE_EXISTS = 80;
}

// The folders and the file of a name below a drive's root, as DOS spells them.
using DosPath = std::vector<std::string>;

// A DOS name without its drive, from the folder `cwd` unless it begins with
// \ or /: both separate names, "." stays, ".." goes up one folder. False when
// it would go above the root or holds a NUL byte.
bool split_dos_name(const std::string& name, const DosPath& cwd, DosPath& out);

struct DriveEntry {
    std::string name;  // as the host spells it
    bool folder = false;
    uint64_t size = 0;
    int64_t mtime = 0;  // seconds since 1970
};

class DriveRoot {
public:
    // The host's "/" as a root confines nothing: links there resolve as the host resolves them.
    explicit DriveRoot(std::string host_folder);
    const std::string& host_folder() const { return root_; }

    // Each gives -1 (or false) on failure with a DOS error code in *error:
    // 2 no such file, 3 a folder on the way is missing or leads out,
    // 5 access denied (also: the name is a link that leads out, a folder, or
    // no plain file), 80 the file exists (create_new).
    // A host descriptor of a plain file; access 0 read, 1 write, 2 both.
    int open(const DosPath& p, int access, int* error) const;
    int create(const DosPath& p, int* error) const;      // made, or emptied when it exists
    int create_new(const DosPath& p, int* error) const;  // made; fails when the name exists
    // Removes a file (a link itself, never what it points to).
    bool remove(const DosPath& p, int* error) const;
    // Renames a file or folder, in place of `to` when that exists; the folder is synced after.
    bool rename(const DosPath& from, const DosPath& to, int* error) const;
    // The entries of a folder (a link among them only when it stays beneath the root).
    bool search(const DosPath& folder, std::vector<DriveEntry>& out, int* error) const;

    // How names are resolved. Kernel where the running kernel has openat2;
    // tests set Walk to check the other way on the same cases.
    enum class Method { Kernel, Walk };
    static Method method();
    static void set_method(Method m);
    static Method host_method();  // what the running kernel allows

private:
    struct Place;
    bool locate(const DosPath& p, Place& out, int* error) const;
    int open_beneath(int root_fd, const std::string& rel, int flags) const;
    int walk(int root_fd, const std::string& rel, int flags) const;
    int open_file(const DosPath& p, int flags, int* error) const;

    std::string root_;
    bool whole_host_;
};

}  // namespace platform
