/*
 * Turns key scripts and host keys into timed press, release and repeat actions, and plays them
 * into a BIOS-style buffer of key words and a 6 by 6 keypad matrix. parse_key_script() makes a
 * list of KeyEvent, script() gives each one an absolute virtual time and puts its actions in
 * pending_, and update_due() hands those that have come due to act(), after which take() removes
 * the words one by one. pending_ stays sorted by time, so its front is the next thing to happen.
 * The cached next_due_ns_ lets update() return early, so a change to the queue or the source must
 * be followed by set_next_due().
 */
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
// The scan code of the first character in each row of ROW_CHARS; the rest of a row counts up from
// it without gaps, so 'd', third in its row, is 1Eh + 2 = 20h.
const uint8_t ROW_SCAN[] = {0x02, 0x10, 0x1E, 0x2B};
// Paired by position with SHIFTED_TO: the character at index i there is typed with Shift and the
// key at index i here, so both strings must keep the same length and order.
const char* const SHIFTED_FROM = "1234567890-=[];'`\\,./";
const char* const SHIFTED_TO = "!@#$%^&*()_+{}:\"~|<>?";

uint8_t scan_of_plain(char c) {
    for (int r = 0; r < 4; r++)
        for (int i = 0; ROW_CHARS[r][i]; i++)
            if (ROW_CHARS[r][i] == c) return uint8_t(ROW_SCAN[r] + i);
    // 0 stands for no such key on this layout. key_for_char() still builds a word from it, with
    // the character alone in the low byte.
    return 0;
}

}  // namespace

// Finds the scan code by trying the cases in order, then puts it above the character: 'A' is
// looked up as 'a' (1Eh) and gives 1E41h with the left Shift flag.
KeyEvent key_for_char(uint8_t c) {
    KeyEvent k;
    uint8_t scan = 0;
    // Enter, Tab, Backspace and Esc must be tested before the control letters below, which would
    // otherwise take them as Ctrl-M, Ctrl-I, Ctrl-H and Ctrl with '['. A line feed becomes a
    // carriage return, so a newline in a script types Enter, 1C0Dh.
    if (c == '\r') scan = 0x1C;
    else if (c == '\n') scan = 0x1C, c = '\r';
    else if (c == '\t') scan = 0x0F;
    else if (c == 8) scan = 0x0E;
    else if (c == 27) scan = 0x01;
    else if (c == ' ') scan = 0x39;
    else if (std::isupper(c)) scan = scan_of_plain(char(std::tolower(c))), k.flags = kbflag::LSHIFT;
    else if (c < 32) {  // control letters
        // Codes 1 to 26 map back to their letters: 3 becomes 'c', scan code 2Eh, so the word is
        // 2E03h, the same as {ctrl-c} has in key_table().
        scan = scan_of_plain(char(c + 'a' - 1));
        k.flags = kbflag::CTRL;
    } else if (const char* p = strchr(SHIFTED_TO, c); p && c) {
        // The offset of the match picks the unshifted key: '!' is at index 0, so it takes the key
        // '1' and gives 0221h.
        scan = scan_of_plain(SHIFTED_FROM[p - SHIFTED_TO]);
        k.flags = kbflag::LSHIFT;
    } else {
        scan = scan_of_plain(char(c));
    }
    // The character stays in the low byte even when no scan code was found, so byte C8h gives
    // 00C8h.
    k.code = uint16_t(scan << 8 | c);
    return k;
}

// Counts up from the first key of a group chosen by the modifier, with Alt before Ctrl before
// Shift when several flags are set. Ctrl with n = 5 gives 5Eh + 4 = 62h, so 6200h. The number is
// not checked, so callers must pass 1 to 12.
uint16_t function_key_code(int n, uint8_t flags) {
    // F1..F10 at 3Bh, Shift 54h, Ctrl 5Eh, Alt 68h; F11, F12 at 85h, Shift 87h, Ctrl 89h, Alt 8Bh.
    int mod = flags & kbflag::ALT ? 3 : flags & kbflag::CTRL ? 2 : flags & (kbflag::LSHIFT | kbflag::RSHIFT) ? 1 : 0;
    static const uint8_t low[] = {0x3B, 0x54, 0x5E, 0x68}, high[] = {0x85, 0x87, 0x89, 0x8B};
    uint8_t scan = n <= 10 ? uint8_t(low[mod] + n - 1) : uint8_t(high[mod] + n - 11);
    // The low byte stays 0, which is how a program tells an extended key from a character.
    return uint16_t(scan << 8);
}

