// Temporary files are named after the file they become and the process that
// writes them: NAME.new.PID. One that a killed process left behind is known
// by its process number, which no longer exists.
#pragma once

#include <fcntl.h>

#include <string>

namespace platform {

// NAME.new.PID for this process.
std::string temp_name_for(const std::string& name);

// Creates this process's temporary file for `name` (a name in the folder
// open as `dir_fd`, or a path with AT_FDCWD) and opens it for writing. What
// has that name already (left by an earlier process of the same number, or
// planted: a link, a pipe) is removed first, and the file is made with
// O_EXCL|O_NOFOLLOW, so nothing is ever written through a link. Sets *tmp to
// the temporary name (a path when `name` is one); returns the descriptor, or
// -1 with errno set.
int create_temp_file(int dir_fd, const std::string& name, std::string* tmp, mode_t mode = 0644);

// `entry` (a name in a folder) is a temporary file of `base` (of any file
// when `base` is empty; the base compared without regard to case) whose
// process has ended. A live process's file, or any other name, is not.
bool stale_temp(const std::string& entry, const std::string& base = "");

}  // namespace platform
