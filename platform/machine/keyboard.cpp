#include "platform/machine/keyboard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

namespace platform {

namespace {

// Scan codes of the US layout, by unshifted character.
const char* const ROW_CHARS[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
const uint8_t ROW_SCAN[] = {0x02, 0x10, 0x1E, 0x2B};
const char* const SHIFTED_FROM = "1234567890-=[];'`\\,./";
const char* const SHIFTED_TO = "!@#$%^&*()_+{}:\"~|<>?";

uint8_t scan_of_plain(char c) {
    for (int r = 0; r < 4; r++)
        for (int i = 0; ROW_CHARS[r][i]; i++)
            if (ROW_CHARS[r][i] == c) return uint8_t(ROW_SCAN[r] + i);
    return 0;
}

}  // namespace

KeyEvent key_for_char(uint8_t c) {
    KeyEvent k;
    uint8_t scan = 0;
    if (c == '\r') scan = 0x1C;
    else if (c == '\n') scan = 0x1C, c = '\r';
    else if (c == '\t') scan = 0x0F;
    else if (c == 8) scan = 0x0E;
    else if (c == 27) scan = 0x01;
    else if (c == ' ') scan = 0x39;
    else if (std::isupper(c)) scan = scan_of_plain(char(std::tolower(c))), k.flags = kbflag::LSHIFT;
    else if (c < 32) {  // control letters
        scan = scan_of_plain(char(c + 'a' - 1));
        k.flags = kbflag::CTRL;
    } else if (const char* p = strchr(SHIFTED_TO, c); p && c) {
        scan = scan_of_plain(SHIFTED_FROM[p - SHIFTED_TO]);
        k.flags = kbflag::LSHIFT;
    } else {
        scan = scan_of_plain(char(c));
    }
    k.code = uint16_t(scan << 8 | c);
    return k;
}

uint16_t function_key_code(int n, uint8_t flags) {
    // F1..F10 at 3Bh, Shift 54h, Ctrl 5Eh, Alt 68h; F11, F12 at 85h, Shift 87h, Ctrl 89h, Alt 8Bh.
    int mod = flags & kbflag::ALT ? 3 : flags & kbflag::CTRL ? 2 : flags & (kbflag::LSHIFT | kbflag::RSHIFT) ? 1 : 0;
    static const uint8_t low[] = {0x3B, 0x54, 0x5E, 0x68}, high[] = {0x85, 0x87, 0x89, 0x8B};
    uint8_t scan = n <= 10 ? uint8_t(low[mod] + n - 1) : uint8_t(high[mod] + n - 11);
    return uint16_t(scan << 8);
}

namespace {

[[noreturn]] void bad_item(const std::string& item, const std::string& why = "") {
    throw std::invalid_argument("key script: bad {" + item + "}" + (why.empty() ? "" : ": " + why));
}

// Milliseconds of virtual time, as {wait:MS} and the others take them.
uint64_t parse_ms(const std::string& item, const std::string& text) {
    char* end = nullptr;
    double ms = strtod(text.c_str(), &end);
    if (text.empty() || !end || *end || !(ms >= 0) || ms > 1e9) bad_item(item, "a time in milliseconds");
    return uint64_t(ms * 1e6 + 0.5);
}

// One key by name (the inside of {...}, or a single character): shift keys
// alone ("shift", "ctrl", "alt") give code 0 with their flag.
KeyEvent named_key(const std::string& item, const std::string& name) {
    static const std::map<std::string, uint16_t> named = {
        {"enter", 0x1C0D}, {"esc", 0x011B}, {"tab", 0x0F09}, {"bs", 0x0E08}, {"space", 0x3920},
        {"up", 0x4800}, {"down", 0x5000}, {"left", 0x4B00}, {"right", 0x4D00},
        {"home", 0x4700}, {"end", 0x4F00}, {"pgup", 0x4900}, {"pgdn", 0x5100},
        {"ins", 0x5200}, {"del", 0x5300}, {"lbrace", 0x1A7B}, {"rbrace", 0x1B7D},
    };
    static const std::map<std::string, uint8_t> shifts = {
        {"shift", kbflag::LSHIFT}, {"ctrl", kbflag::CTRL}, {"alt", kbflag::ALT}};
    KeyEvent k;
    if (name.size() == 1) return key_for_char(uint8_t(name[0]));
    if (auto it = named.find(name); it != named.end()) {
        k.code = it->second;
        return k;
    }
    if (auto it = shifts.find(name); it != shifts.end()) {
        k.flags = it->second;
        return k;
    }
    // F1..F12, alone or after shift-, ctrl- or alt-.
    uint8_t flags = 0;
    std::string f = name;
    for (auto& [prefix, flag] : shifts)
        if (f.rfind(prefix + "-", 0) == 0) flags = flag, f = f.substr(prefix.size() + 1);
    if (f.size() >= 2 && f[0] == 'f' && std::isdigit(uint8_t(f[1]))) {
        int n = atoi(f.c_str() + 1);
        if (n >= 1 && n <= 12 && f == "f" + std::to_string(n)) {
            k.code = function_key_code(n, flags);
            k.flags = flags;
            return k;
        }
    }
    if (name.rfind("ctrl-", 0) == 0 && name.size() == 6 && std::isalpha(uint8_t(name[5])))
        return key_for_char(uint8_t(name[5] - 'a' + 1));
    if (name.rfind("alt-", 0) == 0 && name.size() == 5 && std::isalnum(uint8_t(name[4]))) {
        uint8_t scan = scan_of_plain(name[4]);
        if (std::isdigit(uint8_t(name[4]))) scan = uint8_t(scan + 0x76);  // Alt-1.. have their own codes
        k.code = uint16_t(scan << 8);
        k.flags = kbflag::ALT;
        return k;
    }
    throw std::invalid_argument("key script: unknown key {" + item + "}");
}

}  // namespace

std::vector<KeyEvent> parse_key_script(const std::string& s) {
    std::vector<KeyEvent> out;
    uint64_t wait = 0, at = NO_TIME;
    auto add = [&](KeyEvent k) {
        k.at_ns = at, k.delay_ns = wait;
        at = NO_TIME, wait = 0;
        out.push_back(k);
    };
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '{') {
            add(key_for_char(uint8_t(s[i])));
            continue;
        }
        size_t close = s.find('}', i);
        if (close == std::string::npos) throw std::invalid_argument("key script: '{' without '}'");
        std::string item = s.substr(i + 1, close - i - 1);
        const std::string raw = item;  // a single character keeps its case: {hold:A:800}
        i = close;
        for (auto& ch : item) ch = char(std::tolower(ch));
        auto colon = item.find(':');
        std::string verb = item.substr(0, colon), arg = colon == std::string::npos ? "" : item.substr(colon + 1);
        if (verb == "wait" && colon != std::string::npos) {
            wait += parse_ms(item, arg);
        } else if (verb == "at" && colon != std::string::npos) {
            at = parse_ms(item, arg), wait = 0;  // an absolute time: the waits before it are in it
        } else if (verb == "hold" && colon != std::string::npos) {
            // {hold:KEY:MS}; the key's name may itself hold a ':' only as a character.
            auto last = arg.rfind(':');
            if (last == std::string::npos || last == 0) bad_item(item, "{hold:KEY:MS}");
            std::string name = arg.substr(0, last);
            if (name.size() == 1) name = raw.substr(colon + 1, 1);
            KeyEvent k = named_key(item, name);
            k.hold_ns = parse_ms(item, arg.substr(last + 1));
            add(k);
        } else if (verb == "pad" && colon != std::string::npos) {
            // {pad:ROW,COL} or {pad:ROW,COL:MS}
            unsigned r = 9, c = 9;
            char tail = 0;
            auto ms_at = arg.find(':');
            std::string rc = arg.substr(0, ms_at);
            if (sscanf(rc.c_str(), "%u,%u%c", &r, &c, &tail) != 2 || r > 5 || c > 5)
                bad_item(item, "{pad:ROW,COL} or {pad:ROW,COL:MS}, row and column 0 to 5");
            KeyEvent k;
            k.pad_row = int8_t(r), k.pad_col = int8_t(c);
            k.hold_ns = ms_at == std::string::npos ? PAD_PRESS_NS : parse_ms(item, arg.substr(ms_at + 1));
            add(k);
        } else if (item == "break" || item == "ctrl-break") {
            KeyEvent k;
            k.ctrl_break = true;
            k.flags = kbflag::CTRL;
            add(k);
        } else if (item.size() > 1) {
            add(named_key(item, item));
        } else {
            throw std::invalid_argument("key script: unknown key {" + item + "}");
        }
    }
    return out;
}

