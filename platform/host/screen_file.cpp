/*
 * Converts the video display's screen to two texts, characters and attributes, and back from files
 * to coloured terminal output. screen_files makes the pair, which is stored either as two files or
 * joined as one live text. The readers give nothing when a file is absent or the live form has the
 * wrong shape, whereas screen_for_terminal checks every line's length and throws, since its input
 * may come from files changed by hand.
 */
#include "platform/host/screen_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "platform/host/card_dir.h"
#include "platform/host/live_channel.h"
#include "platform/host/terminal.h"

namespace platform {

namespace {

constexpr int COLS = VideoDisplay::COLS, ROWS = VideoDisplay::ROWS;

std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    size_t from = 0;
    // An empty line is kept as an empty string, but a closing LF adds none: "a\n\nb\n" gives "a",
    // "", "b".
    for (size_t nl; (nl = s.find('\n', from)) != std::string::npos; from = nl + 1) out.push_back(s.substr(from, nl - from));
    if (from != s.size()) out.push_back(s.substr(from));  // a last line without its LF
    return out;
}

// The UTF-8 characters of a line, one string each.
std::vector<std::string> glyphs_of(const std::string& line) {
    std::vector<std::string> out;
    for (size_t i = 0; i < line.size();) {
        size_t n = 1;
        uint8_t c = uint8_t(line[i]);
        // The lead byte tells the length: E2 begins a character of three bytes, and anything below
        // C0 is taken as one byte. At a cut-off end substr gives what is left.
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
        out.push_back(line.substr(i, n));
        i += n;
    }
    return out;
}

std::optional<std::string> read_small(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string s;
    char buf[4096];
    // Reading stops once 1 MB is held, so a huge file under one of these names cannot fill the
    // memory.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0 && s.size() < (1 << 20);) s.append(buf, size_t(n));
    ::close(fd);
    return s;
}

}  // namespace

ScreenFiles screen_files(const VideoDisplay& v) {
    ScreenFiles f;
    static const char HEX[] = "0123456789ABCDEF";
    for (int r = 0; r < ROWS; r++) {
        for (int c = 0; c < COLS; c++) {
            uint8_t ch = v.at(r, c), a = v.attr(r, c);
            f.text += ch ? screen_glyph(ch) : " ";
            // High half first: attribute 0x1F becomes "1F".
            f.attrs += HEX[a >> 4];
            f.attrs += HEX[a & 15];
        }
        f.text += '\n';
        f.attrs += '\n';
    }
    return f;
}

void write_screen_files(const std::string& dir, const VideoDisplay& v) {
    ScreenFiles f = screen_files(v);
    write_file_atomic(dir + "/" + SCREEN_TEXT, std::vector<uint8_t>(f.text.begin(), f.text.end()));
    write_file_atomic(dir + "/" + SCREEN_ATTR, std::vector<uint8_t>(f.attrs.begin(), f.attrs.end()));
}

std::optional<ScreenFiles> read_screen_files(const std::string& dir) {
    auto t = read_small(dir + "/" + SCREEN_TEXT), a = read_small(dir + "/" + SCREEN_ATTR);
    if (!t || !a) return std::nullopt;
    return ScreenFiles{*t, *a};
}

std::string live_screen_bytes(const ScreenFiles& s) { return s.text + s.attrs; }

std::optional<ScreenFiles> parse_live_screen(const std::string& bytes) {
    auto lines = split_lines(bytes);
    if (lines.size() != 2 * ROWS || bytes.empty() || bytes.back() != '\n') return std::nullopt;
    ScreenFiles f;
    for (int i = 0; i < ROWS; i++) f.text += lines[size_t(i)] + "\n";
    for (int i = ROWS; i < 2 * ROWS; i++) f.attrs += lines[size_t(i)] + "\n";
    return f;
}

std::optional<ScreenFiles> read_live_screen(const std::string& dir) {
    std::string path = dir + "/" + LIVE_SCREEN;
    // The time is taken before the bytes. If the file is replaced in between, new bytes are judged
    // by the older time, which can only reject them, never pass old bytes as new.
    int64_t t = file_mtime_ns(path);
    auto bytes = read_small(path);
    if (!bytes || t < file_mtime_ns(dir + "/" + CardDir::STATE)) return std::nullopt;  // the card was saved since
    return parse_live_screen(*bytes);
}

std::string screen_for_terminal(const ScreenFiles& s, bool colours) {
    auto text = split_lines(s.text), attrs = split_lines(s.attrs);
    if (text.size() != ROWS || attrs.size() != ROWS) throw std::invalid_argument("the screen files do not hold 25 lines");
    std::string out;
    for (int r = 0; r < ROWS; r++) {
        auto g = glyphs_of(text[size_t(r)]);
        const std::string& a = attrs[size_t(r)];
        if (g.size() != COLS || a.size() != 2 * COLS)
            throw std::invalid_argument("line " + std::to_string(r + 1) + " of the screen files is not 80 characters");
        // Every line starts from the normal attribute and is put back to it at its end, so colours
        // do not run on into the next line or the prompt.
        int current = VideoDisplay::NORMAL;
        for (int c = 0; c < COLS; c++) {
            int attr = 0;
            try {
                size_t used = 0;
                // Column c has its two digits at 2c. stoi stops quietly at a character that is no
                // digit, so "7G" would give 7; used is then 1, and the throw goes to the handler
                // below.
                attr = std::stoi(a.substr(size_t(2 * c), 2), &used, 16);
                if (used != 2) throw std::invalid_argument("");
            } catch (const std::exception&) {
                throw std::invalid_argument("line " + std::to_string(r + 1) + " of screen.attr is not hexadecimal");
            }
            // Colours are written only where the attribute changes, so a line all in one attribute
            // has at most one change at its start and one at its end.
            if (colours && attr != current) out += attr_colours(attr), current = attr;
            out += g[size_t(c)];
        }
        if (colours && current != VideoDisplay::NORMAL) out += attr_colours(VideoDisplay::NORMAL);
        out += '\n';
    }
    return out;
}

}  // namespace platform
