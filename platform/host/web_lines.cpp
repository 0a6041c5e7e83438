/*
 * Looks up the terminal device behind a web pane: a small file per line holds the device's path,
 * and each failed check on the way throws the same message.
 */
#include "platform/host/web_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace platform {

std::string web_line_file(const std::string& folder, const std::string& line) {
    std::string name = line;
    for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Line "COM1" in folder "/tmp/a" gives "/tmp/a/web.com1".
    return folder + "/web." + name;
}

std::string web_line_device(const std::string& folder, const std::string& line, const std::string& var) {
    std::string why = var + "=web: no workbench page holds a " + line + " pane for " +
                      (folder.empty() ? std::string("this run") : folder) +
                      " (vcard serve, then tick " + line + " on the panel)";
    if (folder.empty()) throw std::invalid_argument(why);
    std::string file = web_line_file(folder, line);
    // O_NONBLOCK keeps the open from waiting if the name is a FIFO without a writer; O_NOFOLLOW
    // makes it fail on a symbolic link.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw std::invalid_argument(why);
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    // A failed or empty read leaves the path empty, which the "/dev/" test below turns down.
    std::string path(buf, n > 0 ? size_t(n) : 0);
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
    // Only a terminal device the page made: a file that names anything else is not followed.
    struct stat st;
    if (path.rfind("/dev/", 0) != 0 || ::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        throw std::invalid_argument(why);
    return path;
}

}  // namespace platform