const std::vector<KeyRow>& key_table() {
    // Each key of the PC keyboard and what int 16h gives for it alone, with
    // Shift, with Ctrl and with Alt (-1: the BIOS stores no code for it).
    constexpr int32_t N = -1;
    // Column order is plain, Shift, Ctrl, Alt, and named_key() indexes by it. The names must be
    // lower case, because the script parser lowers an item before looking it up. The rows "lbrace"
    // and "rbrace" give names to the two characters that delimit script items.
    static const std::vector<KeyRow> table = {
        {"esc", {0x011B, 0x011B, 0x011B, 0x0100}},
        {"1", {0x0231, 0x0221, N, 0x7800}},
        {"2", {0x0332, 0x0340, 0x0300, 0x7900}},
        {"3", {0x0433, 0x0423, N, 0x7A00}},
        {"4", {0x0534, 0x0524, N, 0x7B00}},
        {"5", {0x0635, 0x0625, N, 0x7C00}},
        {"6", {0x0736, 0x075E, 0x071E, 0x7D00}},
        {"7", {0x0837, 0x0826, N, 0x7E00}},
        {"8", {0x0938, 0x092A, N, 0x7F00}},
        {"9", {0x0A39, 0x0A28, N, 0x8000}},
        {"0", {0x0B30, 0x0B29, N, 0x8100}},
        {"-", {0x0C2D, 0x0C5F, 0x0C1F, 0x8200}},
        {"=", {0x0D3D, 0x0D2B, N, 0x8300}},
        {"bs", {0x0E08, 0x0E08, 0x0E7F, 0x0E00}},
        {"tab", {0x0F09, 0x0F00, 0x9400, 0xA500}},
        {"q", {0x1071, 0x1051, 0x1011, 0x1000}},
        {"w", {0x1177, 0x1157, 0x1117, 0x1100}},
        {"e", {0x1265, 0x1245, 0x1205, 0x1200}},
        {"r", {0x1372, 0x1352, 0x1312, 0x1300}},
        {"t", {0x1474, 0x1454, 0x1414, 0x1400}},
        {"y", {0x1579, 0x1559, 0x1519, 0x1500}},
        {"u", {0x1675, 0x1655, 0x1615, 0x1600}},
        {"i", {0x1769, 0x1749, 0x1709, 0x1700}},
        {"o", {0x186F, 0x184F, 0x180F, 0x1800}},
        {"p", {0x1970, 0x1950, 0x1910, 0x1900}},
        {"[", {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00}},
        {"]", {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00}},
        {"enter", {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}},
        {"a", {0x1E61, 0x1E41, 0x1E01, 0x1E00}},
        {"s", {0x1F73, 0x1F53, 0x1F13, 0x1F00}},
        {"d", {0x2064, 0x2044, 0x2004, 0x2000}},
        {"f", {0x2166, 0x2146, 0x2106, 0x2100}},
        {"g", {0x2267, 0x2247, 0x2207, 0x2200}},
        {"h", {0x2368, 0x2348, 0x2308, 0x2300}},
        {"j", {0x246A, 0x244A, 0x240A, 0x2400}},
        {"k", {0x256B, 0x254B, 0x250B, 0x2500}},
        {"l", {0x266C, 0x264C, 0x260C, 0x2600}},
        {";", {0x273B, 0x273A, N, 0x2700}},
        {"'", {0x2827, 0x2822, N, 0x2800}},
        {"`", {0x2960, 0x297E, N, 0x2900}},
        {"\\", {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00}},
        {"z", {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00}},
        {"x", {0x2D78, 0x2D58, 0x2D18, 0x2D00}},
        {"c", {0x2E63, 0x2E43, 0x2E03, 0x2E00}},
        {"v", {0x2F76, 0x2F56, 0x2F16, 0x2F00}},
        {"b", {0x3062, 0x3042, 0x3002, 0x3000}},
        {"n", {0x316E, 0x314E, 0x310E, 0x3100}},
        {"m", {0x326D, 0x324D, 0x320D, 0x3200}},
        {",", {0x332C, 0x333C, N, 0x3300}},
        {".", {0x342E, 0x343E, N, 0x3400}},
        {"/", {0x352F, 0x353F, N, 0x3500}},
        {"space", {0x3920, 0x3920, 0x3920, 0x3920}},
        {"f1", {0x3B00, 0x5400, 0x5E00, 0x6800}},
        {"f2", {0x3C00, 0x5500, 0x5F00, 0x6900}},
        {"f3", {0x3D00, 0x5600, 0x6000, 0x6A00}},
        {"f4", {0x3E00, 0x5700, 0x6100, 0x6B00}},
        {"f5", {0x3F00, 0x5800, 0x6200, 0x6C00}},
        {"f6", {0x4000, 0x5900, 0x6300, 0x6D00}},
        {"f7", {0x4100, 0x5A00, 0x6400, 0x6E00}},
        {"f8", {0x4200, 0x5B00, 0x6500, 0x6F00}},
        {"f9", {0x4300, 0x5C00, 0x6600, 0x7000}},
        {"f10", {0x4400, 0x5D00, 0x6700, 0x7100}},
        {"f11", {0x8500, 0x8700, 0x8900, 0x8B00}},
        {"f12", {0x8600, 0x8800, 0x8A00, 0x8C00}},
        {"home", {0x4700, 0x4700, 0x7700, 0x9700}},
        {"up", {0x4800, 0x4800, 0x8D00, 0x9800}},
        {"pgup", {0x4900, 0x4900, 0x8400, 0x9900}},
        {"left", {0x4B00, 0x4B00, 0x7300, 0x9B00}},
        {"right", {0x4D00, 0x4D00, 0x7400, 0x9D00}},
        {"end", {0x4F00, 0x4F00, 0x7500, 0x9F00}},
        {"down", {0x5000, 0x5000, 0x9100, 0xA000}},
        {"pgdn", {0x5100, 0x5100, 0x7600, 0xA100}},
        {"ins", {0x5200, 0x5200, 0x9200, 0xA200}},
        {"del", {0x5300, 0x5300, 0x9300, 0xA300}},
        {"kp*", {0x372A, 0x372A, 0x9600, 0x3700}},
        {"kp-", {0x4A2D, 0x4A2D, 0x8E00, 0x4A00}},
        {"kp5", {0x4C00, 0x4C35, 0x8F00, N}},
        {"kp+", {0x4E2B, 0x4E2B, 0x9000, 0x4E00}},
        {"kp/", {0xE02F, 0xE02F, 0x9500, 0xA400}},
        {"kpenter", {0xE00D, 0xE00D, 0xE00A, 0xA600}},
        {"prtsc", {N, N, 0x7200, N}},
        {"lbrace", {0x1A7B, N, N, N}},
        {"rbrace", {0x1B7D, N, N, N}},
    };
    return table;
}

