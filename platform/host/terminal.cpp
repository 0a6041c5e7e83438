#include "platform/host/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

namespace {

struct termios saved_tio;
bool tio_saved = false;
std::function<bool(unsigned char)> escape_commands;
bool terminal_sixel = false;

// Bytes of the terminal read ahead for the run while it was held in host code (host_escape_typed),
// the program's still: its key source takes them first.
std::mutex read_ahead_mu;
std::string read_ahead;

void write_fd(int fd, const char* p, size_t n) {
    while (n) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w, n -= size_t(w);
    }
}

// Standard output and error, buffered: what is written goes out in order, the other stream's
// text first; on a terminal at each line end (and CR, which shows a rewritten line), into a pipe
// or file when BUFFER bytes have gathered; both whenever flush_host_output is called (before a
// key is read, before the host's own notes, at the end).
struct HostOutput {
    static constexpr size_t BUFFER = 4096;
    std::mutex mu;
    std::string pending[3];
    bool tty[3] = {false, isatty(1) != 0, isatty(2) != 0};
    void flush(int fd) {
        if (pending[fd].empty()) return;
        write_fd(fd, pending[fd].data(), pending[fd].size());
        pending[fd].clear();
    }
    void write(int fd, const char* p, size_t n) {
        std::lock_guard<std::mutex> l(mu);
        flush(fd == 1 ? 2 : 1);
        pending[fd].append(p, n);
        bool line_end = tty[fd] && std::any_of(p, p + n, [](char c) { return c == '\n' || c == '\r'; });
        if (line_end || pending[fd].size() >= BUFFER) flush(fd);
    }
    void flush_all() {
        std::lock_guard<std::mutex> l(mu);
        flush(1), flush(2);
    }
};

HostOutput& host_output() {
    static HostOutput* out = new HostOutput;  // never destroyed: written to until the process ends
    return *out;
}

void write_all(int fd, const char* p, size_t n) { host_output().write(fd, p, n); }

// The terminal's colours for a PC text attribute: foreground in the low
// nibble (bit 3 bright), background in bits 4 to 6; the PC's colour order is
// blue, green, red where the terminal's is red, green, blue.
std::string sgr(int attr) {
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (attr == VideoDisplay::NORMAL) return "\x1b[0m";
    int fg = ansi[attr & 7], bg = ansi[(attr >> 4) & 7];
    return "\x1b[0;" + std::to_string((attr & 8 ? 90 : 30) + fg) + ";" + std::to_string(40 + bg) + "m";
}