void Keyboard::script(const std::vector<KeyEvent>& keys, uint64_t now_ns) {
    // What the script becomes in the queue, counted before any of it is queued:
    // a held key repeats, so a short script can stand for very many presses.
    uint64_t events = pending_.size();
    for (auto& k : keys) {
        if (k.pad_row >= 0) events += 2;
        else if (k.hold_ns) events += 2 + (k.code && k.hold_ns > TYPEMATIC_DELAY_NS
                                               ? (k.hold_ns - TYPEMATIC_DELAY_NS + TYPEMATIC_PERIOD_NS - 1) / TYPEMATIC_PERIOD_NS
                                               : 0);
        else events += 1;
        if (events > MAX_QUEUED_KEY_EVENTS)
            throw std::invalid_argument("key script: its keys and the repeats of its held keys come to more than " +
                                        std::to_string(MAX_QUEUED_KEY_EVENTS) + " key events");
    }
    uint64_t at = std::max(now_ns, last_at_);
    auto later = [&](const Pending& p) {
        // Keep the queue in time order: a hold's repeats and release, or a
        // live script, may come between what is queued already.
        auto it = std::upper_bound(pending_.begin(), pending_.end(), p.at,
                                   [](uint64_t t, const Pending& q) { return t < q.at; });
        pending_.insert(it, p);
    };
    for (auto& k : keys) {
        if (k.at_ns != NO_TIME) at = std::max(at, k.at_ns);
        at += k.delay_ns;
        if (k.pad_row >= 0) {
            later({k, at, Action::PAD_DOWN});
            later({k, at += k.hold_ns, Action::PAD_UP});
        } else if (k.hold_ns) {
            later({k, at, Action::HOLD_DOWN});
            if (k.code)
                for (uint64_t t = TYPEMATIC_DELAY_NS; t < k.hold_ns; t += TYPEMATIC_PERIOD_NS)
                    later({k, at + t, Action::PRESS});
            later({k, at += k.hold_ns, Action::HOLD_UP});
        } else {
            later({k, at, Action::PRESS});
        }
    }
    last_at_ = at;
    set_next_due();
}