namespace {

// Does not return, so the parsers below can call it in the middle of a check and go on as if the
// input were good.
[[noreturn]] void bad_item(const std::string& item, const std::string& why = "") {
    throw std::invalid_argument("key script: bad {" + item + "}" + (why.empty() ? "" : ": " + why));
}

// Milliseconds of virtual time, as {wait:MS} and the others take them.
uint64_t parse_ms(const std::string& item, const std::string& text) {
    char* end = nullptr;
    // The end pointer must reach the end of the text, which refuses trailing characters such as
    // "5s". Writing the test as !(ms >= 0) also refuses a NaN, for which every comparison is
    // false, and the upper limit keeps the result far inside 64 bits.
    double ms = strtod(text.c_str(), &end);
    if (text.empty() || !end || *end || !(ms >= 0) || ms > 1e9) bad_item(item, "a time in milliseconds");
    // Converts to whole nanoseconds with rounding, so fractions are allowed: "0.5" gives 500000.
    return uint64_t(ms * 1e6 + 0.5);
}

// One key by name (the inside of {...}, or a single character): shift keys
// alone ("shift", "ctrl", "alt") give code 0 with their flag; every other
// name is a key of the table, alone or after shift-, ctrl- or alt-.
KeyEvent named_key(const std::string& item, const std::string& name) {
    static const std::map<std::string, uint8_t> shifts = {
        {"shift", kbflag::LSHIFT}, {"ctrl", kbflag::CTRL}, {"alt", kbflag::ALT}};
    KeyEvent k;
    // A single character goes by the US layout and keeps its case, so it never reaches the table.
    if (name.size() == 1) return key_for_char(uint8_t(name[0]));
    if (auto it = shifts.find(name); it != shifts.end()) {
        k.flags = it->second;
        return k;
    }
    // Built once, on the first named key. The pointers stay valid because key_table() returns a
    // static table that is never changed.
    static const std::map<std::string, const KeyRow*> rows = [] {
        std::map<std::string, const KeyRow*> m;
        for (const auto& r : key_table()) m[r.key] = &r;
        return m;
    }();
    auto row = rows.find(name);
    int column = 0;  // plain, shift-, ctrl-, alt-
    // The whole name is tried first and a prefix only after that, and just one prefix is taken
    // off: "ctrl-f1" finds "f1" in column 2 and gives 5E00h, while "ctrl-alt-x" looks for "alt-x"
    // and fails.
    if (row == rows.end()) {
        static const char* const prefixes[] = {"shift-", "ctrl-", "alt-"};
        for (int i = 0; i < 3 && row == rows.end(); i++)
            if (name.rfind(prefixes[i], 0) == 0) row = rows.find(name.substr(strlen(prefixes[i]))), column = i + 1;
    }
    if (row != rows.end()) {
        int32_t code = row->second->codes[column];
        // A combination marked -1, such as ctrl-1, drops through to the same exception as an
        // unknown name.
        if (code >= 0) {
            static const uint8_t flag_of[] = {0, kbflag::LSHIFT, kbflag::CTRL, kbflag::ALT};
            k.code = uint16_t(code);
            k.flags = flag_of[column];
            return k;
        }
    }
    throw std::invalid_argument("key script: unknown key {" + item + "}");
}

// The keypad keys of {pad:...}, held together: "R,C" keys joined by '+'; a
// bare number before a key is a further row of its column ("1+3,2": rows 1
// and 3 of column 2), after it a further column of its row ("1,2+4").
uint64_t parse_pad_keys(const std::string& item, const std::string& text) {
    // bad_item() throws, so nothing after a call of fail() runs.
    auto fail = [&] { bad_item(item, "{pad:ROW,COL[+ROW,COL...]} or {pad:...:MS}, rows and columns 0 to 5"); };
    // One piece between plus signs: row and column for a full key, or a single number in a whose
    // meaning depends on where it stands.
    struct Part {
        int a = -1, b = -1;  // b < 0: a bare number
    };
    std::vector<Part> parts;
    size_t from = 0;
    for (;;) {
        size_t plus = text.find('+', from);
        std::string p = text.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        // The starting value 9 is out of range, so a number that was not read cannot pass the test
        // for less than 6.
        unsigned a = 9, b = 9;
        char tail = 0;
        Part part;
        // The extra %c catches trailing text, since sscanf then returns one more than expected.
        // The separate character checks are needed because %u itself skips leading spaces.
        if (sscanf(p.c_str(), "%u,%u%c", &a, &b, &tail) == 2 && a < 6 && b < 6 && p.find(' ') == std::string::npos)
            part = {int(a), int(b)};
        else if (sscanf(p.c_str(), "%u%c", &a, &tail) == 1 && a < 6 && p.find_first_not_of("012345") == std::string::npos)
            part = {int(a), -1};
        else
            fail();
        parts.push_back(part);
        if (plus == std::string::npos) break;
        from = plus + 1;
    }
    uint64_t keys = 0;
    int row = -1;  // the row of the last key: bare numbers after it are its columns
    for (size_t i = 0; i < parts.size(); i++) {
        const Part& p = parts[i];
        if (p.b >= 0) {
            // Each key is bit row * 6 + column, so naming a key twice changes nothing. For "1+3,2"
            // the bits are 8 and 20; for "1,2+4" they are 8 and 10.
            keys |= 1ULL << (p.a * 6 + p.b);
            row = p.a;
            continue;
        }
        if (row >= 0) {
            keys |= 1ULL << (row * 6 + p.a);
            continue;
        }
        // before any key: a row of the next key's column
        size_t next = i + 1;
        while (next < parts.size() && parts[next].b < 0) next++;
        // Only bare numbers to the end of the text leave no column to borrow, so the item is
        // refused.
        if (next == parts.size()) fail();
        keys |= 1ULL << (p.a * 6 + parts[next].b);
    }
    return keys;
}

}  // namespace

