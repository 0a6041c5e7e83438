// The video display: an 80 x 25 text screen of characters with their
// attributes. Teletype output, cursor moves, character writes, scrolls and
// clears change the screen model and go on to a sink: the host terminal (as
// text and terminal sequences) or nothing (tests read the screen).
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
    // Teletype output as it comes, and the cursor moved to row, col.
    virtual void text(Stream s, std::string_view bytes) = 0;
    virtual void cursor(int /*row*/, int /*col*/) {}
    virtual void clear() {}
    // Cells of one row changed without the cursor moving (a character write,
    // a scrolled window): they now hold these characters and attributes.
    virtual void cells(int /*row*/, int /*col*/, std::string_view /*chars*/, std::string_view /*attrs*/) {}
    virtual void bell() {}  // the speaker sounds
};

class VideoDisplay {
public:
    static constexpr int COLS = 80, ROWS = 25;
    static constexpr uint8_t NORMAL = 0x07;  // grey on black

    VideoDisplay();
    void set_sink(std::shared_ptr<VideoSink> s) { sink_ = std::move(s); }

    void teletype(uint8_t c, Stream s = Stream::Out);
    void set_cursor(int row, int col);
    int row() const { return row_; }
    int col() const { return col_; }
    // A character written count times from the cursor on, which stays where it
    // is (int 10h functions 9 and 10): with its attribute, or keeping the cells'.
    void write_chars(uint8_t c, int count, const uint8_t* attr = nullptr);
    // Scroll a window up or down by n lines (0: clear it), as int 10h functions
    // 6 and 7 do; the lines brought in are blanks of the attribute given.
    void scroll_up(int n, int top, int left, int bottom, int right, uint8_t attr = NORMAL);
    void scroll_down(int n, int top, int left, int bottom, int right, uint8_t attr = NORMAL);
    void clear();
    // The PC's speaker starts a tone: a terminal shows it as its bell.
    void bell() {
        if (sink_) sink_->bell();
    }

    std::string line(int row) const;       // without trailing blanks
    std::string screen_text() const;       // all rows, trailing blank rows dropped
    uint8_t at(int row, int col) const { return chars_[row * COLS + col]; }
    uint8_t attr(int row, int col) const { return attrs_[row * COLS + col]; }

private:
    void newline();
    void scroll(int n, int top, int left, int bottom, int right, uint8_t attr, bool up, bool shown);
    void show(int row, int left, int right);
    std::array<uint8_t, COLS * ROWS> chars_, attrs_;
    int row_ = 0, col_ = 0;
    std::shared_ptr<VideoSink> sink_;
};

}  // namespace platform