void Keyboard::set_next_due() {
    next_due_ns_ = pending_.empty() ? UINT64_MAX : pending_.front().at;
    if (source_) next_due_ns_ = std::min(next_due_ns_, next_poll_ns_);
}

int Keyboard::update_due(uint64_t now_ns) {
    bool scripted_due = !pending_.empty() && pending_.front().at <= now_ns;
    bool ask_host = source_ && now_ns >= next_poll_ns_;
    if (!scripted_due && !ask_host) {
        set_next_due();
        return 0;
    }
    int breaks = 0;
    while (!pending_.empty() && pending_.front().at <= now_ns) {
        Pending p = pending_.front();
        pending_.pop_front();
        act(p, breaks);
    }
    if (ask_host) {
        next_poll_ns_ = now_ns + POLL_NS;
        while (auto k = source_->poll()) act({*k, now_ns}, breaks);
    }
    set_next_due();
    return breaks;
}

void Keyboard::act(const Pending& p, int& breaks) {
    const KeyEvent& k = p.key;
    switch (p.act) {
    case Action::PRESS:
        if (k.ctrl_break) breaks++;
        else if (k.code) push(k.code, k.flags);
        break;
    case Action::HOLD_DOWN:
        held_flags_ |= k.flags;
        changes_++;
        if (k.code) push(k.code, k.flags);
        break;
    case Action::HOLD_UP:
        held_flags_ &= uint8_t(~k.flags);
        changes_++;
        break;
    case Action::PAD_DOWN:
    case Action::PAD_UP: {
        bool down = p.act == Action::PAD_DOWN;
        uint8_t bit = uint8_t(1u << k.pad_col);
        pad_down_[k.pad_row] = uint8_t(down ? pad_down_[k.pad_row] | bit : pad_down_[k.pad_row] & ~bit);
        pad_events_.push_back({uint8_t(k.pad_row), uint8_t(k.pad_col), down, p.at});
        break;
    }
    }
}

uint16_t Keyboard::take() {
    uint16_t k = buffer_.front();
    buffer_.pop_front();
    changes_++;
    buffer_flags_.pop_front();
    return k;
}


std::optional<uint64_t> Keyboard::next_key_at() const {
    if (pending_.empty()) return std::nullopt;
    return pending_.front().at;
}

}  // namespace platform