// Walks the text once and keeps the waits and the absolute time seen so far until a key comes to
// carry them. {wait:...} and {at:...} therefore make no event of their own.
std::vector<KeyEvent> parse_key_script(const std::string& s) {
    std::vector<KeyEvent> out;
    uint64_t wait = 0, at = NO_TIME;
    // Moves the collected times into the key and clears them, so they apply to this key alone. In
    // "{at:2000}{wait:100}ab", 'a' gets 2000 ms plus a delay of 100 ms and 'b' gets neither.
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
        // The item ends at the first closing brace, so that character cannot stand inside an item
        // and has to be named there.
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
            // The last colon separates the time, so {hold:::800} holds the ':' key. A colon at
            // position 0 means the key has no name.
            if (last == std::string::npos || last == 0) bad_item(item, "{hold:KEY:MS}");
            std::string name = arg.substr(0, last);
            // Lowering the case kept every position, so the same index finds the character as it
            // was written. {hold:A:800} then holds Shift with 1E41h instead of a plain 'a'.
            if (name.size() == 1) name = raw.substr(colon + 1, 1);
            KeyEvent k = named_key(item, name);
            k.hold_ns = parse_ms(item, arg.substr(last + 1));
            add(k);
        } else if (verb == "code" && colon != std::string::npos) {
            // {code:HHHH}: any key word, scan code and character, as int 16h gives it
            char* end = nullptr;
            unsigned long v = strtoul(arg.c_str(), &end, 16);
            // The test of the first digit refuses a sign or a space, which strtoul would skip. 0
            // is refused because act() treats code 0 as no key.
            if (arg.empty() || arg.size() > 4 || !end || *end || v == 0 || !std::isxdigit(uint8_t(arg[0])))
                bad_item(item, "{code:HHHH}, a key word of 1 to 4 hexadecimal digits, not 0");
            KeyEvent k;
            k.code = uint16_t(v);
            add(k);
        } else if (verb == "alt-kp" && colon != std::string::npos) {
            // {alt-kp:NNN}: Alt held while the keypad's digits give a character code
            char* end = nullptr;
            unsigned long v = strtoul(arg.c_str(), &end, 10);
            if (arg.empty() || arg.size() > 3 || !end || *end || v < 1 || v > 255 || !std::isdigit(uint8_t(arg[0])))
                bad_item(item, "{alt-kp:NNN}, a character code 1 to 255");
            KeyEvent k;
            // Only the character is set and the scan code stays 0: {alt-kp:65} gives 0041h.
            k.code = uint16_t(v);
            k.flags = kbflag::ALT;
            add(k);
        } else if (verb == "pad" && colon != std::string::npos) {
            // {pad:KEYS} or {pad:KEYS:MS}
            auto ms_at = arg.find(':');
            KeyEvent k;
            k.pad_keys = parse_pad_keys(item, arg.substr(0, ms_at));
            // The lowest key of the set also goes into pad_row and pad_col, because script() knows
            // a keypad event by pad_row being 0 or more. parse_pad_keys() returns at least one
            // bit, so one is always found.
            for (int b = 0; b < 36; b++)
                if (k.pad_keys >> b & 1) {
                    k.pad_row = int8_t(b / 6), k.pad_col = int8_t(b % 6);
                    break;
                }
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
            // Reached by an empty item or a lone character in braces; a character is typed by
            // writing it without them.
            throw std::invalid_argument("key script: unknown key {" + item + "}");
        }
    }
    return out;
}

