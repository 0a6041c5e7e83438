/*
 * Makes temporary files whose names carry the writer's process number, and tells from such a name
 * whether its writer is gone. Both sides rely on the same mark between name and number.
 */
#include "platform/host/temp_files.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace platform {

namespace {
constexpr const char* MARK = ".new.";
}

std::string temp_name_for(const std::string& name) { return name + MARK + std::to_string(getpid()); }

int create_temp_file(int dir_fd, const std::string& name, std::string* tmp, mode_t mode) {
    *tmp = temp_name_for(name);
    for (int attempt = 0; attempt < 3; attempt++) {
        if (unlinkat(dir_fd, tmp->c_str(), 0) != 0 && errno != ENOENT) return -1;
        int fd = openat(dir_fd, tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // EEXIST means the name came back after the removal, so both steps are repeated, three
        // times at most.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool stale_temp(const std::string& entry, const std::string& base) {
    size_t mark = entry.rfind(MARK);
    if (mark == std::string::npos || mark == 0) return false;
    std::string digits = entry.substr(mark + 5);
    // Nine digits at most keep stol and the cast to pid_t from overflowing.
    if (digits.empty() || digits.size() > 9) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    if (!base.empty()) {
        // For "run.png.new.123" the mark is at 7, the length of "RUN.PNG", so the two are compared
        // letter by letter.
        if (mark != base.size()) return false;
        for (size_t i = 0; i < mark; i++)
            if (std::toupper(uint8_t(entry[i])) != std::toupper(uint8_t(base[i]))) return false;
    }
    long pid = std::stol(digits);
    // kill with 0 would ask about the caller's own process group, not one process.
    if (pid <= 0) return false;
    // Gone when the host knows no such process; one we may not signal still runs.
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace platform
