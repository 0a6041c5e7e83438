#include "platform/machine/video.h"

#include <algorithm>

namespace platform {

VideoDisplay::VideoDisplay() { cells_.fill(' '); }

void VideoDisplay::newline() {
    if (++row_ >= ROWS) {
        scroll_up(1, 0, 0, ROWS - 1, COLS - 1);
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
        cells_[row_ * COLS + col_] = c;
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

void VideoDisplay::scroll_up(int n, int top, int left, int bottom, int right) {
    top = std::clamp(top, 0, ROWS - 1), bottom = std::clamp(bottom, 0, ROWS - 1);
    left = std::clamp(left, 0, COLS - 1), right = std::clamp(right, 0, COLS - 1);
    if (n <= 0 || n > bottom - top) n = bottom - top + 1;
    for (int r = top; r <= bottom; r++)
        for (int c = left; c <= right; c++)
            cells_[r * COLS + c] = (r + n <= bottom) ? cells_[(r + n) * COLS + c] : ' ';
}

void VideoDisplay::clear() {
    cells_.fill(' ');
    row_ = col_ = 0;
    if (sink_) sink_->clear();
}

std::string VideoDisplay::line(int row) const {
    std::string s(reinterpret_cast<const char*>(&cells_[row * COLS]), COLS);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string VideoDisplay::screen_text() const {
    std::vector<std::string> rows;
    for (int r = 0; r < ROWS; r++) rows.push_back(line(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string out;
    for (auto& r : rows) out += r + "\n";
    return out;
}

}  // namespace platform