// Works in two passes: the first only counts, so a script that is too long throws with the queue
// untouched; the second gives each key its time and queues its actions.
void Keyboard::script(const std::vector<KeyEvent>& keys, uint64_t now_ns) {
    // What the script becomes in the queue, counted before any of it is queued:
    // a held key repeats, so a short script can stand for very many presses.
    uint64_t events = pending_.size();
    for (auto& k : keys) {
        // These counts must match what the second pass queues. A key held 800 ms has a press, a
        // release and (300 + 100 - 1 ns) / 100 = 3 repeats, at 500, 600 and 700 ms, which makes 5
        // events.
        if (k.pad_row >= 0) events += 2;
        else if (k.hold_ns) events += 2 + (k.code && k.hold_ns > TYPEMATIC_DELAY_NS
                                               ? (k.hold_ns - TYPEMATIC_DELAY_NS + TYPEMATIC_PERIOD_NS - 1) / TYPEMATIC_PERIOD_NS
                                               : 0);
        else events += 1;
        if (events > MAX_QUEUED_KEY_EVENTS)
            throw std::invalid_argument("key script: its keys and the repeats of its held keys come to more than " +
                                        std::to_string(MAX_QUEUED_KEY_EVENTS) + " key events");
    }
    // A script given while another is still playing starts after that one's last release.
    uint64_t at = std::max(now_ns, last_at_);
    auto later = [&](const Pending& p) {
        // Keep the queue in time order: a hold's repeats and release, or a
        // live script, may come between what is queued already.
        auto it = std::upper_bound(pending_.begin(), pending_.end(), p.at,
                                   [](uint64_t t, const Pending& q) { return t < q.at; });
        // upper_bound places an action after those already queued for the same moment. This keeps
        // plain characters, which all share one time, in typing order, and puts a release before
        // the next key's press.
        pending_.insert(it, p);
    };
    for (auto& k : keys) {
        if (k.pad_row >= 0 && k.at_ns != NO_TIME) {
            // A keypad press at a time of its own may come while earlier keys are still
            // down (not before the key before it went down): presses overlap.
            uint64_t down = std::max({now_ns, last_press_, k.at_ns}) + k.delay_ns;
            later({k, down, Action::PAD_DOWN});
            later({k, down + k.hold_ns, Action::PAD_UP});
            // Takes the later of the two releases, so a short overlapping press does not pull the
            // following keys forward: in that example they still wait for 500 ms.
            at = std::max(at, down + k.hold_ns);
            last_press_ = down;
            continue;
        }
        // A time already past has no effect, since keys are not moved back before the ones ahead
        // of them.
        if (k.at_ns != NO_TIME) at = std::max(at, k.at_ns);
        at += k.delay_ns;
        last_press_ = at;
        if (k.pad_row >= 0) {
            later({k, at, Action::PAD_DOWN});
            later({k, at += k.hold_ns, Action::PAD_UP});
        } else if (k.hold_ns) {
            later({k, at, Action::HOLD_DOWN});
            // A shift key held alone has code 0 and nothing to repeat; only its flag is held.
            if (k.code)
                for (uint64_t t = TYPEMATIC_DELAY_NS; t < k.hold_ns; t += TYPEMATIC_PERIOD_NS)
                    later({k, at + t, Action::PRESS});
            // The time moves on only here, after the repeats were placed relative to the press.
            // Holds therefore follow one another and do not overlap.
            later({k, at += k.hold_ns, Action::HOLD_UP});
        } else {
            later({k, at, Action::PRESS});
        }
    }
    last_at_ = at;
    // Without this, update() would go on comparing against the old due time and could pass over
    // the new keys.
    set_next_due();
}

