// The key script's key names and codes: the table of docs/virtual-card.md is
// the table the script types, and every key code scanview names comes back
// through int 16h as the script typed it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "key_names.h"
#include "kit_test.h"
#include "platform/machine/keyboard.h"

using namespace platform;
using kit_test::TestMachine;

namespace {

std::string trim(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The rows of the "Key names" table: key, then its four cells (-1 for —).
std::map<std::string, std::vector<int>> documented_keys() {
    std::string doc = kit_test::read_file(std::string(SOURCE_DIR) + "/docs/virtual-card.md");
    auto at = doc.find("### Key names");
    EXPECT_NE(at, std::string::npos);
    at = doc.find("| key | alone | shift- | ctrl- | alt- |", at);
    EXPECT_NE(at, std::string::npos);
    std::istringstream in(doc.substr(at));
    std::string line;
    std::getline(in, line), std::getline(in, line);  // the head and its rule
    std::map<std::string, std::vector<int>> rows;
    while (std::getline(in, line) && line.rfind("| ", 0) == 0) {
        std::vector<std::string> cells;
        std::string cell;
        // Split on " | " so that a key of one '|'-free character stays whole.
        size_t from = 2;
        for (size_t bar; (bar = line.find(" |", from)) != std::string::npos; from = bar + 3)
            cells.push_back(trim(line.substr(from, bar - from)));
        EXPECT_EQ(cells.size(), 5u) << line;
        if (cells.size() != 5) continue;
        std::string key = cells[0];
        if (key.rfind("``", 0) == 0) key = trim(key.substr(2, key.size() - 4));
        else key = key.substr(1, key.size() - 2);
        std::vector<int> codes;
        for (int i = 1; i < 5; i++) codes.push_back(cells[i] == "—" ? -1 : std::stoi(cells[i], nullptr, 16));
        rows[key] = codes;
    }
    return rows;
}

TEST(KeyScriptNames, TheDocumentedTableIsTheTableTheScriptTypes) {
    auto doc = documented_keys();
    EXPECT_EQ(doc.size(), key_table().size());
    static const char* const prefix[] = {"", "shift-", "ctrl-", "alt-"};
    static const uint8_t flag[] = {0, kbflag::LSHIFT, kbflag::CTRL, kbflag::ALT};
    for (const auto& row : key_table()) {
        ASSERT_TRUE(doc.count(row.key)) << row.key << " is not in the table of docs/virtual-card.md";
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(doc[row.key][c], row.codes[c]) << prefix[c] << row.key;
            std::string name = std::string(prefix[c]) + row.key;
            bool single = name.size() == 1;
            std::string script = single ? name : "{" + name + "}";
            if (row.codes[c] < 0) {
                if (!single) EXPECT_THROW(parse_key_script(script), std::invalid_argument) << script;
                continue;
            }
            auto keys = parse_key_script(script);
            ASSERT_EQ(keys.size(), 1u) << script;
            EXPECT_EQ(keys[0].code, row.codes[c]) << script;
            if (!single) EXPECT_EQ(keys[0].flags, flag[c]) << script;
        }
    }
}

TEST(KeyScriptNames, CtrlWithJMHAndIGiveTheirOwnKeysNotEnterBackspaceOrTab) {
    auto k = parse_key_script("{ctrl-j}{ctrl-m}{ctrl-h}{ctrl-i}\n\r\t{enter}{bs}{tab}");
    std::vector<uint16_t> codes;
    for (auto& e : k) codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<uint16_t>{0x240A, 0x320D, 0x2308, 0x1709, 0x1C0D, 0x1C0D, 0x0F09, 0x1C0D, 0x0E08,
                                            0x0F09}));
}

