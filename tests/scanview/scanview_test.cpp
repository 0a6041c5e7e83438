#include <gtest/gtest.h>

#include <map>

#include "key_names.h"
#include "kit_test.h"

int scanview_main(const platform::Args&);

using kit_test::TestMachine;

namespace {

// The naming rules written out again, as a table of scan-code ranges, so that
// every one of the 65536 codes is checked against a second reading of them.
std::string expected_name(uint16_t code) {
    int c = code & 0xFF, s = code >> 8;
    if (c) {
        static const std::map<int, std::string> named{{8, "Backspace"}, {9, "Tab"},    {13, "Enter"},
                                                      {27, "Escape"},   {32, "Space"}, {127, "Rubout"}};
        if (named.count(c)) return named.at(c);
        if (c > 32 && c < 127) return std::string(1, char(c));
        return std::string("Cnt ") + char((c + 64) % 256);
    }
    struct Range {
        int first, last;
        std::string prefix;
        std::string letters;  // empty: the number from `base` on
        int base;
    };
    static const Range ranges[] = {
        {16, 25, "Alt ", "QWERTYUIOP", 0}, {30, 38, "Alt ", "ASDFGHJKL", 0}, {44, 50, "Alt ", "ZXCVBNM", 0},
        {59, 68, "F", "", 1},              {84, 93, "Shft F", "", 1},        {94, 103, "Cnt F", "", 1},
        {104, 113, "Alt F", "", 1},        {120, 129, "Alt ", "", 1},
    };
    for (auto& r : ranges)
        if (s >= r.first && s <= r.last)
            return r.prefix + (r.letters.empty() ? std::to_string(s - r.first + r.base)
                                                 : std::string(1, r.letters[s - r.first]));
    static const std::map<int, std::string> single{
        {3, "Nul"},
        {15, "Shift Tab"},
        {71, "Home"},
        {72, "Up Arrow"},
        {73, "Page Up"},
        {75, "Left Arrow"},
        {77, "Right Arrow"},
        {79, "End"},
        {80, "Down Arrow"},
        {81, "Page Down"},
        {82, "Insert"},
        {83, "Delete"},
        {114, "Cnt Print Screen"},
        {115, "Cnt Left Arrow"},
        {116, "Cnt Right Arrow"},
        {117, "Cnt End"},
        {118, "Cnt Page Down"},
        {119, "Cnt Home"},
        {130, "Alt -"},
        {131, "Alt ="},
        {132, "Cnt Page Up"},
        {133, "F11"},
        {134, "F12"},
        {135, "Shft F11"},
        {136, "Shft F12"},
        {137, "Cnt F11"},
        {138, "Cnt F12"},
        {139, "Alt F11"},
        {140, "Alt F12"},
    };
    return single.count(s) ? single.at(s) : "UNKNOWN";
}

TEST(KeyNames, EveryCodeFollowsTheRules) {
    int wrong = 0;
    for (uint32_t code = 0; code <= 0xFFFF; code++) {
        if (key_name(uint16_t(code)) != expected_name(uint16_t(code))) {
            ADD_FAILURE() << std::hex << code << ": " << key_name(uint16_t(code)) << " != " << expected_name(uint16_t(code));
            if (++wrong > 10) break;
        }
    }
}

TEST(KeyNames, Examples) {
    const std::pair<uint16_t, const char*> cases[] = {
        {0x1C0D, "Enter"},     {0x011B, "Escape"},  {0x0E08, "Backspace"}, {0x1E01, "Cnt A"},
        {0x1E00, "Alt A"},     {0x4400, "F10"},     {0x8500, "F11"},       {0x8100, "Alt 10"},
        {0x4C00, "UNKNOWN"},   {0x1F73, "s"},       {0x240A, "Cnt J"},     {0x2B1C, "Cnt \\"},
        {0x7200, "Cnt Print Screen"}, {0x0000, "UNKNOWN"}, {0x00FF, "Cnt ?"}, {0x0080, "Cnt \xC0"},
    };
    for (auto& [code, name] : cases) EXPECT_EQ(key_name(code), name) << std::hex << code;
}

// The screen after a run: heading, then the last key's name and code.
struct ScreenCase {
    const char* name;
    std::vector<uint16_t> keys;
    std::string name_row;  // row 6 as the screen shows it, trailing blanks dropped
    std::string code_row;
};

class ScanviewScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScanviewScreen, ShowsTheLastKey) {
    const auto& c = GetParam();
    TestMachine m("PC");
    std::vector<platform::KeyEvent> keys;
    for (uint16_t k : c.keys) keys.push_back({k});
    m->keyboard().script(keys, m->clock().now_ns());
    auto r = m.run(scanview_main);
    EXPECT_EQ(r.exit_code, 0) << r.stopped;
    auto& v = m->video();
    EXPECT_EQ(v.line(0), "SCANVIEW...");
    EXPECT_EQ(v.line(1), "Shows key names...");
    EXPECT_EQ(v.line(2), "To quit:");
    EXPECT_EQ(v.line(3), "Press a key 5 times.");
    EXPECT_EQ(v.line(4), "");
    EXPECT_EQ(v.line(5), c.name_row);
    EXPECT_EQ(v.line(6), c.code_row);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ScanviewScreen,
    ::testing::Values(
        // one character: seven blanks before and after
        ScreenCase{"letter", {0x1E61, 0x1E61, 0x1E61, 0x1E61, 0x1E61}, "       a", "Scancode = 1E61"},
        ScreenCase{"enter", {0x1C0D, 0x1C0D, 0x1C0D, 0x1C0D, 0x1C0D}, "     Enter", "Scancode = 1C0D"},
        // 15 and 16 characters: no padding, written over the padded name before them
        ScreenCase{"fifteen_over_padded", {0x1E61, 0x7400, 0x7400, 0x7400, 0x7400, 0x7400}, "Cnt Right Arrow",
                   "Scancode = 7400"},
        ScreenCase{"sixteen", {0x7200, 0x7200, 0x7200, 0x7200, 0x7200}, "Cnt Print Screen", "Scancode = 7200"},
        // a short name over a long one leaves the long one's tail: the field is about 15 wide
        ScreenCase{"short_over_sixteen", {0x7200, 0x4400, 0x4400, 0x4400, 0x4400, 0x4400}, "      F10      n",
                   "Scancode = 4400"}),
    kit_test::named([](const auto& c) { return std::string(c.name); }));

// A A B B B B B: the count goes 5 4 5 4 3 2 1, so the run ends after the seventh key.
TEST(Scanview, EndsAfterFiveEqualCodesInARow) {
    TestMachine m("PC");
    auto r = m.run(scanview_main, {}, "aabbbbbc");
    EXPECT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(m->video().line(5), "       b");
    EXPECT_TRUE(m->keyboard().available());  // the c is left unread
}

TEST(Scanview, SixKeysAreNotEnough) {
    TestMachine m("PC");
    m->clock().set_budget_ns(m->clock().now_ns() + 2'000'000'000ull);
    auto r = m.run(scanview_main, {}, "aabbbb");
    EXPECT_EQ(r.exit_code, platform::stop_code::BUDGET);
    EXPECT_EQ(m->video().line(6), "Scancode = 3062");
}

}  // namespace
