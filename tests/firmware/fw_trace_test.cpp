// The firmware calls in the bus trace: every block whole, at the length the
// kit's function table gives, and the short data a block points to.
#include <gtest/gtest.h>

#include <sstream>

#include "firmware/fw.h"
#include "firmware/fw_functions.h"
#include "kit_test.h"
#include "platform/card/fw_trace.h"

using namespace platform;
using kit_test::TestMachine;

namespace {

// Checks how firmware calls are written to the bus trace: first the block length computed for each
// listed function, then real trace lines. Small programs fill blocks in the machine's memory and
// make graphics calls; afterwards the test finds the line by its group and function number and
// takes its bracketed byte lists apart. Those lists are the block before the call, the block after
// it and, when it is short enough, the data the block points to.
TEST(FwTraceLength, EveryFunctionOfTheKitsTableHasItsBlockLength) {
    struct Row {
        uint8_t grp;
        fw_function f;
        uint8_t selector;
    };
    namespace g = fw::graphics;
    namespace s = fw::system;
    namespace d = fw::display;
    // Group, function and selector together decide the length. SET_LCD_MODE with selector 1 and
    // the SET_VALUE selectors checked below show why the function code alone would not do for
    // set-up.
    const Row rows[] = {
        {group::DISPLAY, fw::PRESENCE, 0x55}, {group::GRAPHICS, fw::PRESENCE, 0x55},
        {group::SYSTEM, fw::PRESENCE, 0x55},  {group::SETUP, fw::PRESENCE, 0x55},
        {group::SYSTEM, s::GET_CONSOLE, 0},   {group::SYSTEM, s::SET_CONSOLE, 0},
        {group::SYSTEM, s::GET_ROUTE, 0},     {group::SYSTEM, s::SET_ROUTE, 2},
        {group::SYSTEM, s::SET_SCU_BAUD, 11}, {group::SYSTEM, s::GET_SCU_BAUD, 0},
        {group::SYSTEM, s::AD_CHANNELS, 0},   {group::SYSTEM, s::AD_READ, 0},
        {group::SYSTEM, s::TEMPERATURE, 0},   {group::SETUP, fw::setup::LOAD_AS_SHIPPED, 0},
        {group::SETUP, fw::setup::RECORD, 0}, {group::SETUP, fw::setup::SET_LCD_TYPE, 0},
        {group::SETUP, fw::setup::SET_LCD_MODE, 1},
        {group::DISPLAY, d::GET_CONTRAST, 0}, {group::DISPLAY, d::SET_CONTRAST, 0},
        {group::DISPLAY, d::GET_BACKLIGHT, 0}, {group::DISPLAY, d::SET_BACKLIGHT, 0},
        {group::DISPLAY, d::GET_TIMEOUT, 0},  {group::DISPLAY, d::SET_TIMEOUT, 0},
        {group::GRAPHICS, g::QUERY, 0x55},    {group::GRAPHICS, g::GET_WINDOW, 0},
        {group::GRAPHICS, g::SET_WINDOW, 0},  {group::GRAPHICS, g::CURSOR, 0},
        {group::GRAPHICS, g::SET_PATTERN, 0}, {group::GRAPHICS, g::FILL, 0},
        {group::GRAPHICS, g::LINE, 0},        {group::GRAPHICS, g::BITMAP_COPY, 0},
        {group::GRAPHICS, g::GRAPHICS_FONT, 0}, {group::GRAPHICS, g::DRAW_CHAR, 0},
        {group::GRAPHICS, g::IMAGE_SIZE, 0},  {group::GRAPHICS, g::SAVE_IMAGE, 0},
        {group::GRAPHICS, g::RESTORE_IMAGE, 0}, {group::GRAPHICS, g::SCREEN_SIZE, 0},
        {group::GRAPHICS, g::INVERTED, 0},    {group::GRAPHICS, g::BUILTIN_FONT, 0},
        {group::GRAPHICS, g::SET_TTY_FONT, 0}, {group::GRAPHICS, g::SET_TTY_WINDOW, 0},
        {group::GRAPHICS, g::TTY_FONT, 0},    {group::GRAPHICS, g::SET_GRAPHICS_FONT, 0},
        {group::GRAPHICS, g::PATTERN_FILL, 0}, {group::GRAPHICS, g::GET_TTY_STATE, 0},
        {group::GRAPHICS, g::SET_TTY_STATE, 0}, {group::GRAPHICS, g::HAND_OVER, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(fw_block_length(r.grp, r.f.code, r.selector), r.f.block)
            << std::hex << int(r.grp) << ":" << int(r.f.code) << " selector " << int(r.selector);
    // Set-up function 7's other selectors carry a byte, a word or two words.
    for (uint8_t sel = 2; sel <= 9; sel++)
        EXPECT_EQ(fw_block_length(group::SETUP, 0x07, sel), fw::setup::SET_VALUE.block) << int(sel);
}

// The bytes of a trace line's bracketed list number `n` (0 before, 1 after, 2 the data).
std::vector<int> list_bytes(const std::string& line, int n) {
    // Each round steps past one opening bracket, so n = 1 lands inside the second list. A line
    // with too few lists gives an empty vector, the same as a list with nothing in it.
    size_t at = 0;
    for (int i = 0; i <= n; i++) {
        at = line.find('[', at);
        if (at == std::string::npos) return {};
        at++;
    }
    // The text between the brackets is split at white space and each piece is read as hexadecimal,
    // so "A2 A3" becomes 162 and 163.
    std::istringstream in(line.substr(at, line.find(']', at) - at));
    std::vector<int> v;
    std::string t;
    while (in >> t) v.push_back(std::stoi(t, nullptr, 16));
    return v;
}

// Trace order decides when several lines match. No match gives an empty string, in which
// list_bytes finds no list.
std::string first_line(Machine& m, const std::string& start) {
    for (const auto& l : m.trace().lines())
        if (l.rfind(start, 0) == 0) return l;
    return "";
}

TEST(FwTraceBlocks, ABitmapCopyShowsItsWholeBlockAndTheRowsItReads) {
    TestMachine m("QB20");
    auto r = m.run([](const Args&) {
        FarPtr bits = farmalloc(16);
        // Each byte carries its own offset in the low digit, so a dump that starts at the wrong
        // place can be told from its first value.
        for (uint16_t i = 0; i < 16; i++) pokeb(bits + i, uint8_t(0xA0 + i));
        fw_block b(fw::graphics::BITMAP_COPY);
        b.setw(2, 0), b.setw(4, 1), b.setw(6, 15), b.setw(8, 2);  // rows 1 and 2 of a 16-pixel bitmap
        // A row of 16 pixels takes 2 bytes, which is the word at offset 10; the far pointer to the
        // bitmap follows at 12.
        b.setw(10, 2), b.setp(12, bits);
        // Values whose two bytes differ show the byte order: 0x0123 must appear in the dump as 23
        // and then 01.
        b.setw(16, 0x0123), b.setw(18, 0x0045);
        b.set(26, 0x00), b.set(27, 0x03);
        return fw_graphics_call(b.ptr()) == 0 ? 0 : 1;
    });
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    std::string l = first_line(*m, "fw 81:0D");
    ASSERT_FALSE(l.empty());
    auto before = list_bytes(l, 0), after = list_bytes(l, 1), data = list_bytes(l, 2);
    // The last field set is at offset 27, so 28 bytes is the whole block; a dump cut at 16 would
    // lose the fields above.
    ASSERT_EQ(before.size(), 28u) << l;
    ASSERT_EQ(after.size(), 28u) << l;
    EXPECT_EQ(before[16], 0x23);
    EXPECT_EQ(before[17], 0x01);
    EXPECT_EQ(before[18], 0x45);
    EXPECT_EQ(before[27], 0x03);
    EXPECT_EQ(after[1], 0x00);  // status
    // Rows 1 and 2, two bytes each: from byte 2 of the bitmap to byte 5.
    EXPECT_EQ(data, (std::vector<int>{0xA2, 0xA3, 0xA4, 0xA5})) << l;
    EXPECT_NE(l.find(" data "), std::string::npos);
}

TEST(FwTraceBlocks, APatternAndAGlyphAreShownWithTheirAddresses) {
    TestMachine m("QB20");
    // Static so that the lambda, which captures nothing, can hand the address back to the test for
    // comparison with the trace.
    static FarPtr pat;
    auto r = m.run([](const Args&) {
        pat = farmalloc(8);
        // The pattern runs from 0x11 to 0x88, no two bytes alike, so a missing or swapped byte is
        // noticed.
        for (uint16_t i = 0; i < 8; i++) pokeb(pat + i, uint8_t(0x11 * (i + 1)));
        fw_block p(fw::graphics::SET_PATTERN);
        p.setp(2, pat);
        fw_graphics_call(p.ptr());
        fw_block c(fw::graphics::DRAW_CHAR);
        c.setw(2, 0), c.setw(4, 0), c.setw(6, 'A'), c.set(8, 0), c.set(9, 3);
        fw_graphics_call(c.ptr());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    std::string l = first_line(*m, "fw 81:09");
    char at[32];
    // The expected text includes the segment and offset, each padded to four hexadecimal digits,
    // and the opening bracket, so the address must stand directly before the data.
    snprintf(at, sizeof at, " data %04X:%04X [", pat.seg, pat.off);
    EXPECT_NE(l.find(at), std::string::npos) << l;
    EXPECT_EQ(list_bytes(l, 2), (std::vector<int>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88})) << l;
    // The glyph of 'A' in the built-in font, as the firmware's ROM holds it.
    std::string c = first_line(*m, "fw 81:19");
    auto glyph = list_bytes(c, 2);
    auto* fw = m->device<CardFirmware>();
    ASSERT_EQ(glyph.size(), fw->gfx_font.bytes_per_glyph) << c;
    // Glyphs lie one after another from character 0, so 'A', which is 65, starts 65 glyph lengths
    // into the table. With 8 bytes to a glyph that would be byte 520.
    FarPtr g = fw->gfx_font.bitmap + uint32_t('A') * fw->gfx_font.bytes_per_glyph;
    // The wanted bytes are read from the machine's memory at the linear address, so the test holds
    // no copy of the font.
    for (size_t i = 0; i < glyph.size(); i++) EXPECT_EQ(glyph[i], m->memory().read((g + uint32_t(i)).linear())) << i;
    EXPECT_EQ(list_bytes(c, 0).size(), 16u);  // a 10-byte block still shows the first 16 bytes
}

TEST(FwTraceBlocks, ABigBitmapShowsNoData) {
    TestMachine m("QB20");
    auto r = m.run([](const Args&) {
        FarPtr bits = farmalloc(16 * 20);
        fw_block b(fw::graphics::BITMAP_COPY);
        // Columns 0 to 127 and rows 0 to 19 make 20 rows of 16 bytes, 320 in all, against the 4
        // bytes of the small copy. The bitmap is left unfilled because its contents are not
        // compared.
        b.setw(2, 0), b.setw(4, 0), b.setw(6, 127), b.setw(8, 19);
        b.setw(10, 16), b.setp(12, bits), b.set(27, 3);
        return fw_graphics_call(b.ptr());
    });
    ASSERT_EQ(r.exit_code, 0);
    std::string l = first_line(*m, "fw 81:0D");
    // The marker " data " is the one the small copy must have, so its absence shows that the third
    // list was left out.
    EXPECT_EQ(l.find(" data "), std::string::npos) << l;
}

}  // namespace