TEST(KeyScriptNames, CodeAndAltKeypadTakeOnlyWhatTheyCanType) {
    auto k = parse_key_script("{code:1C0A}{code:e0}{CODE:0E7F}{alt-kp:200}");
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(k[0].code, 0x1C0A);
    EXPECT_EQ(k[1].code, 0x00E0);
    EXPECT_EQ(k[2].code, 0x0E7F);
    EXPECT_EQ(k[3].code, 0x00C8);
    EXPECT_EQ(k[3].flags, kbflag::ALT);
    for (const char* bad : {"{code:}", "{code:0}", "{code:12345}", "{code:xyz}", "{code:-1}", "{code: 12}",
                            "{alt-kp:0}", "{alt-kp:256}", "{alt-kp:}", "{alt-kp:1a}", "{ctrl-3}", "{alt-kp5}",
                            "{shift-prtsc}", "{ctrl-nosuch}"})
        EXPECT_THROW(parse_key_script(bad), std::invalid_argument) << bad;
}

// Every key code of scanview's naming rules: its characters 1 to 255 and the
// scan codes it names.
std::vector<uint16_t> codes_scanview_names() {
    std::map<int, uint16_t> by_char;  // a key word for each character the table types
    for (const auto& row : key_table())
        for (int32_t c : row.codes)
            if (c > 0 && (c & 0xFF) && !by_char.count(c & 0xFF)) by_char[c & 0xFF] = uint16_t(c);
    std::vector<uint16_t> codes;
    for (int c = 1; c < 256; c++) codes.push_back(by_char.count(c) ? by_char[c] : uint16_t(c));  // else Alt and the keypad
    const int scans[][2] = {{3, 3},    {15, 15},   {16, 25},   {30, 38},   {44, 50},   {59, 68},
                            {71, 73},  {75, 75},   {77, 77},   {79, 83},   {84, 140}};
    for (auto& r : scans)
        for (int s = r[0]; s <= r[1]; s++) codes.push_back(uint16_t(s << 8));
    return codes;
}

// The script item that types `code`: a key of the table by name, Alt and the
// keypad for a character the table has no key for.
std::string item_for(uint16_t code) {
    static const char* const prefix[] = {"", "shift-", "ctrl-", "alt-"};
    for (const auto& row : key_table())
        for (int c = 0; c < 4; c++)
            if (row.codes[c] == code) return "{" + std::string(prefix[c]) + row.key + "}";
    if (code < 0x100) return "{alt-kp:" + std::to_string(code) + "}";
    return "";
}

TEST(KeyScriptNames, EveryCodeScanviewNamesIsTypedAndReadBackThroughInt16h) {
    auto codes = codes_scanview_names();
    std::string script;
    for (uint16_t c : codes) {
        std::string item = item_for(c);
        ASSERT_FALSE(item.empty()) << std::hex << c << " has no name in the key script";
        if (item.size() == 3) item = item.substr(1, 1);  // one character is typed as itself
        script += item;
        if (c >> 8) EXPECT_NE(key_name(c), "UNKNOWN") << std::hex << c;
    }
    static std::vector<uint16_t> read;
    read.clear();
    TestMachine m;
    size_t n = codes.size();
    auto r = m.run([n] {
        for (size_t i = 0; i < n; i++) {
            Regs regs;
            regs.ax = 0x0000;  // read a key
            int86x(0x16, regs);
            read.push_back(regs.ax);
        }
        return 0;
    }, script);
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(read, codes);
    // {code:HHHH} gives any word as it stands.
    read.clear();
    TestMachine m2;
    auto r2 = m2.run([] {
        for (int i = 0; i < 3; i++) {
            Regs regs;
            regs.ax = 0x0000;
            int86x(0x16, regs);
            read.push_back(regs.ax);
        }
        return 0;
    }, "{code:7300}{code:0E7F}{code:1C0A}");
    ASSERT_EQ(r2.exit_code, 0) << r2.stopped;
    EXPECT_EQ(read, (std::vector<uint16_t>{0x7300, 0x0E7F, 0x1C0A}));
}

}  // namespace