// What the PC's screen shows for each character code (code page 437), as UTF-8.
const char* const SCREEN_GLYPH[256] = {
    " ", "\xE2\x98\xBA", "\xE2\x98\xBB", "\xE2\x99\xA5", "\xE2\x99\xA6", "\xE2\x99\xA3", "\xE2\x99\xA0", "\xE2\x80\xA2",
    "\xE2\x97\x98", "\xE2\x97\x8B", "\xE2\x97\x99", "\xE2\x99\x82", "\xE2\x99\x80", "\xE2\x99\xAA", "\xE2\x99\xAB", "\xE2\x98\xBC",
    "\xE2\x96\xBA", "\xE2\x97\x84", "\xE2\x86\x95", "\xE2\x80\xBC", "\xC2\xB6", "\xC2\xA7", "\xE2\x96\xAC", "\xE2\x86\xA8",
    "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x90", "\xE2\x88\x9F", "\xE2\x86\x94", "\xE2\x96\xB2", "\xE2\x96\xBC",
    " ", "!", "\"", "#", "$", "%", "&", "'",
    "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "{", "|", "}", "~", "\xE2\x8C\x82",
    "\xC3\x87", "\xC3\xBC", "\xC3\xA9", "\xC3\xA2", "\xC3\xA4", "\xC3\xA0", "\xC3\xA5", "\xC3\xA7",
    "\xC3\xAA", "\xC3\xAB", "\xC3\xA8", "\xC3\xAF", "\xC3\xAE", "\xC3\xAC", "\xC3\x84", "\xC3\x85",
    "\xC3\x89", "\xC3\xA6", "\xC3\x86", "\xC3\xB4", "\xC3\xB6", "\xC3\xB2", "\xC3\xBB", "\xC3\xB9",
    "\xC3\xBF", "\xC3\x96", "\xC3\x9C", "\xC2\xA2", "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xA7", "\xC6\x92",
    "\xC3\xA1", "\xC3\xAD", "\xC3\xB3", "\xC3\xBA", "\xC3\xB1", "\xC3\x91", "\xC2\xAA", "\xC2\xBA",
    "\xC2\xBF", "\xE2\x8C\x90", "\xC2\xAC", "\xC2\xBD", "\xC2\xBC", "\xC2\xA1", "\xC2\xAB", "\xC2\xBB",
    "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x94\x82", "\xE2\x94\xA4", "\xE2\x95\xA1", "\xE2\x95\xA2", "\xE2\x95\x96",
    "\xE2\x95\x95", "\xE2\x95\xA3", "\xE2\x95\x91", "\xE2\x95\x97", "\xE2\x95\x9D", "\xE2\x95\x9C", "\xE2\x95\x9B", "\xE2\x94\x90",
    "\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\xAC", "\xE2\x94\x9C", "\xE2\x94\x80", "\xE2\x94\xBC", "\xE2\x95\x9E", "\xE2\x95\x9F",
    "\xE2\x95\x9A", "\xE2\x95\x94", "\xE2\x95\xA9", "\xE2\x95\xA6", "\xE2\x95\xA0", "\xE2\x95\x90", "\xE2\x95\xAC", "\xE2\x95\xA7",
    "\xE2\x95\xA8", "\xE2\x95\xA4", "\xE2\x95\xA5", "\xE2\x95\x99", "\xE2\x95\x98", "\xE2\x95\x92", "\xE2\x95\x93", "\xE2\x95\xAB",
    "\xE2\x95\xAA", "\xE2\x94\x98", "\xE2\x94\x8C", "\xE2\x96\x88", "\xE2\x96\x84", "\xE2\x96\x8C", "\xE2\x96\x90", "\xE2\x96\x80",
    "\xCE\xB1", "\xC3\x9F", "\xCE\x93", "\xCF\x80", "\xCE\xA3", "\xCF\x83", "\xC2\xB5", "\xCF\x84",
    "\xCE\xA6", "\xCE\x98", "\xCE\xA9", "\xCE\xB4", "\xE2\x88\x9E", "\xCF\x86", "\xCE\xB5", "\xE2\x88\xA9",
    "\xE2\x89\xA1", "\xC2\xB1", "\xE2\x89\xA5", "\xE2\x89\xA4", "\xE2\x8C\xA0", "\xE2\x8C\xA1", "\xC3\xB7", "\xE2\x89\x88",
    "\xC2\xB0", "\xE2\x88\x99", "\xC2\xB7", "\xE2\x88\x9A", "\xE2\x81\xBF", "\xC2\xB2", "\xE2\x96\xA0", "\xC2\xA0",
};

