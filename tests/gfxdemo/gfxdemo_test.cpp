#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/card/card_firmware.h"

int gfxdemo_main(const platform::Args&);

using kit_test::TestMachine;
using platform::FarPtr;

namespace {

// The line blocks (15 bytes) as the firmware got them.
void record_lines(TestMachine& m, std::vector<std::vector<uint8_t>>& blocks) {
    FarPtr orig = m->vector(0x10);
    platform::Machine* mp = m.m.get();
    m->define_code({0x0800, 0}, [mp, orig, &blocks](platform::Regs& r) {
        uint32_t b = FarPtr{r.cx, r.bx}.linear();
        if (r.ah() == 0x81 && mp->memory().read(b) == 0x0C) {
            std::vector<uint8_t> blk;
            for (uint32_t i = 0; i < 15; i++) blk.push_back(mp->memory().read(b + i));
            blocks.push_back(blk);
        }
        mp->call_code(orig, r);
    });
    m->set_vector(0x10, {0x0800, 0});
}

int word(const std::vector<uint8_t>& b, int i) { return b[i] | b[i + 1] << 8; }

TEST(Gfxdemo, FiftyLinesEveryTwelfthBlinking) {
    TestMachine m;
    std::vector<std::vector<uint8_t>> lines;
    record_lines(m, lines);
    auto r = m.run(gfxdemo_main, {});
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_EQ(lines.size(), 50u);
    for (int i = 0; i < 50; i++) {
        int counter = 50 - i;
        EXPECT_EQ(lines[i][13], counter % 12 == 0 ? 0x86 : 0x06) << counter;
        EXPECT_EQ(lines[i][10], 1);
        EXPECT_EQ(lines[i][11], 0);
        EXPECT_EQ(lines[i][12], 0);
        EXPECT_EQ(lines[i][14], 0);
        EXPECT_LT(word(lines[i], 2), 128); EXPECT_LT(word(lines[i], 6), 128);
        EXPECT_LT(word(lines[i], 4), 64); EXPECT_LT(word(lines[i], 8), 64);
    }
    int blinking = 0;
    for (auto& l : lines) blinking += l[13] == 0x86;
    EXPECT_EQ(blinking, 4);
    // the unseeded generator's first values 16838, 5758, 10113, 17515, scaled
    EXPECT_EQ(word(lines[0], 2), 65);
    EXPECT_EQ(word(lines[0], 4), 11);
    EXPECT_EQ(word(lines[0], 6), 39);
    EXPECT_EQ(word(lines[0], 8), 34);
    // blinking pixels from the four blinking lines
    int blink_px = 0, set_px = 0;
    for (uint8_t px : m->device<platform::Lcd>()->pixels()) { blink_px += (px & 0x80) != 0; set_px += (px & 3) != 0; }
    EXPECT_GT(blink_px, 0);
    EXPECT_GT(set_px, blink_px);
}

// The lines are drawn so that drawing them again takes them away: a second run
// leaves the LCD as it was before the first.
TEST(Gfxdemo, ASecondRunRestoresTheScreen) {
    TestMachine m;
    for (int x = 0; x < 128; x++) m->device<platform::Lcd>()->put(x, 20, 0x03);
    auto before = m->device<platform::Lcd>()->pixels();
    ASSERT_EQ(m.run(gfxdemo_main, {}).exit_code, 0);
    EXPECT_NE(m->device<platform::Lcd>()->pixels(), before);
    ASSERT_EQ(m.run(gfxdemo_main, {}).exit_code, 0);
    EXPECT_EQ(m->device<platform::Lcd>()->pixels(), before);
}

TEST(Gfxdemo, LineFailuresAreIgnored) {
    TestMachine m;
    m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse("fail=81:0C");
    auto r = m.run(gfxdemo_main, {});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Gfxdemo, NoSystemGroup) {
    TestMachine m("QB10", {{"group.system", "off"}});
    auto r = m.run(gfxdemo_main, {});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "\n\aSpecial interrupt 0x1A function code is not available.\n");
}

}  // namespace

namespace {

TEST(GfxdemoExe, TwoRunsOnACardLeaveItBlank) {
    std::string card = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", card}).code, 0);
    auto env = std::vector<std::pair<std::string, std::string>>{{"VORN_CARD", card}};
    EXPECT_EQ(kit_test::run_exe("gfxdemo", {}, env).code, 0);
    std::string drawn = kit_test::read_file(card + "/lcd.png");
    EXPECT_EQ(kit_test::run_exe("gfxdemo", {}, env).code, 0);
    std::string after = kit_test::read_file(card + "/lcd.png");
    EXPECT_NE(drawn, after);
    ASSERT_EQ(kit_test::run_exe("vcard", {"reset", card}).code, 0);
    EXPECT_EQ(kit_test::run_exe("vroute", {"2"}, env).code, 0);  // the same route, nothing drawn
    EXPECT_EQ(kit_test::read_file(card + "/lcd.png"), after);
}

}  // namespace
