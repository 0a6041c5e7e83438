#include "platform/machine/keyboard.h"

#include <algorithm>
#include <cctype>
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

std::vector<KeyEvent> parse_key_script(const std::string& s) {
    static const std::map<std::string, uint16_t> named = {
        {"enter", 0x1C0D}, {"esc", 0x011B}, {"tab", 0x0F09}, {"bs", 0x0E08}, {"space", 0x3920},
        {"f1", 0x3B00}, {"f2", 0x3C00}, {"f3", 0x3D00}, {"f4", 0x3E00}, {"f5", 0x3F00},
        {"f6", 0x4000}, {"f7", 0x4100}, {"f8", 0x4200}, {"f9", 0x4300}, {"f10", 0x4400},
        {"f11", 0x8500}, {"f12", 0x8600},
        {"up", 0x4800}, {"down", 0x5000}, {"left", 0x4B00}, {"right", 0x4D00},
        {"home", 0x4700}, {"end", 0x4F00}, {"pgup", 0x4900}, {"pgdn", 0x5100},
        {"ins", 0x5200}, {"del", 0x5300}, {"lbrace", 0x1A7B}, {"rbrace", 0x1B7D},
    };
    std::vector<KeyEvent> out;
    uint64_t wait = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '{') {
            KeyEvent k = key_for_char(uint8_t(s[i]));
            k.delay_ns = wait, wait = 0;
            out.push_back(k);
            continue;
        }
        size_t close = s.find('}', i);
        if (close == std::string::npos) throw std::invalid_argument("key script: '{' without '}'");
        std::string item = s.substr(i + 1, close - i - 1);
        i = close;
        for (auto& ch : item) ch = char(std::tolower(ch));
        KeyEvent k;
        if (item.rfind("wait:", 0) == 0) {
            char* end = nullptr;
            double ms = strtod(item.c_str() + 5, &end);
            if (!end || *end || ms < 0) throw std::invalid_argument("key script: bad {" + item + "}");
            wait += uint64_t(ms * 1e6);
            continue;
        }
        if (item == "break" || item == "ctrl-break") {
            k.ctrl_break = true;
            k.flags = kbflag::CTRL;
        } else if (auto it = named.find(item); it != named.end()) {
            k.code = it->second;
        } else if (item.rfind("ctrl-", 0) == 0 && item.size() == 6 && std::isalpha(item[5])) {
            k = key_for_char(uint8_t(item[5] - 'a' + 1));
        } else if (item.rfind("alt-", 0) == 0 && item.size() == 5 && std::isalnum(item[4])) {
            uint8_t scan = scan_of_plain(item[4]);
            if (std::isdigit(item[4])) scan = uint8_t(scan + 0x76);  // Alt-1.. have their own codes
            k.code = uint16_t(scan << 8);
            k.flags = kbflag::ALT;
        } else {
            throw std::invalid_argument("key script: unknown key {" + item + "}");
        }
        k.delay_ns = wait, wait = 0;
        out.push_back(k);
    }
    return out;
}

void Keyboard::script(const std::vector<KeyEvent>& keys, uint64_t now_ns) {
    uint64_t at = std::max(now_ns, last_at_);
    for (auto& k : keys) {
        at += k.delay_ns;
        pending_.push_back({k, at});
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
    auto press = [&](const KeyEvent& k) {
        if (k.ctrl_break) {
            breaks++;
            return;
        }
        push(k.code, k.flags);
    };
    while (!pending_.empty() && pending_.front().at <= now_ns) {
        press(pending_.front().key);
        pending_.pop_front();
    }
    if (ask_host) {
        next_poll_ns_ = now_ns + POLL_NS;
        while (auto k = source_->poll()) press(*k);
    }
    set_next_due();
    return breaks;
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