// With neither queued actions nor a source the result is UINT64_MAX, which makes update() return
// at once.
void Keyboard::set_next_due() {
    next_due_ns_ = pending_.empty() ? UINT64_MAX : pending_.front().at;
    if (source_) next_due_ns_ = std::min(next_due_ns_, next_poll_ns_);
}

// Plays everything due by now, scripted actions before host keys, and returns how many Ctrl-Breaks
// were among them.
int Keyboard::update_due(uint64_t now_ns) {
    bool scripted_due = !pending_.empty() && pending_.front().at <= now_ns;
    bool ask_host = source_ && now_ns >= next_poll_ns_;
    if (!scripted_due && !ask_host) {
        set_next_due();
        return 0;
    }
    int breaks = 0;
    while (!pending_.empty() && pending_.front().at <= now_ns) {
        // Copied before it is removed, because act() takes a reference and the queue's own element
        // is gone after pop_front().
        Pending p = pending_.front();
        pending_.pop_front();
        act(p, breaks);
    }
    if (ask_host) {
        // The source is drained until it has no more to give, then left alone for POLL_NS. Its
        // keys act at once as plain presses; their own wait and hold times are not used here.
        next_poll_ns_ = now_ns + POLL_NS;
        while (auto k = source_->poll()) act({*k, now_ns}, breaks);
    }
    set_next_due();
    return breaks;
}

