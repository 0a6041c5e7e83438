#include "key_names.h"

namespace {

const char* const TOP_ROW = "QWERTYUIOP";
const char* const HOME_ROW = "ASDFGHJKL";
const char* const BOTTOM_ROW = "ZXCVBNM";

std::string character_name(uint8_t c) {
    if (c >= 33 && c <= 126) return std::string(1, char(c));
    switch (c) {
    case 8: return "Backspace";
    case 9: return "Tab";
    case 13: return "Enter";
    case 27: return "Escape";
    case 32: return "Space";
    case 127: return "Rubout";
    default: return "Cnt " + std::string(1, char(uint8_t(c + 64)));
    }
}

// Extended keys: the character byte is 0.
std::string scan_name(uint8_t s) {
    auto n = [](int v) { return std::to_string(v); };
    if (s >= 16 && s <= 25) return std::string("Alt ") + TOP_ROW[s - 16];
    if (s >= 30 && s <= 38) return std::string("Alt ") + HOME_ROW[s - 30];
    if (s >= 44 && s <= 50) return std::string("Alt ") + BOTTOM_ROW[s - 44];
    if (s >= 59 && s <= 68) return "F" + n(s - 58);
    if (s >= 84 && s <= 93) return "Shft F" + n(s - 83);
    if (s >= 94 && s <= 103) return "Cnt F" + n(s - 93);
    if (s >= 104 && s <= 113) return "Alt F" + n(s - 103);
    if (s >= 120 && s <= 129) return "Alt " + n(s - 119);
    switch (s) {
    case 3: return "Nul";
    case 15: return "Shift Tab";
    case 71: return "Home";
    case 72: return "Up Arrow";
    case 73: return "Page Up";
    case 75: return "Left Arrow";
    case 77: return "Right Arrow";
    case 79: return "End";
    case 80: return "Down Arrow";
    case 81: return "Page Down";
    case 82: return "Insert";
    case 83: return "Delete";
    case 114: return "Cnt Print Screen";
    case 115: return "Cnt Left Arrow";
    case 116: return "Cnt Right Arrow";
    case 117: return "Cnt End";
    case 118: return "Cnt Page Down";
    case 119: return "Cnt Home";
    case 130: return "Alt -";
    case 131: return "Alt =";
    case 132: return "Cnt Page Up";
    case 133: return "F11";
    case 134: return "F12";
    case 135: return "Shft F11";
    case 136: return "Shft F12";
    case 137: return "Cnt F11";
    case 138: return "Cnt F12";
    case 139: return "Alt F11";
    case 140: return "Alt F12";
    default: return "UNKNOWN";
    }
}

}  // namespace

std::string key_name(uint16_t code) {
    uint8_t c = code & 0xFF;
    return c ? character_name(c) : scan_name(uint8_t(code >> 8));
}
