// The keyboard as the BIOS sees it: a buffer of key words (scan code in the
// high byte, character in the low byte) and the shift flags at 0040:0017.
// Keys come from a script (tests, demos) and from the host terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Shift flag bits of 0040:0017.
namespace kbflag {
constexpr uint8_t RSHIFT = 0x01, LSHIFT = 0x02, CTRL = 0x04, ALT = 0x08;
}

constexpr uint64_t NO_TIME = UINT64_MAX;

struct KeyEvent {
    uint16_t code = 0;    // scan << 8 | character; 0 with flags: a shift key alone
    uint8_t flags = 0;    // shift flags held while it was pressed
    bool ctrl_break = false;
    uint64_t at_ns = NO_TIME;  // first wait until this virtual time (since the machine started)
    uint64_t delay_ns = 0;     // then this long before the key is pressed
    uint64_t hold_ns = 0;      // held down this long (repeating, its shift flags held); the next key comes after
    int8_t pad_row = -1, pad_col = -1;  // a key of the card's keypad matrix, pressed for hold_ns
    uint64_t pad_keys = 0;  // every keypad key held together with it: bit row * 6 + column
};

// A key of the card's keypad matrix going down or up: what the keypad
// interface reads, row and column 0 to 5.
struct KeypadEvent {
    uint8_t row = 0, col = 0;
    bool down = false;
    uint64_t at_ns = 0;
};

// "abc{enter}{f1}{alt-f1}{ctrl-c}{wait:500}{at:2000}{hold:a:800}{pad:1,2:100}{break}":
// see docs/virtual-card.md. Throws std::invalid_argument naming a bad {...} item.
std::vector<KeyEvent> parse_key_script(const std::string& script);
// The key word of a plain character typed on a US keyboard.
KeyEvent key_for_char(uint8_t c);
// A key of the PC keyboard by its script name, with the key word int 16h
// gives for it alone, with Shift, with Ctrl and with Alt (-1: none). The key
// script's {KEY}, {shift-KEY}, {ctrl-KEY} and {alt-KEY} type them;
// docs/virtual-card.md lists the same table.
struct KeyRow {
    const char* key;
    int32_t codes[4];
};
const std::vector<KeyRow>& key_table();
// F1..F12 alone or with Shift, Ctrl or Alt (the first of them in `flags`): the PC's key word.
uint16_t function_key_code(int n, uint8_t flags);

// Typematic repeat of a held key: the first repeat after DELAY, then one every PERIOD.
constexpr uint64_t TYPEMATIC_DELAY_NS = 500'000'000, TYPEMATIC_PERIOD_NS = 100'000'000;
// The most key events a card's queue holds for its scripts (presses, the
// repeats of held keys, releases): about a day of a key held down.
constexpr uint64_t MAX_QUEUED_KEY_EVENTS = 1'000'000;
// How long {pad:R,C} holds a keypad key down when no time is given.
constexpr uint64_t PAD_PRESS_NS = 100'000'000;

// A live source of keys (the host terminal).
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual std::optional<KeyEvent> poll() = 0;
    // True when the source can give no more keys (end of a piped input).
    virtual bool finished() const { return false; }
};

class Keyboard {
public:
    void script(const std::vector<KeyEvent>& keys, uint64_t now_ns);
    void set_source(std::shared_ptr<KeySource> s) {
        source_ = std::move(s);
        next_poll_ns_ = 0;
        set_next_due();
    }
    bool live() const { return source_ != nullptr; }

    // Moves keys whose time has come into the buffer; Ctrl-Break events are
    // returned so the machine can raise int 1Bh for each.
    int update(uint64_t now_ns) {
        if (now_ns < next_due_ns_) return 0;  // nothing scripted is due, the host is not asked yet
        return update_due(now_ns);
    }

    // Before this time update() has nothing to do.
    uint64_t next_due_ns() const { return next_due_ns_; }
    bool available() const { return !buffer_.empty(); }
    uint16_t peek() const { return buffer_.front(); }
    uint16_t take();
    void push(uint16_t code, uint8_t flags = 0) {
        buffer_.push_back(code);
        buffer_flags_.push_back(flags);
        changes_++;
    }
    // Counts every key in or out of the buffer (the machine rewrites the shift flags then).
    uint64_t changes() const { return changes_; }
    uint8_t flags() const { return uint8_t((buffer_flags_.empty() ? 0 : buffer_flags_.front()) | held_flags_); }
    // True while keys may still come: scripted ones not yet pressed, or a live source.
    bool more_to_come() const { return !pending_.empty() || (source_ && !source_->finished()); }
    // Virtual time at which the next scripted key is pressed, if any.
    std::optional<uint64_t> next_key_at() const;

    // The keypad matrix: which keys are down now, and the presses and releases
    // since the keypad interface last took them.
    bool keypad_down(int row, int col) const { return row >= 0 && row < 6 && col >= 0 && col < 6 && pad_down_[row][col]; }
    std::vector<KeypadEvent> take_keypad_events() { return std::exchange(pad_events_, {}); }
    // A keypad key going down or up now, as a hand on the host holds it (row and column 0 to 5).
    void keypad_set(int row, int col, bool down, uint64_t now_ns) {
        if (down == keypad_down(row, col)) return;
        pad_down_[row][col] = down ? 1 : 0;
        pad_events_.push_back({uint8_t(row), uint8_t(col), down, now_ns});
    }

private:
    enum class Action { PRESS, HOLD_DOWN, HOLD_UP, PAD_DOWN, PAD_UP };
    struct Pending {
        KeyEvent key;
        uint64_t at;
        Action act = Action::PRESS;
    };
    void act(const Pending& p, int& breaks);
    uint8_t held_flags_ = 0;
    uint8_t pad_down_[6][6] = {};  // how many presses hold each key down (presses may overlap)
    std::vector<KeypadEvent> pad_events_;
    std::deque<Pending> pending_;
    std::deque<uint16_t> buffer_;
    std::deque<uint8_t> buffer_flags_;
    std::shared_ptr<KeySource> source_;
    uint64_t last_at_ = 0, last_press_ = 0;  // when the last scripted key is released, and pressed
    static constexpr uint64_t POLL_NS = 1000000;  // how often the host is asked for keys
    uint64_t next_poll_ns_ = 0;
    uint64_t next_due_ns_ = UINT64_MAX;
    uint64_t changes_ = 0;  // the earlier of the next scripted key and the next host poll
    int update_due(uint64_t now_ns);
    void set_next_due();
};

}  // namespace platform
