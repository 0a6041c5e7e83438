// The video display: an 80 x 25 text screen. Teletype output, cursor moves
// and clears change the screen model and go on to a sink: the host terminal
// (as text and terminal sequences) or nothing (tests read the screen).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Which DOS stream a piece of console output came from.
enum class Stream { Out = 1, Err = 2 };

class VideoSink {
public:
    virtual ~VideoSink() = default;
    virtual void text(Stream s, std::string_view bytes) = 0;
    virtual void cursor(int /*row*/, int /*col*/) {}
    virtual void clear() {}
    virtual void bell() {}  // the speaker sounds
};

class VideoDisplay {
public:
    static constexpr int COLS = 80, ROWS = 25;

    VideoDisplay();
    void set_sink(std::shared_ptr<VideoSink> s) { sink_ = std::move(s); }

    void teletype(uint8_t c, Stream s = Stream::Out);
    void set_cursor(int row, int col);
    int row() const { return row_; }
    int col() const { return col_; }
    // Scroll a window up by n lines (0: clear it), as int 10h function 6 does.
    void scroll_up(int n, int top, int left, int bottom, int right);
    void clear();
    // The PC's speaker starts a tone: a terminal shows it as its bell.
    void bell() {
        if (sink_) sink_->bell();
    }

    std::string line(int row) const;       // without trailing blanks
    std::string screen_text() const;       // all rows, trailing blank rows dropped
    uint8_t at(int row, int col) const { return cells_[row * COLS + col]; }

private:
    void newline();
    std::array<uint8_t, COLS * ROWS> cells_;
    int row_ = 0, col_ = 0;
    std::shared_ptr<VideoSink> sink_;
};

}  // namespace platform