class HostSink : public VideoSink {
public:
    HostSink() : tty_out_(isatty(1)), tty_err_(isatty(2)) {}
    // A CR the run ended on is written as it is.
    ~HostSink() override {
        if (!tty_out_ && cr_out_) write_all(1, "\r", 1);
        if (!tty_err_ && cr_err_) write_all(2, "\r", 1);
        flush_host_output();
    }
    void text(Stream s, std::string_view bytes) override {
        int fd = s == Stream::Out ? 1 : 2;
        bool tty = s == Stream::Out ? tty_out_ : tty_err_;
        bool& cr = s == Stream::Out ? cr_out_ : cr_err_;
        for (char c : bytes) {
            if (tty) {
                screen_char(fd, uint8_t(c), cr);
                continue;
            }
            piped_char(fd, c, cr);
            if (s == Stream::Out) piped_col_ = c == '\n' || c == '\r' ? 0 : piped_col_ + 1;
        }
    }
    void cursor(int row, int col) override {
        if (!tty_out_) {
            piped_position(row, col);
            return;
        }
        std::string seq = "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
        write_all(1, seq.data(), seq.size());
    }
    void clear() override {
        if (tty_out_) write_all(1, "\x1b[2J\x1b[H", 7);
    }
    // Cells written in place: the cursor is saved and put back around them,
    // each run of one attribute in its colours (grey on black as the terminal's own).
    void cells(int row, int col, std::string_view chars, std::string_view attrs) override {
        if (!tty_out_) return;
        std::string seq = "\x1b" "7\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
        int current = VideoDisplay::NORMAL;
        for (size_t i = 0; i < chars.size(); i++) {
            int a = uint8_t(attrs[i]);
            if (a != current) {
                seq += sgr(a);
                current = a;
            }
            seq += SCREEN_GLYPH[uint8_t(chars[i])];
        }
        if (current != VideoDisplay::NORMAL) seq += "\x1b[0m";
        seq += "\x1b" "8";
        write_all(1, seq.data(), seq.size());
    }
    void bell() override {
        if (tty_out_) write_all(1, "\a", 1);
    }

private:
    // A character on the terminal as the PC's screen shows it: carriage return,
    // line feed (down a line, in the same column), backspace, bell and tab act;
    // every other code is its glyph, so no byte from a program or a serial line
    // reaches the terminal as a control sequence.
    static void screen_char(int fd, uint8_t c, bool& cr) {
        bool after_cr = cr;
        cr = c == '\r';
        switch (c) {
        case '\r': case '\b': case '\a': case '\t': {
            char ch = char(c);
            write_all(fd, &ch, 1);
            return;
        }
        case '\n':
            // After a CR the terminal's own line end is the same move; alone, an index.
            if (after_cr) write_all(fd, "\n", 1);
            else write_all(fd, "\x1b" "D", 2);
            return;
        default: {
            const char* g = SCREEN_GLYPH[c];
            write_all(fd, g, strlen(g));
        }
        }
    }

    bool tty_out_, tty_err_;
    bool cr_out_ = false, cr_err_ = false;  // a CR held back: the LF after it may make it a line end

    // Into a pipe or file the text is what the program wrote, with each CR LF made the host's
    // line end (also when the two come in writes of their own); every other byte, a lone CR
    // among them, goes as it is.
    static void piped_char(int fd, char c, bool& cr) {
        if (cr && c != '\n') write_all(fd, "\r", 1);  // a lone CR
        cr = c == '\r';
        if (!cr) write_all(fd, &c, 1);
    }

    // Into a pipe a screen laid out by cursor moves comes out as plain lines:
    // a move to another row, or back along the row, ends the line; a move
    // along it puts blanks up to the column.
    void piped_position(int row, int col) {
        if (row != piped_row_ || col < piped_col_) {
            if (piped_col_ > 0 || cr_out_) write_all(1, "\n", 1);
            cr_out_ = false;
            piped_col_ = 0;
        }
        piped_row_ = row;
        if (col > piped_col_) {
            std::string blanks(size_t(col - piped_col_), ' ');
            write_all(1, blanks.data(), blanks.size());
            piped_col_ = col;
        }
    }
    int piped_row_ = 0, piped_col_ = 0;
};

class HostKeys : public KeySource {
public:
    explicit HostKeys(bool tty) : tty_(tty) {}

