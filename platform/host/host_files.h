// The host's files by descriptor, as the DOS model holds them once a drive has
// opened them (platform/host/drive_root.h): reading, writing, moving, the size,
// closing. Each gives -1 on failure.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform::host {

long read_fd(int fd, void* buf, size_t n);         // bytes read, 0 at the end
long write_fd(int fd, const void* buf, size_t n);  // bytes written, maybe fewer than n
// whence as DOS has it: 0 from the start, 1 from the offset now, 2 from the end. The new offset.
long seek_fd(int fd, long offset, int whence);
long size_fd(int fd);
void close_fd(int fd);

// A host path that names a plain file (a link to one included).
bool is_regular_file(const std::string& path);

// By path, for the drives' name resolution.
enum class Fault { NONE, NO_ENTRY, NOT_A_FOLDER, OTHER };  // why a call failed
bool exists(const std::string& path);
// The names in a folder; false when it cannot be read.
bool entries(const std::string& folder, std::vector<std::string>& names);
// A descriptor: access 0 read, 1 write, 2 both; `create` makes the file or empties it.
int open_path(const std::string& path, int access, bool create, Fault* fault);
bool is_folder_fd(int fd);
bool remove_path(const std::string& path, Fault* fault);

}  // namespace platform::host
