// The key script's shifted function keys, held keys, absolute times and
// keypad presses, as the keyboard gives them over virtual time.
#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/machine/keyboard.h"

using namespace platform;

namespace {

constexpr uint64_t MS = 1'000'000;

TEST(KeyScript, ShiftedFunctionKeys) {
    const struct {
        const char* item;
        uint16_t code;
        uint8_t flags;
    } cases[] = {
        {"{alt-f1}", 0x6800, kbflag::ALT},     {"{alt-f3}", 0x6A00, kbflag::ALT},
        {"{alt-f5}", 0x6C00, kbflag::ALT},     {"{alt-f10}", 0x7100, kbflag::ALT},
        {"{ctrl-f1}", 0x5E00, kbflag::CTRL},   {"{shift-f1}", 0x5400, kbflag::LSHIFT},
        {"{shift-f10}", 0x5D00, kbflag::LSHIFT}, {"{f11}", 0x8500, 0},
        {"{shift-f12}", 0x8800, kbflag::LSHIFT}, {"{ctrl-f11}", 0x8900, kbflag::CTRL},
        {"{alt-f12}", 0x8C00, kbflag::ALT},    {"{ALT-F2}", 0x6900, kbflag::ALT},
    };
    for (auto& c : cases) {
        auto k = parse_key_script(c.item);
        ASSERT_EQ(k.size(), 1u) << c.item;
        EXPECT_EQ(k[0].code, c.code) << c.item;
        EXPECT_EQ(k[0].flags, c.flags) << c.item;
    }
}

TEST(KeyScript, BadItemsAreNamed) {
    for (const char* s : {"{alt-f13}", "{hold:a}", "{hold:a:x}", "{hold:nokey:100}", "{pad:6,0}", "{pad:1}",
                          "{pad:1,2:}", "{at:}", "{at:-5}", "{shift-prtsc}", "{f0}"}) {
        try {
            parse_key_script(s);
            ADD_FAILURE() << "accepted " << s;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("key script"), std::string::npos) << e.what();
        }
    }
}

// Drives the keyboard alone through virtual time, a millisecond at a time.
struct Timeline {
    Keyboard kb;
    uint64_t now = 0;
    explicit Timeline(const std::string& script) { kb.script(parse_key_script(script), 0); }
    void to(uint64_t ms) {
        for (; now <= ms * MS; now += MS) kb.update(now);
        now = ms * MS;
    }
    std::vector<uint16_t> keys() {
        std::vector<uint16_t> k;
        while (kb.available()) k.push_back(kb.take());
        return k;
    }
};

TEST(KeyScript, AtWaitsUntilAnAbsoluteTime) {
    Timeline t("a{at:500}b{wait:100}c{at:200}d");
    t.to(0);
    EXPECT_EQ(t.keys(), (std::vector<uint16_t>{0x1E61}));
    t.to(499);
    EXPECT_TRUE(t.keys().empty());
    t.to(500);
    EXPECT_EQ(t.keys(), (std::vector<uint16_t>{0x3062}));
    t.to(600);
    // c at 600; an absolute time already past presses at once
    EXPECT_EQ(t.keys(), (std::vector<uint16_t>{0x2E63, 0x2064}));
}

TEST(KeyScript, AHeldKeyRepeatsAndHoldsItsShift) {
    Timeline t("{hold:A:800}x");
    t.to(0);
    EXPECT_EQ(t.keys(), (std::vector<uint16_t>{0x1E41}));
    EXPECT_EQ(t.kb.flags(), kbflag::LSHIFT);  // Shift held with it, nothing in the buffer
    t.to(799);
    EXPECT_EQ(t.keys(), (std::vector<uint16_t>(3, 0x1E41)));  // repeats at 500, 600, 700 ms
    t.to(800);
    EXPECT_EQ(t.kb.flags() & kbflag::LSHIFT, 0);
    EXPECT_EQ(t.keys(), (std::vector<uint16_t>{0x2D78}));  // the next key after the release
}

TEST(KeyScript, AShiftKeyHeldAlone) {
    Timeline t("{hold:alt:300}{alt-f1}");
    t.to(100);
    EXPECT_TRUE(t.keys().empty());
    EXPECT_EQ(t.kb.flags(), kbflag::ALT);
    t.to(300);
    EXPECT_EQ(t.keys(), (std::vector<uint16_t>{0x6800}));
}

// Holds repeat, so a short script can stand for millions of key events: the
// queue takes at most a bound of them, and a script past it is refused whole,
// with a message, before anything of it is queued (3000 holds of 1000 s each
// would be 30 million).
TEST(KeyScript, HeldKeysExpandWithinABound) {
    std::string big;
    for (int i = 0; i < 3000; i++) big += "{hold:a:1000000}";
    Keyboard kb;
    try {
        kb.script(parse_key_script(big), 0);
        ADD_FAILURE() << "queued";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "key script: its keys and the repeats of its held keys come to more than 1000000 key events");
    }
    EXPECT_FALSE(kb.more_to_come());
    kb.script(parse_key_script("{hold:a:1000000}x"), 0);  // one such hold is 10,000 repeats: taken
    EXPECT_TRUE(kb.more_to_come());

    auto r = kit_test::run_exe("lightdemo", {}, {{"VORN_KEYS", big}});
    EXPECT_EQ(r.code, 122);
    EXPECT_NE(r.err.find("more than 1000000 key events"), std::string::npos) << r.err;
}

