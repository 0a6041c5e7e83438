/*
 * Checks where level1demo_main puts each character of its sentence on the LCD. A handler in front
 * of int 10h notes the parameters of each 81:19 call and passes it on, so the character is drawn
 * as well. The notes are then compared with positions worked out separately for the graphics font
 * in use. The handler and any font change have to come before the run.
 */
#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/card/card_firmware.h"

int level1demo_main(const platform::Args&);

using kit_test::TestMachine;
using platform::FarPtr;

namespace {

struct CharCall {
    int x, y, code, mode, planes;
    bool operator==(const CharCall&) const = default;
};

void record_chars(TestMachine& m, std::vector<CharCall>& calls) {
    FarPtr orig = m->vector(0x10);
    platform::Machine* mp = m.m.get();
    m->define_code({0x0800, 0}, [mp, orig, &calls](platform::Regs& r) {
        uint32_t b = FarPtr{r.cx, r.bx}.linear();
        auto& mem = mp->memory();
        // Reads the block before the firmware gets it, so the values are those the program passed
        // in.
        if (r.ah() == 0x81 && mem.read(b) == 0x19)
            calls.push_back({mem.read16(b + 2), mem.read16(b + 4), mem.read16(b + 6), mem.read(b + 8), mem.read(b + 9)});
        mp->call_code(orig, r);
    });
    m->set_vector(0x10, {0x0800, 0});
}

// Where each character goes with a W x H graphics font.
std::vector<CharCall> expected(int w, int h) {
    std::vector<CharCall> v;
    int x = 0, y = 0, lines = 0;
    for (char c : std::string("Gort! Klaatu borada nicto.")) {
        if (c == ' ') {
            // A space draws nothing. Taking y from the line count again cancels the slope of the
            // word before: with height 8, K starts at (0, 8) and l follows at (6, 10).
            lines++;
            x = 0;
            y = h * lines;
            continue;
        }
        v.push_back({x, y, c, 0, 0});
        x += w;
        y += 2;
    }
    return v;
}

TEST(Level1demo, EachWordOnItsOwnLineSlopingDown) {
    TestMachine m;
    std::vector<CharCall> calls;
    record_chars(m, calls);
    auto r = m.run(level1demo_main, {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(calls.size(), 23u);
    EXPECT_EQ(calls, expected(6, 8));
    EXPECT_EQ(calls[5], (CharCall{0, 8, 'K', 0, 0}));
    EXPECT_EQ(calls[6], (CharCall{6, 10, 'l', 0, 0}));
    // the G of the first word is on the LCD in both planes
    bool lit = false;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 6; x++) lit = lit || m->device<platform::Lcd>()->at(x, y) == 3;
    EXPECT_TRUE(lit);
}

TEST(Level1demo, FollowsTheGraphicsFont) {
    TestMachine m;
    // Changed before the run, so a program with 6 x 8 built in would fail. The full stop is the
    // sixth character after the third space: x is 5 x 8 = 40, y is 3 x 16 + 5 x 2 = 58.
    m->device<platform::CardFirmware>()->gfx_font.cell_w = 8, m->device<platform::CardFirmware>()->gfx_font.cell_h = 16;
    m->device<platform::CardFirmware>()->gfx_font.bytes_per_glyph = 16, m->device<platform::CardFirmware>()->gfx_font.bitmap = {0xF000, 0xC800};
    std::vector<CharCall> calls;
    record_chars(m, calls);
    ASSERT_EQ(m.run(level1demo_main, {}).exit_code, 0);
    EXPECT_EQ(calls, expected(8, 16));
    EXPECT_EQ(calls.back(), (CharCall{40, 58, '.', 0, 0}));
}

TEST(Level1demo, LevelZeroDrawsNothing) {
    TestMachine m("QB10", {{"gfx.revision", "0"}});
    std::vector<CharCall> calls;
    record_chars(m, calls);
    auto r = m.run(level1demo_main, {});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "\n\aGraphics code doesn't doesn't support level 1 functions.\n");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, 2);  // output is left on the LCD: the message is shown there
    // The console receives CR and LF for each newline, while the captured error text keeps the
    // plain newline.
    EXPECT_EQ(m->device<platform::CardFirmware>()->console().transcript(),
              "\r\n\aGraphics code doesn't doesn't support level 1 functions.\r\n");
}

}  // namespace
