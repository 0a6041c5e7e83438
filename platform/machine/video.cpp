/*
 * Keeps a text screen as two flat arrays, characters and attributes, indexed by row * COLS +
 * column, and passes changes to the sink if one is set. The model is changed first and the sink
 * told afterwards. Teletype output reaches the sink as raw bytes, while character writes and
 * window scrolls go through show as changed cells. The cursor stays inside the grid after each
 * operation, which is what keeps the array indexes valid.
 */
#include "platform/machine/video.h"

#include <algorithm>

namespace platform {

VideoDisplay::VideoDisplay() {
    chars_.fill(' ');
    attrs_.fill(NORMAL);
}

void VideoDisplay::newline() {
    // Leaves the column alone; only '\r' or a wrap sets it to 0.
    if (++row_ >= ROWS) {
        // The terminal scrolls its own lines as the text goes on; the model follows.
        scroll(1, 0, 0, ROWS - 1, COLS - 1, NORMAL, true, false);
        row_ = ROWS - 1;
    }
}

void VideoDisplay::teletype(uint8_t c, Stream s) {
    switch (c) {
    case '\r': col_ = 0; break;
    case '\n': newline(); break;
    case 8:
        if (col_ > 0) col_--;
        break;
    case 7: break;
    default:
        chars_[row_ * COLS + col_] = c;
        // Wraps at once, not at the next character: one written at row 24, column 79 already
        // scrolls the screen. The cell's attribute is left as it was.
        if (++col_ >= COLS) {
            col_ = 0;
            newline();
        }
    }
    if (sink_) {
        char ch = char(c);
        sink_->text(s, std::string_view(&ch, 1));
    }
}

void VideoDisplay::set_cursor(int row, int col) {
    row_ = std::clamp(row, 0, ROWS - 1);
    col_ = std::clamp(col, 0, COLS - 1);
    if (sink_) sink_->cursor(row_, col_);
}

void VideoDisplay::write_chars(uint8_t c, int count, const uint8_t* attr) {
    int first = row_ * COLS + col_;
    // Stops at the end of the screen without scrolling; a count of 0 or less changes nothing.
    int last = std::min(first + count, ROWS * COLS);
    for (int i = first; i < last; i++) {
        chars_[i] = c;
        if (attr) attrs_[i] = *attr;
    }
    // Reports one row at a time. Five characters from row 0, column 78 give first 78 and last 83,
    // so row 0 shows columns 78 to 79 and row 1 columns 0 to 2.
    for (int i = first; i < last; i = (i / COLS + 1) * COLS)
        show(i / COLS, i % COLS, std::min(last - 1, (i / COLS + 1) * COLS - 1) % COLS);
}

void VideoDisplay::scroll(int n, int top, int left, int bottom, int right, uint8_t attr, bool up, bool shown) {
    top = std::clamp(top, 0, ROWS - 1), bottom = std::clamp(bottom, 0, ROWS - 1);
    left = std::clamp(left, 0, COLS - 1), right = std::clamp(right, 0, COLS - 1);
    if (top > bottom || left > right) return;
    // A count of the window's height or more clears it, as 0 does.
    if (n <= 0 || n > bottom - top) n = bottom - top + 1;
    int height = bottom - top + 1;
    for (int k = 0; k < height; k++) {
        // Up: fill from the top, taking lines from below; down: from the bottom.
        int r = up ? top + k : bottom - k;
        // The row order means a source line is read before it is overwritten. Scrolling rows 0 to
        // 24 up by 1 copies row 1 to row 0 first; row 24 would come from 25, outside the window,
        // and is blanked.
        int from = up ? r + n : r - n;
        bool inside = up ? from <= bottom : from >= top;
        for (int c = left; c <= right; c++) {
            chars_[r * COLS + c] = inside ? chars_[from * COLS + c] : ' ';
            attrs_[r * COLS + c] = inside ? attrs_[from * COLS + c] : attr;
        }
    }
    if (shown)
        for (int r = top; r <= bottom; r++) show(r, left, right);
}

void VideoDisplay::scroll_up(int n, int top, int left, int bottom, int right, uint8_t attr) {
    scroll(n, top, left, bottom, right, attr, true, true);
}

void VideoDisplay::scroll_down(int n, int top, int left, int bottom, int right, uint8_t attr) {
    scroll(n, top, left, bottom, right, attr, false, true);
}

void VideoDisplay::show(int row, int left, int right) {
    if (!sink_ || left > right) return;
    auto at = size_t(row * COLS + left), n = size_t(right - left + 1);
    // The views point into the model's own arrays, so a sink that needs the cells later must copy
    // them.
    sink_->cells(row, left, std::string_view(reinterpret_cast<const char*>(&chars_[at]), n),
                 std::string_view(reinterpret_cast<const char*>(&attrs_[at]), n));
}

void VideoDisplay::clear() {
    chars_.fill(' ');
    attrs_.fill(NORMAL);
    row_ = col_ = 0;
    if (sink_) sink_->clear();
}

std::string VideoDisplay::line(int row) const {
    std::string s(reinterpret_cast<const char*>(&chars_[row * COLS]), COLS);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string VideoDisplay::screen_text() const {
    std::vector<std::string> rows;
    for (int r = 0; r < ROWS; r++) rows.push_back(line(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string out;
    // Blank rows between others stay as empty lines; a blank screen gives an empty string.
    for (auto& r : rows) out += r + "\n";
    return out;
}

}  // namespace platform