    std::optional<KeyEvent> poll() override {
        if (!queue_.empty()) return take_queued();
        flush_host_output();  // what asks for the key is seen first
        read_in();
        if (queue_.empty()) return std::nullopt;
        return take_queued();
    }
    // What is waiting on standard input (what was read ahead first), decoded into the queue.
    void read_in() {
        unsigned char buf[64];
        ssize_t n = 0;
        {
            // Read ahead first, and the terminal under the same lock: the bytes keep their order.
            std::lock_guard<std::mutex> l(read_ahead_mu);
            n = ssize_t(std::min(read_ahead.size(), sizeof buf));
            memcpy(buf, read_ahead.data(), size_t(n));
            read_ahead.erase(0, size_t(n));
            if (n == 0) {
                struct pollfd p{0, POLLIN, 0};
                if (eof_ || ::poll(&p, 1, 0) <= 0) return;
                n = ::read(0, buf, sizeof buf);
            }
        }
        if (n <= 0) {
            eof_ = true;
            return;
        }
        decode(buf, size_t(n));
    }
    bool finished() const override { return eof_ && queue_.empty(); }

private:
    KeyEvent take_queued() {
        KeyEvent k = queue_.front();
        queue_.erase(queue_.begin());
        return k;
    }
    void code(uint16_t c, uint8_t flags = 0) {
        KeyEvent k;
        k.code = c;
        k.flags = flags;
        queue_.push_back(k);
    }
    void decode(const unsigned char* b, size_t n) {
        for (size_t i = 0; i < n; i++) {
            unsigned char c = b[i];
            if (tty_ && host_escape(c)) continue;
            if (!tty_) {
                if (c == '\n') code(0x1C0D);
                else queue_.push_back(key_for_char(c));
                continue;
            }
            if (c == 0x1B && i + 1 < n) {
                size_t used = escape(b + i + 1, n - i - 1);
                if (used) {
                    i += used;
                    continue;
                }
            }
            if (c == 0x7F) code(0x0E08);
            else if (c == '\n' || c == '\r') code(0x1C0D);
            else queue_.push_back(key_for_char(c));
        }
    }
    // The host's escape on a terminal, which raw mode leaves no Ctrl-C for: Ctrl-] then q ends
    // the run as a signal from the host does (exit code 143); Ctrl-] twice is one Ctrl-] for the
    // program; after Ctrl-] any other key is the program's as usual. True when c was the host's.
    bool host_escape(unsigned char c) {
        if (!escaped_) {
            escaped_ = c == HOST_ESCAPE;
            return escaped_;
        }
        escaped_ = false;
        if (c == 'q' || c == 'Q') {
            raise(SIGTERM);
            return true;
        }
        if (c == HOST_ESCAPE) {
            queue_.push_back(key_for_char(c));
            return true;
        }
        return escape_commands && escape_commands(c);
    }
    static constexpr unsigned char HOST_ESCAPE = 0x1D;  // Ctrl-]
    bool escaped_ = false;

    // An escape sequence after ESC; returns the bytes it used (0: a lone ESC).
    size_t escape(const unsigned char* b, size_t n) {
        static const struct {
            const char* seq;
            uint16_t code;
        } table[] = {
            {"[A", 0x4800},   {"[B", 0x5000},   {"[C", 0x4D00},   {"[D", 0x4B00},   {"[H", 0x4700},
            {"[F", 0x4F00},   {"OP", 0x3B00},   {"OQ", 0x3C00},   {"OR", 0x3D00},   {"OS", 0x3E00},
            {"[15~", 0x3F00}, {"[17~", 0x4000}, {"[18~", 0x4100}, {"[19~", 0x4200}, {"[20~", 0x4300},
            {"[21~", 0x4400}, {"[23~", 0x8500}, {"[24~", 0x8600}, {"[2~", 0x5200},  {"[3~", 0x5300},
            {"[5~", 0x4900},  {"[6~", 0x5100},  {"[1~", 0x4700},  {"[4~", 0x4F00},
        };
        std::string s(reinterpret_cast<const char*>(b), n);
        if (size_t used = device_attributes(s)) return used;
        if (size_t used = modified_function_key(s)) return used;
        for (auto& t : table)
            if (s.rfind(t.seq, 0) == 0) {
                code(t.code);
                return strlen(t.seq);
            }
        if (b[0] >= 'a' && b[0] <= 'z') {  // Alt and a letter
            KeyEvent k = key_for_char(b[0]);
            code(uint16_t(k.code & 0xFF00), 0x08);
            return 1;
        }
        return 0;
    }

