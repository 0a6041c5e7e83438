/*
 * Draws the LCD at the top of a terminal, as text cells or a sixel image, while the program's text
 * scrolls below it. advance() limits the rate by the wall clock and calls look(), which takes a
 * frame, brings the view up once the picture differs from the first one, and sends what changed.
 * The sink sits in the path of the program's text and follows the view's active_ and text_top_, so
 * start() and stop() decide where that text lands. finish() leaves the alternate screen and prints
 * the last picture on the normal one.
 */
#include "platform/host/live_view.h"
#include "platform/host/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/card/card_firmware.h"
#include "platform/host/live_channel.h"
#include "platform/host/sixel_image.h"
#include "platform/host/terminal.h"
#include "platform/machine/machine.h"

namespace platform {

namespace {

std::string move_to(int line, int col) { return "\x1b[" + std::to_string(line) + ";" + std::to_string(col) + "H"; }

// Builds the three-byte form only, which is right from U+0800 to U+FFFF: 0x2580 gives E2 96 80. A
// space must not come through here.
void utf8(std::string& out, uint32_t c) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
}

class StdoutTerminal : public Terminal {
public:
    void write(const std::string& b) override {
        flush_host_output();  // the program's own text, held back, goes first
        const char* p = b.data();
        size_t n = b.size();
        while (n) {
            ssize_t w = ::write(1, p, n);
            // A failed write drops the rest of the text; the run goes on without it.
            if (w <= 0) return;
            p += w, n -= size_t(w);
        }
    }
    bool size(int& cols, int& rows) override {
        struct winsize ws{};
        // False makes the callers assume 80 x 24.
        if (ioctl(1, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return false;
        cols = ws.ws_col, rows = ws.ws_row;
        return true;
    }
    bool pixel_size(int& w, int& h) override {
        struct winsize ws{};
        // Some terminals leave the pixel fields at zero; start_sixel() then assumes cells of 8 x
        // 16.
        if (ioctl(1, TIOCGWINSZ, &ws) != 0 || ws.ws_xpixel == 0 || ws.ws_ypixel == 0) return false;
        w = ws.ws_xpixel, h = ws.ws_ypixel;
        return true;
    }
    // The primary device attributes, as terminals are asked them: a 4 among them is sixel.
    void ask_graphics() override {
        // The reply arrives as input, so both ends must be the terminal.
        if (isatty(0) && isatty(1)) write("\x1b[c");
    }
    bool speaks_sixel() override { return host_terminal_speaks_sixel(); }
};

}  // namespace

ViewColours view_colours_from_environment() {
    const char* no = getenv("NO_COLOR");
    if (no && *no) return ViewColours::NONE;
    const char* ct = getenv("COLORTERM");
    std::string c = ct ? ct : "";
    return c == "truecolor" || c == "24bit" ? ViewColours::TRUE : ViewColours::PALETTE256;
}

std::shared_ptr<Terminal> host_terminal() { return std::make_shared<StdoutTerminal>(); }

std::string TermRenderer::colour(const Rgb& c, bool background) const {
    if (colours_ == ViewColours::NONE) return "";
    std::string lead = background ? "\x1b[48;" : "\x1b[38;";
    if (colours_ == ViewColours::TRUE)
        return lead + "2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b) + "m";
    // Rounds 0..255 to the six levels of the 256-colour cube. For red 255, green 128, blue 0 the
    // levels are 5, 3, 0, and the index is 16 + 180 + 18 + 0 = 214.
    auto six = [](uint8_t v) { return (v * 5 + 127) / 255; };
    return lead + "5;" + std::to_string(16 + 36 * six(c.r) + 6 * six(c.g) + six(c.b)) + "m";
}

std::string TermRenderer::row(const LcdFrame& f, int cell_row, bool blink) const {
    std::string out, fg_now, bg_now;
    // Sends a colour only when it differs from the one in force. Both start empty, so each row
    // sets its own colours and can be drawn without the rows above it.
    auto paint = [&](const std::string& fg, const std::string& bg) {
        if (bg != bg_now) out += bg, bg_now = bg;
        if (fg != fg_now) out += fg, fg_now = fg;
    };
    const std::string off_bg = colour(f.colour(shade::OFF), true);
    for (int cx = 0; cx < cols_for(f.width); cx++) {
        if (style_ == ViewStyle::BRAILLE) {
            // Dots 1-2-3-7 down the left column, 4-5-6-8 down the right.
            static const uint8_t DOT[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
            uint8_t bits = 0;
            int count[shade::COUNT] = {};
            // A dot stands for k x k pixels and is set if any of them is on, so a cell covers 2k x
            // 4k pixels.
            const int k = scale_;
            for (int dy = 0; dy < 4; dy++)
                for (int dx = 0; dx < 2; dx++)
                    for (int py = 0; py < k; py++)
                        for (int px = 0; px < k; px++) {
                            uint8_t s = f.shade_at((cx * 2 + dx) * k + px, (cell_row * 4 + dy) * k + py, blink);
                            if (s == shade::OFF) continue;
                            bits |= DOT[dy][dx];
                            // Counts pixels, not dots: at scale 2 one dot can add up to 4.
                            count[s]++;
                        }
            // One colour a cell: blinking shows first, else the shade most of its dots have.
            uint8_t ink = shade::BLINK;
            // Another shade needs strictly more pixels than BOTH to replace it, so a tie of 3 and
            // 3 stays BOTH. A cell with nothing set also takes BOTH, which does not show, as it
            // has no dots.
            if (!count[shade::BLINK]) {
                ink = shade::BOTH;
                for (uint8_t s = 1; s < shade::COUNT; s++)
                    if (count[s] > count[ink]) ink = s;
            }
            paint(colour(f.colour(ink), false), off_bg);
            utf8(out, 0x2800u + bits);
        } else {
            uint8_t top = f.shade_at(cx, cell_row * 2, blink), bottom = f.shade_at(cx, cell_row * 2 + 1, blink);
            if (colours_ == ViewColours::NONE) {
                static const uint32_t BLOCK[4] = {' ', 0x2580, 0x2584, 0x2588};  // none, upper, lower, full
                // Bit 0 is the top pixel and bit 1 the bottom one: only the bottom set gives 2,
                // the lower half block.
                uint32_t c = BLOCK[(top != shade::OFF) | (bottom != shade::OFF) << 1];
                if (c == ' ') out += ' ';
                else utf8(out, c);
                continue;
            }
            // Two pixels share a cell: the upper half block shows the top one in the foreground
            // colour and the bottom one as background.
            paint(colour(f.colour(top), false), colour(f.colour(bottom), true));
            utf8(out, 0x2580);
        }
    }
    // Keeps the row's last background from running into text written after it.
    if (colours_ != ViewColours::NONE) out += "\x1b[0m";
    return out;
}

// The smallest k wins, as it keeps the most detail; 0 means that even 16 does not fit.
int TermRenderer::braille_scale_to_fit(int width, int height, int cols, int rows) {
    for (int k = 1; k <= 16; k++) {
        TermRenderer r(ViewStyle::BRAILLE, ViewColours::NONE, k);
        if (r.cols_for(width) <= cols && r.rows_for(height) <= rows) return k;
    }
    return 0;
}

// Returns only the rows whose text changed, each with its cursor move, or nothing. The memory of
// drawn rows belongs to this renderer, so after the screen is cleared a new renderer is needed to
// draw them all again.
std::string TermRenderer::update(const LcdFrame& f, bool blink, int top) {
    size_t rows = size_t(rows_for(f.height));
    if (drawn_.size() != rows) drawn_.assign(rows, std::string(1, '\0'));  // nothing drawn yet
    std::string out;
    for (size_t r = 0; r < rows; r++) {
        std::string s = row(f, int(r), blink);
        if (s == drawn_[r]) continue;
        out += move_to(top + int(r), 1) + s;
        drawn_[r] = std::move(s);
    }
    return out;
}

// The video display's output while the view may be up: text goes on as before
// (inside the scrolling lines below the LCD), cursor moves and clears are
// moved below the LCD.
class LiveView::Sink : public VideoSink {
public:
    // Holds a bare reference: the sink may be used only while its LiveView lives.
    explicit Sink(LiveView& v) : v_(v) {}
    void text(Stream s, std::string_view bytes) override {
        v_.text_->text(s, bytes);
        if (!v_.active_) return;
        // Text shown on the alternate screen vanishes with it, so a copy is kept for stop() to
        // print again.
        v_.since_start_.append(bytes);
        constexpr size_t KEEP = 65536;
        // Cuts only past 128 KiB, back to the last 64 KiB, so the costly erase from the front is
        // rare.
        if (v_.since_start_.size() > 2 * KEEP) v_.since_start_.erase(0, v_.since_start_.size() - KEEP);
    }
    void cursor(int row, int col) override {
        if (!v_.active_) return v_.text_->cursor(row, col);
        v_.term_->write(move_to(std::min(v_.text_top_ + row, v_.rows_), col + 1));
    }
    void clear() override {
        if (!v_.active_) return v_.text_->clear();
        // Erases from the first text line down, which leaves the LCD above untouched.
        v_.term_->write(move_to(v_.text_top_, 1) + "\x1b[J");
    }

private:
    LiveView& v_;
};

LiveView::LiveView(Machine& m, std::shared_ptr<Terminal> term, std::shared_ptr<VideoSink> text_sink, Options o)
    : m_(m), term_(std::move(term)), text_(std::move(text_sink)), opt_(std::move(o)) {}

LiveView::~LiveView() = default;

std::shared_ptr<VideoSink> LiveView::sink() {
    if (!sink_) sink_ = std::make_shared<Sink>(*this);
    return sink_;
}

void LiveView::advance(uint64_t now_ns) {
    wake_ns = now_ns + 1'000'000;  // the wall clock is asked once a millisecond of virtual time
    uint64_t wall = wall_clock_ns();
    if (wall < next_wall_ns_) return;
    next_wall_ns_ = wall + opt_.wall_interval_ns;
    look(now_ns);
}

void LiveView::look(uint64_t now_ns) {
    CardFirmware* fw = m_.device<CardFirmware>();
    if (!fw || finished_) return;
    LcdFrame f = LcdFrame::of(fw->lcd(), &fw->console(), now_ns);
    if (!have_first_) {
        first_ = f, have_first_ = true;  // the view comes up once the program changes the LCD
        return;
    }
    // After the too-small message this goes on even with an unchanged picture, so a terminal made
    // larger can still bring the view up.
    if (!active_ && f.same_picture(first_) && !told_too_small_) return;
    int cols = 0, rows = 0;
    if (!term_->size(cols, rows)) cols = 80, rows = 24;
    if (opt_.style == Style::AUTO && opt_.ask_graphics && !asked_) {
        asked_ = true;
        term_->ask_graphics();
    }
    // The terminal has said it draws sixel images: the view starts again with the true pixels.
    bool to_sixel = active_ && !sixel_scale_ && opt_.style == Style::AUTO && term_->speaks_sixel();
    // A new size or the switch to sixel moves the text area, so the view is taken down and built
    // again. If start() fails, active_ stays false and the next look tries again.
    if (!active_ || cols != cols_ || rows != rows_ || to_sixel) {
        if (active_) stop(false);
        cols_ = cols, rows_ = rows;
        if (!start(f)) return;
    }
    last_ = f;
    if (!blank(f)) last_lit_ = f, have_lit_ = true;
    if (sixel_scale_) {
        std::string img = sixel_image(f, sixel_scale_, blink_shown_at(now_ns));
        // The cursor is saved and restored around the drawing, so the program's text goes on where
        // it was. The literal is split because "\x1b7" would be read as one longer hex escape.
        if (img != sixel_drawn_) term_->write("\x1b" "7\x1b[1;1H" + img + "\x1b" "8");
        sixel_drawn_ = std::move(img);
        return;
    }
    std::string bytes = r_->update(f, blink_shown_at(now_ns), 1);
    if (!bytes.empty()) term_->write("\x1b" "7" + bytes + "\x1b" "8");
}

// A sixel image at the largest whole scale (up to 6) that fits with the text below it.
bool LiveView::start_sixel(const LcdFrame& f) {
    // Cleared first because a scale of 0 is how the other methods know that the view is not sixel.
    sixel_scale_ = sixel_rows_ = 0;
    sixel_drawn_.clear();
    if (!(opt_.style == Style::SIXEL || (opt_.style == Style::AUTO && term_->speaks_sixel()))) return false;
    int pw = 0, ph = 0;
    int cell_w = 8, cell_h = 16;  // where the terminal does not say its size in pixels
    if (term_->pixel_size(pw, ph) && cols_ > 0 && rows_ > 0) cell_w = std::max(1, pw / cols_), cell_h = std::max(1, ph / rows_);
    for (int k = 6; k >= 1; k--) {
        // Rounds up to whole lines: 64 pixels at scale 3 in 16-pixel cells take (192 + 15) / 16 =
        // 12.
        int lines = (f.height * k + cell_h - 1) / cell_h;
        if (f.width * k <= cols_ * cell_w && lines + 1 + MIN_TEXT_ROWS <= rows_) {
            sixel_scale_ = k, sixel_rows_ = lines;
            return true;
        }
    }
    return false;
}

bool LiveView::start(const LcdFrame& f) {
    bool sixel = start_sixel(f);
    if (!sixel && !start_renderer(f)) return false;
    if (sixel) r_ = std::make_unique<TermRenderer>(ViewStyle::BRAILLE, opt_.colours);
    active_ = true;
    text_top_ = (sixel ? sixel_rows_ : r_->rows_for(f.height)) + 2;
    // Enters the alternate screen, clears it and limits scrolling to the text lines, so that a
    // line feed at the bottom cannot push the LCD away.
    term_->write("\x1b[?1049h\x1b[H\x1b[2J\x1b[" + std::to_string(text_top_) + ";" + std::to_string(rows_) + "r");
    if (!sixel && r_->scale() > 1)  // said in the line between the LCD and the text
        term_->write(move_to(text_top_ - 1, 1) + scaled_note().substr(0, std::min(size_t(cols_), scaled_note().size() - 2)));
    redraw_text();
    return true;
}

// What says the braille is scaled, as a line (nothing at full size), cut to the terminal's width.
std::string LiveView::scaled_note() const {
    if (!r_ || sixel_scale_ || r_->scale() <= 1) return "";
    std::string k = std::to_string(r_->scale());
    std::string note = "(the LCD scaled to 1/" + k + " to fit: a dot is " + k + " x " + k + " pixels, set if any is)";
    return note.substr(0, size_t(std::max(cols_, 1))) + "\r\n";
}

bool LiveView::start_renderer(const LcdFrame& f) {
    auto fits = [&](ViewStyle s) {
        TermRenderer r(s, opt_.colours);
        return cols_ >= r.cols_for(f.width) && rows_ >= r.rows_for(f.height) + 1 + MIN_TEXT_ROWS;
    };
    // AUTO takes half blocks when they fit and braille otherwise. A sixel view that could not
    // start also comes out as braille.
    ViewStyle style = opt_.style == Style::HALF ? ViewStyle::HALF
                      : opt_.style != Style::AUTO || !fits(ViewStyle::HALF) ? ViewStyle::BRAILLE
                                                                            : ViewStyle::HALF;
    int scale = 1;
    // Only SCALED and AUTO may shrink the picture; plain braille that does not fit gets the
    // message below. When no scale fits, the 0 becomes 1 and fails the same test.
    if (style == ViewStyle::BRAILLE && (opt_.style == Style::SCALED || (opt_.style == Style::AUTO && !fits(style))))
        scale = std::max(1, TermRenderer::braille_scale_to_fit(f.width, f.height, cols_, rows_ - 1 - MIN_TEXT_ROWS));
    r_ = std::make_unique<TermRenderer>(style, opt_.colours, scale);
    if (!(cols_ >= r_->cols_for(f.width) && rows_ >= r_->rows_for(f.height) + 1 + MIN_TEXT_ROWS)) {
        if (!told_too_small_) {
            told_too_small_ = true;
            term_->write("\r\n" + opt_.program + ": the terminal is " + std::to_string(cols_) + " x " +
                         std::to_string(rows_) + "; the LCD view needs " + std::to_string(r_->cols_for(f.width)) + " x " +
                         std::to_string(r_->rows_for(f.height) + 1 + MIN_TEXT_ROWS) + ", so it is not shown\r\n");
        }
        return false;
    }
    return true;
}

void LiveView::redraw_text() {
    auto& v = m_.video();
    std::string out;
    // Lines from text_top_ to the bottom, both counted: 40 rows with text at 18 leave room for 23.
    int shown = std::min(VideoDisplay::ROWS, rows_ - text_top_ + 1);
    for (int r = 0; r < shown; r++) out += move_to(text_top_ + r, 1) + v.line(r);
    out += move_to(std::min(text_top_ + v.row(), rows_), v.col() + 1);
    term_->write(out);
}

void LiveView::stop(bool keep_picture) {
    if (!active_) return;
    active_ = false;
    // The scrolling limits are lifted before the normal screen comes back, or they would still
    // bind the shell's text.
    std::string out = "\x1b[r\x1b[?1049l";
    if (keep_picture) {
        out += "\r\n";
        if (sixel_scale_) out += sixel_image(last_, sixel_scale_, true) + "\r\n";
        else
            for (int r = 0; r < r_->rows_for(last_.height); r++) out += r_->row(last_, r, true) + "\r\n";
        out += scaled_note();
        out += since_start_;
    }
    since_start_.clear();
    term_->write(out);
}

bool LiveView::blank(const LcdFrame& f) {
    // On an inverted display pixels that are off show dark, so even an empty one is a picture.
    if (f.inverted) return false;  // (a cursor alone on it is still an empty picture)
    return std::all_of(f.pixels.begin(), f.pixels.end(), [](uint8_t p) { return p == 0; });
}

void LiveView::finish() {
    CardFirmware* fw = m_.device<CardFirmware>();
    if (finished_ || !fw) return;
    // Set early so that later looks and a second finish() do nothing.
    finished_ = true;
    LcdFrame f = LcdFrame::of(fw->lcd(), &fw->console(), m_.clock().now_ns());
    // A run that ends on a blank LCD leaves the last picture that showed something, or none:
    // never an empty block.
    if (blank(f) && have_lit_) f = last_lit_;
    if (active_) {
        last_ = f;
        // Still blank here means that no lit frame was ever seen, so no picture is left behind.
        stop(!blank(f));
        return;
    }
    // A run too short for the view to come up still leaves its picture, when it changed one.
    if (!have_first_ || f.same_picture(first_) || blank(f)) return;
    if (!term_->size(cols_, rows_)) cols_ = 80, rows_ = 24;
    // Here start_sixel() and start_renderer() only choose a form and size. The alternate screen is
    // not entered, and the picture is printed as ordinary output.
    if (start_sixel(f)) {
        term_->write("\r\n" + sixel_image(f, sixel_scale_, true) + "\r\n");
        return;
    }
    if (!start_renderer(f)) return;
    std::string out = "\r\n";
    for (int r = 0; r < r_->rows_for(f.height); r++) out += r_->row(f, r, true) + "\r\n";
    term_->write(out + scaled_note());
}

}  // namespace platform