TEST(KeyScript, KeypadPressesByRowAndColumn) {
    Timeline t("{pad:1,2}{pad:5,0:250}{wait:50}{pad:0,5}");
    t.to(50);
    EXPECT_TRUE(t.kb.keypad_down(1, 2));
    EXPECT_FALSE(t.kb.keypad_down(5, 0));
    t.to(200);
    EXPECT_FALSE(t.kb.keypad_down(1, 2));
    EXPECT_TRUE(t.kb.keypad_down(5, 0));
    t.to(1000);
    EXPECT_TRUE(t.keys().empty());  // the keypad is not the keyboard
    auto ev = t.kb.take_keypad_events();
    struct Want {
        int row, col;
        bool down;
        uint64_t at_ms;
    } want[] = {{1, 2, true, 0}, {1, 2, false, 100}, {5, 0, true, 100}, {5, 0, false, 350},
                {0, 5, true, 400}, {0, 5, false, 500}};
    ASSERT_EQ(ev.size(), std::size(want));
    for (size_t i = 0; i < ev.size(); i++) {
        EXPECT_EQ(ev[i].row, want[i].row) << i;
        EXPECT_EQ(ev[i].col, want[i].col) << i;
        EXPECT_EQ(ev[i].down, want[i].down) << i;
        EXPECT_EQ(ev[i].at_ns, want[i].at_ms * MS) << i;
    }
    EXPECT_TRUE(t.kb.take_keypad_events().empty());
}

TEST(KeyScript, KeypadChordsHoldSeveralKeysTogether) {
    struct Case {
        const char* script;
        std::vector<std::pair<int, int>> down;
    } cases[] = {
        {"{pad:1+3,2}", {{1, 2}, {3, 2}}},
        {"{pad:1,2+2,4}", {{1, 2}, {2, 4}}},
        {"{pad:1,2+4}", {{1, 2}, {1, 4}}},
        {"{pad:0+1+5,0:300}", {{0, 0}, {1, 0}, {5, 0}}},
        {"{pad:1,2+4+3,5}", {{1, 2}, {1, 4}, {3, 5}}},
    };
    for (const auto& c : cases) {
        Timeline t(c.script);
        t.to(50);
        int n = 0;
        for (int r = 0; r < 6; r++)
            for (int col = 0; col < 6; col++) n += t.kb.keypad_down(r, col);
        EXPECT_EQ(n, int(c.down.size())) << c.script;
        for (auto [r, col] : c.down) EXPECT_TRUE(t.kb.keypad_down(r, col)) << c.script << " " << r << "," << col;
        t.to(400);
        for (auto [r, col] : c.down) EXPECT_FALSE(t.kb.keypad_down(r, col)) << c.script;
    }
    for (const char* bad : {"{pad:1+3}", "{pad:1,6}", "{pad:6+1,2}", "{pad:1,2+}", "{pad:+1,2}", "{pad:1,,2}", "{pad:a,2}"})
        EXPECT_THROW(parse_key_script(bad), std::invalid_argument) << bad;
}

TEST(KeyScript, KeypadPressesAtTimesOfTheirOwnOverlap) {
    // Key 1,2 from 0 to 300 ms, 4,2 from 100 to 200, the same key 1,2 again from 250 to 450:
    // it goes up only when the last press holding it ends.
    Timeline t("{pad:1,2:300}{at:100}{pad:4,2:100}{at:250}{pad:1,2:200}x");
    t.to(150);
    EXPECT_TRUE(t.kb.keypad_down(1, 2));
    EXPECT_TRUE(t.kb.keypad_down(4, 2));
    t.to(299);
    EXPECT_FALSE(t.kb.keypad_down(4, 2));
    EXPECT_TRUE(t.kb.keypad_down(1, 2));
    t.to(400);
    EXPECT_TRUE(t.kb.keypad_down(1, 2));
    EXPECT_TRUE(t.keys().empty());  // the next key comes after every release
    t.to(450);
    EXPECT_FALSE(t.kb.keypad_down(1, 2));
    EXPECT_EQ(t.keys(), (std::vector<uint16_t>{0x2D78}));
    auto ev = t.kb.take_keypad_events();
    ASSERT_EQ(ev.size(), 4u);  // 1,2 down; 4,2 down; 4,2 up; 1,2 up
    EXPECT_TRUE(ev[0].down && ev[0].row == 1);
    EXPECT_TRUE(ev[1].down && ev[1].row == 4 && ev[1].at_ns == 100 * MS);
    EXPECT_TRUE(!ev[2].down && ev[2].row == 4 && ev[2].at_ns == 200 * MS);
    EXPECT_TRUE(!ev[3].down && ev[3].row == 1 && ev[3].at_ns == 450 * MS);
}

TEST(KeyScript, ShiftFlagsReachTheBiosDataArea) {
    kit_test::TestMachine m;
    m->keyboard().script(parse_key_script("{hold:ctrl:100}"), m->clock().now_ns());
    m->clock().advance(MS);
    m->idle();
    EXPECT_EQ(m->memory().read(0x417) & kbflag::CTRL, kbflag::CTRL);
    for (int i = 0; i < 120; i++) m->idle();
    EXPECT_EQ(m->memory().read(0x417) & kbflag::CTRL, 0);
}

}  // namespace