    // The terminal's answer to ESC [ c: "[?62;4;22c" (4 is sixel graphics). Not a key.
    static size_t device_attributes(const std::string& s) {
        if (s.rfind("[?", 0) != 0) return 0;
        size_t end = s.find_first_not_of("0123456789;", 2);
        if (end == std::string::npos || s[end] != 'c') return 0;
        std::string list = ";" + s.substr(2, end - 2) + ";";
        if (list.find(";4;") != std::string::npos) terminal_sixel = true;
        return end + 1;
    }

    // A function key with Shift, Alt or Ctrl as xterm sends it: "[1;3P" is
    // Alt+F1, "[15;5~" Ctrl+F5 (the modifier is 1 + shift 1, alt 2, ctrl 4).
    size_t modified_function_key(const std::string& s) {
        int num = 0, mod = 0, used = 0;
        char fin = 0;
        if (sscanf(s.c_str(), "[%d;%d%c%n", &num, &mod, &fin, &used) != 3 || mod < 2 || mod > 8) return 0;
        static const int TILDE[][2] = {{15, 5}, {17, 6}, {18, 7}, {19, 8}, {20, 9}, {21, 10}, {23, 11}, {24, 12}};
        int f = num == 1 && fin >= 'P' && fin <= 'S' ? fin - 'P' + 1 : 0;
        for (auto& t : TILDE)
            if (fin == '~' && num == t[0]) f = t[1];
        if (!f) return 0;
        int bits = mod - 1;
        uint8_t flags = uint8_t((bits & 1 ? kbflag::LSHIFT : 0) | (bits & 2 ? kbflag::ALT : 0) | (bits & 4 ? kbflag::CTRL : 0));
        code(function_key_code(f, flags), flags);
        return size_t(used);
    }

    bool tty_;
    bool eof_ = false;
    std::vector<KeyEvent> queue_;
};

}  // namespace

const char* screen_glyph(uint8_t c) { return SCREEN_GLYPH[c]; }
std::string attr_colours(int attr) { return sgr(attr); }

std::shared_ptr<VideoSink> host_video_sink() { return std::make_shared<HostSink>(); }

namespace {
std::weak_ptr<HostKeys> host_keys;
}  // namespace

void set_host_escape(std::function<bool(unsigned char)> f) { escape_commands = std::move(f); }

bool host_terminal_speaks_sixel() { return terminal_sixel; }

void pump_host_keys() {
    if (auto k = host_keys.lock()) k->read_in();
}

namespace {

std::shared_ptr<HostKeys> make_host_keys(bool tty) {
    auto k = std::make_shared<HostKeys>(tty);
    host_keys = k;
    return k;
}

}  // namespace

std::shared_ptr<KeySource> host_key_source() {
    struct stat st;
    if (fstat(0, &st) != 0) return nullptr;
    if (isatty(0)) {
        if (!tio_saved && tcgetattr(0, &saved_tio) == 0) {
            tio_saved = true;
            struct termios raw = saved_tio;
            raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
            raw.c_iflag &= ~tcflag_t(IXON | ICRNL);
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            tcsetattr(0, TCSANOW, &raw);
            atexit(restore_host_terminal);
        }
        return make_host_keys(true);
    }
    if (S_ISCHR(st.st_mode)) return nullptr;  // /dev/null and the like
    return make_host_keys(false);
}

bool host_escape_typed() {
    if (!tio_saved) return false;
    std::lock_guard<std::mutex> l(read_ahead_mu);
    char buf[64];
    struct pollfd p{0, POLLIN, 0};
    while (read_ahead.size() < 4096 && ::poll(&p, 1, 0) > 0) {
        ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) break;
        read_ahead.append(buf, size_t(n));
    }
    for (size_t i = 0; i + 1 < read_ahead.size(); i++) {
        if (read_ahead[i] != 0x1D) continue;
        if (read_ahead[i + 1] == 'q' || read_ahead[i + 1] == 'Q') return true;
        i++;  // Ctrl-] twice, or Ctrl-] and a key of the program's
    }
    return false;
}

void flush_host_output() { host_output().flush_all(); }

void restore_host_terminal() {
    flush_host_output();
    if (tio_saved) {
        tcsetattr(0, TCSANOW, &saved_tio);
        tio_saved = false;
    }
}

}  // namespace platform
