#include "platform/host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

struct termios saved_tio;
bool tio_saved = false;

void write_all(int fd, const char* p, size_t n) {
    while (n) {
        ssize_t w = ::write(fd, p, n);
        if (w <= 0) return;
        p += w, n -= size_t(w);
    }
}

// The terminal's colours for a PC text attribute: foreground in the low
// nibble (bit 3 bright), background in bits 4 to 6; the PC's colour order is
// blue, green, red where the terminal's is red, green, blue.
std::string sgr(int attr) {
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (attr == VideoDisplay::NORMAL) return "\x1b[0m";
    int fg = ansi[attr & 7], bg = ansi[(attr >> 4) & 7];
    return "\x1b[0;" + std::to_string((attr & 8 ? 90 : 30) + fg) + ";" + std::to_string(40 + bg) + "m";
}

class HostSink : public VideoSink {
public:
    HostSink() : tty_out_(isatty(1)), tty_err_(isatty(2)) {}
    void text(Stream s, std::string_view bytes) override {
        int fd = s == Stream::Out ? 1 : 2;
        bool tty = s == Stream::Out ? tty_out_ : tty_err_;
        bool& cr = s == Stream::Out ? cr_out_ : cr_err_;
        for (char c : bytes) {
            if (tty) {
                write_all(fd, &c, 1);
                continue;
            }
            if (cr && c != '\n') write_all(fd, "\r", 1);
            cr = c == '\r';
            if (!cr) write_all(fd, &c, 1);
        }
    }
    void cursor(int row, int col) override {
        if (!tty_out_) return;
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
            char c = chars[i];
            seq += (uint8_t(c) < 32 || uint8_t(c) > 126) ? ' ' : c;
        }
        if (current != VideoDisplay::NORMAL) seq += "\x1b[0m";
        seq += "\x1b" "8";
        write_all(1, seq.data(), seq.size());
    }

private:
    bool tty_out_, tty_err_;
    bool cr_out_ = false, cr_err_ = false;
};

class HostKeys : public KeySource {
public:
    explicit HostKeys(bool tty) : tty_(tty) {}

    std::optional<KeyEvent> poll() override {
        if (!queue_.empty()) return take_queued();
        unsigned char buf[64];
        struct pollfd p{0, POLLIN, 0};
        if (eof_ || ::poll(&p, 1, 0) <= 0) return std::nullopt;
        ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) {
            eof_ = true;
            return std::nullopt;
        }
        decode(buf, size_t(n));
        if (queue_.empty()) return std::nullopt;
        return take_queued();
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

    bool tty_;
    bool eof_ = false;
    std::vector<KeyEvent> queue_;
};

}  // namespace

std::shared_ptr<VideoSink> host_video_sink() { return std::make_shared<HostSink>(); }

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
        return std::make_shared<HostKeys>(true);
    }
    if (S_ISCHR(st.st_mode)) return nullptr;  // /dev/null and the like
    return std::make_shared<HostKeys>(false);
}

void restore_host_terminal() {
    if (tio_saved) {
        tcsetattr(0, TCSANOW, &saved_tio);
        tio_saved = false;
    }
}

}  // namespace platform
