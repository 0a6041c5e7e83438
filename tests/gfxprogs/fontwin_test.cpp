// fontwin: the big font's descriptor and its glyphs 0 and 1, window 1 in it,
// and the windows after it in the built-in fonts.
#include <gtest/gtest.h>

#include "gfxprogs_support.h"

int fontwin_main(const platform::Args&);

using kit_test::TestMachine;
using lcdgfx_test::FwCall;
using lcdgfx_test::firmware;

namespace {

TEST(Fontwin, TheBigFontIsThePcCharacterSet) {
    TestMachine m("QB20");
    lcdgfx_test::FwRecorder rec(m);
    std::vector<uint8_t> glyphs;
    int cell_w = 0, cell_h = 0;
    rec.after = [&](const FwCall& c) {
        if (c.code() != "81:13" || !glyphs.empty()) return;  // the first: the big font (the last puts back the one found)
        // the descriptor: 16 x 28, 2 bytes a row, 56 a glyph, 256 glyphs, its pointer filled in
        EXPECT_EQ(std::vector<int>(c.in.begin() + 2, c.in.begin() + 8), std::vector<int>({16, 28, 2, 56, 0, 1}));
        platform::FarPtr bits{uint16_t(c.word(10)), uint16_t(c.word(8))};
        EXPECT_FALSE(bits.null());
        for (uint32_t i = 0; i < 256 * 56; i++) glyphs.push_back(m->memory().read((bits + i).linear()));
    };
    rec.after = [&, first = rec.after](const FwCall& c) {
        first(c);
        if (c.code() == "81:05" && c.in[2] == 0xFF && cell_w == 0)  // window 1's cursor on: its font is in force
            cell_w = firmware(m).console().font.cell_w, cell_h = firmware(m).console().font.cell_h;
    };
    auto r = gfxprogs_test::run_for(m, fontwin_main, gfxprogs_test::WINDOW_KEYS, 10);
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    ASSERT_EQ(glyphs.size(), 256u * 56);
    EXPECT_EQ(cell_w, 16);
    EXPECT_EQ(cell_h, 28);
    auto glyph = [&](int c) { return std::vector<uint8_t>(glyphs.begin() + c * 56, glyphs.begin() + (c + 1) * 56); };
    EXPECT_EQ(glyph(0), std::vector<uint8_t>(56, 0));  // blank
    // 1, a smiling face: an outline as wide as a letter, symmetric left to right
    auto face = glyph(1);
    int set = 0;
    for (int row = 0; row < 28; row++) {
        uint16_t bits = uint16_t(face[row * 2] << 8 | face[row * 2 + 1]), mirrored = 0;
        for (int b = 0; b < 16; b++) mirrored |= uint16_t(((bits >> b) & 1) << (15 - b));
        EXPECT_EQ(bits, mirrored) << row;
        set += __builtin_popcount(bits);
    }
    EXPECT_GT(set, 40);
    EXPECT_NE(glyph(2), face);  // 2, the face filled in
    EXPECT_NE(glyph('A'), std::vector<uint8_t>(56, 0));
    std::string t = firmware(m).console().transcript();
    EXPECT_NE(t.find("This is window 1 (BIG font)\r\n"), std::string::npos);
    EXPECT_NE(t.find("Back to window 1"), std::string::npos);
}

TEST(Fontwin, WindowOneInTheBigFont) {
    TestMachine m("QB20");
    gfxprogs_test::LcdAtKeys at_keys(m);
    auto r = gfxprogs_test::run_for(m, fontwin_main, gfxprogs_test::WINDOW_KEYS, 10);
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    ASSERT_FALSE(at_keys.shots.empty());
    lcdgfx_test::expect_golden(at_keys.shots[0], "fontwin_window1");
}

// Started with the console on the video display (GfxDone then leaves the text
// state alone), ended by the tour or by Ctrl-C in its middle: the firmware's
// text font is the one found, not the big font in the ended program's data.
TEST(Fontwin, PutsBackTheTextFontItFound) {
    for (const char* keys : {gfxprogs_test::WINDOW_KEYS.c_str(), "a{enter}{ctrl-c}"}) {
        TestMachine m("QB20");
        auto found = firmware(m).console().font;
        ASSERT_EQ(firmware(m).route, 0);
        auto r = gfxprogs_test::run_for(m, fontwin_main, keys, 10);
        EXPECT_EQ(r.exit_code, std::string(keys).ends_with("{ctrl-c}") ? 130 : 0) << keys << " " << r.stopped;
        auto now = firmware(m).console().font;
        EXPECT_EQ(now.bitmap, found.bitmap) << keys;
        EXPECT_EQ(std::vector<int>({now.cell_w, now.cell_h, now.bytes_per_row, now.bytes_per_glyph, now.glyphs}),
                  std::vector<int>({found.cell_w, found.cell_h, found.bytes_per_row, found.bytes_per_glyph, found.glyphs}))
            << keys;
    }
}

}  // namespace