// Carries out one action. Ctrl-Break is only counted and puts no word in the buffer.
void Keyboard::act(const Pending& p, int& breaks) {
    const KeyEvent& k = p.key;
    switch (p.act) {
    case Action::PRESS:
        if (k.ctrl_break) breaks++;
        else if (k.code) push(k.code, k.flags);
        break;
    case Action::HOLD_DOWN:
        held_flags_ |= k.flags;
        // Counted even when no word is pushed, so that the machine notices a shift flag that
        // changed by itself.
        changes_++;
        if (k.code) push(k.code, k.flags);
        break;
    case Action::HOLD_UP:
        // Clearing the bits outright is enough, since script() releases one hold before it starts
        // the next.
        held_flags_ &= uint8_t(~k.flags);
        changes_++;
        break;
    case Action::PAD_DOWN:
    case Action::PAD_UP: {
        bool down = p.act == Action::PAD_DOWN;
        // An event without a key set stands for the single key in pad_row and pad_col.
        uint64_t keys = k.pad_keys ? k.pad_keys : 1ULL << (k.pad_row * 6 + k.pad_col);
        for (int b = 0; b < 36; b++) {
            if (!(keys >> b & 1)) continue;
            uint8_t& n = pad_down_[b / 6][b % 6];
            bool was = n > 0;
            // Counts presses so that overlapping ones act as one: going 0, 1, 2, 1, 0 reports a
            // single press and a single release. The stop at 0 matters because keypad_set() can
            // write 0 while a scripted press is down, and the later release would otherwise wrap
            // to 255.
            n = uint8_t(down ? n + 1 : n > 0 ? n - 1 : 0);
            if (was != (n > 0)) pad_events_.push_back({uint8_t(b / 6), uint8_t(b % 6), down, p.at});
        }
        break;
    }
    }
}

// The buffer must not be empty, so check available() first. The word and its flags leave together;
// if the two queues got out of step, flags() would report the shift state of another key.
uint16_t Keyboard::take() {
    uint16_t k = buffer_.front();
    buffer_.pop_front();
    changes_++;
    buffer_flags_.pop_front();
    return k;
}


// Gives the time of the next queued action of whatever kind, so a release or a keypad change
// counts as well. Keys from a live source are not foreseen here.
std::optional<uint64_t> Keyboard::next_key_at() const {
    if (pending_.empty()) return std::nullopt;
    return pending_.front().at;
}

}  // namespace platform
