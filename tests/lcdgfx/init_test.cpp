// Start-up and shut-down: the order of firmware calls, the revision check,
// a card left as it was when the start fails, the colours of an inverted
// display, the keyboard helpers.
#include <gtest/gtest.h>

#include "lcdgfx/ttywin.h"
#include "lcdgfx_support.h"
#include "platform/card/card_firmware.h"

using kit_test::TestMachine;
using lcdgfx_test::firmware;
using lcdgfx_test::lcd;
using lcdgfx_test::FwRecorder;
using lcdgfx_test::run;

namespace {

// Takes a snapshot whose values and blobs can be compared with those of a later one.
platform::State card_state(TestMachine& m) {
    platform::State s;
    m->save(s);
    return s;
}

TEST(GfxInit, AsksTheFirmwareInItsOrder) {
    TestMachine m;
    // The recorder is attached before the run, so the list starts with the very first call GfxInit
    // makes.
    FwRecorder rec(m);
    auto r = run(m, [] { GfxInit(); });
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(rec.codes(), (std::vector<std::string>{"81:00", "87:03", "87:01", "81:00", "87:04", "81:01", "81:21",
                                                     "81:16", "81:17", "81:12", "81:12", "81:22", "81:15", "81:21",
                                                     "81:05", "81:04"}));
    auto& c = rec.calls;
    // The indexes follow the list above, so a call added or moved there shifts them. Byte 0 of a
    // block is the function and the arguments read here start at byte 2; the two 81:00 calls
    // differ in that byte, 0x55 and then 0.
    EXPECT_EQ(c[0].in[2], 0x55);
    EXPECT_EQ(c[3].in[2], 0x00);
    EXPECT_EQ(c[4].in[2], 2);                            // route to the LCD
    EXPECT_EQ(c[9].in[2], 0); EXPECT_EQ(c[10].in[2], 1);  // fonts 0 and 1
    EXPECT_EQ(c[11].in[2 + 26], 0x00);                   // the library owns the screen
    EXPECT_EQ(std::vector<int>({c[12].word(2), c[12].word(4), c[12].word(6), c[12].word(8)}),
              std::vector<int>({0, 0, 127, 63}));
    EXPECT_EQ(c[14].in[2], 0x00);  // cursor off

    EXPECT_EQ(ScreenRect, (TRect{0, 0, 127, 63}));
    EXPECT_EQ(Font0.CellW, 6); EXPECT_EQ(Font0.CellH, 8); EXPECT_EQ(Font1.CellW, 8); EXPECT_EQ(Font1.CellH, 16);
    EXPECT_EQ(Font1.Bits, (platform::FarPtr{0xF000, 0xC800}));
    EXPECT_EQ(GfxFont, Font0);
    EXPECT_EQ(CharW(), 6); EXPECT_EQ(CharH(), 8);
    EXPECT_EQ(FgLine, 0xFF); EXPECT_EQ(FgMode, 0x00);
    EXPECT_EQ(FgPattern, PatternPtr(0)); EXPECT_EQ(BgPattern, PatternPtr(1));
    // The route found before the switch to 2 is kept here, for GfxDone to give back.
    EXPECT_EQ(SavedRoute, 0);
    auto* fw = &lcdgfx_test::firmware(m);
    EXPECT_EQ(fw->route, 2);
    EXPECT_EQ(fw->tty_owner, 0x00);
    EXPECT_FALSE(fw->console().cursor_shown);
    EXPECT_EQ(fw->console().w, 128); EXPECT_EQ(fw->console().h, 64);
}

struct StartCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;
    int exit_code;
    const char* out;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class GfxInitStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(GfxInitStart, FailsBeforeTheCardIsChanged) {
    const auto& c = GetParam();
    TestMachine m("QB10", c.settings);
    // Route 1 is not the route GfxInit sets, so a start that switched it before failing would show
    // in the comparison. The snapshot is taken after these settings for the same reason.
    firmware(m).route = 1;
    firmware(m).console_sel[0] = 1, firmware(m).console_sel[1] = 0;
    auto before = card_state(m);
    auto r = run(m, [] { GfxInit(); });
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    // A refused start must leave every saved value and blob equal; a successful one changes the
    // card, so only its new route is checked.
    if (c.exit_code != 0) {
        auto after = card_state(m);
        EXPECT_TRUE(before.values() == after.values());
        EXPECT_TRUE(before.blobs() == after.blobs());
    } else {
        EXPECT_EQ(firmware(m).route, 2);
    }
}

// Revision 5 is the lowest accepted here. 65535 is accepted as well, which holds only if the
// revision is compared unsigned: as a signed 16-bit number it would be -1 and be refused like 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, GfxInitStart,
    ::testing::Values(StartCase{"Revision5", {{"gfx.revision", "5"}}, 0, ""},
                      StartCase{"Revision4", {{"gfx.revision", "4"}}, 2, "\n\aBIOS Needs to be upgraded to run this code\n"},
                      StartCase{"Revision0", {{"gfx.revision", "0"}}, 2, "\n\aBIOS Needs to be upgraded to run this code\n"},
                      StartCase{"RevisionFFFF", {{"gfx.revision", "65535"}}, 0, ""},
                      StartCase{"NoGraphicsGroup", {{"group.graphics", "off"}}, 2,
                                "\n\aVorn graphics not supported on this computer!\n"}),
    kit_test::named([](const StartCase& c) { return c.name; }));

TEST(GfxInit, AbsentGraphicsOnAPcIsRefusedToo) {
    TestMachine m("PC");
    auto r = run(m, [] { GfxInit(); });
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "\n\aVorn graphics not supported on this computer!\n");
}

// Without GfxInit the library has a normal display's colours from the load
// on, also after a run that left an inverted display's: a framed window is
// drawn with visible lines on a clear background, not the bytes at 0000:0000.
TEST(GfxLoad, GivesTheColoursOfANormalDisplay) {
    TestMachine m;
    lcd(m).inverted = true;
    ASSERT_EQ(run(m, [] { GfxInit(); }).exit_code, 0);
    // Confirms that the first run did leave inverted colours behind; otherwise the checks after
    // GfxLoad would prove nothing.
    ASSERT_EQ(FgLine, 0x00);
    TestMachine fresh;
    FwRecorder rec(fresh);
    auto r = run(fresh, [] {
        // GfxInit is left out on purpose, so the screen rectangle and text state are fetched by
        // hand before the window is made.
        GfxLoad();
        GetScreenRect(ScreenRect);
        GetTtyState(TtyState);
        EXPECT_EQ(FgLine, 0xFF); EXPECT_EQ(FgMode, 0x00);
        EXPECT_EQ(FgPattern, PatternPtr(0)); EXPECT_EQ(BgPattern, PatternPtr(1));
        platform::FarPtr w = NewTtyWin({10, 10, 60, 40}, 1, 1);
        (void)w;
    });
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    auto fills = rec.of(0x81, 0x20);
    ASSERT_FALSE(fills.empty());
    // The far pointer at byte 10 of a fill block is its pattern; in a line block, byte 10 is the
    // line style, expected to be FgLine's 0xFF.
    for (auto& f : fills) EXPECT_FALSE(f.far(10).null()) << "a fill from 0000:0000";
    auto lines = rec.of(0x81, 0x0C);
    ASSERT_FALSE(lines.empty());
    for (auto& l : lines) EXPECT_EQ(l.in[10], 0xFF);
    // (10, 10) is the window's corner and (35, 25) its centre, (10 + 60) / 2 and (10 + 40) / 2.
    EXPECT_NE(lcd(fresh).at(10, 10), 0);   // the frame
    EXPECT_EQ(lcd(fresh).at(35, 25), 0);   // the clear inside
}

TEST(GfxInit, AnInvertedDisplaySwapsTheColours) {
    TestMachine m;
    lcd(m).inverted = true;
    FwRecorder rec(m);
    auto r = run(m, [] {
        GfxInit();
        FillRect(ScreenRect, BgPattern, MODE_NORMAL, PLANES_BOTH);
        DrawBox(TRect{2, 2, 10, 10});
    });
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(FgLine, 0x00); EXPECT_EQ(FgMode, 0x01);
    EXPECT_EQ(FgPattern, PatternPtr(1)); EXPECT_EQ(BgPattern, PatternPtr(0));
    auto lines = rec.of(0x81, 0x0C);
    // DrawBox makes one line call for each side, hence four.
    ASSERT_EQ(lines.size(), 4u);
    for (auto& l : lines) {
        EXPECT_EQ(l.in[10], 0x00);
        EXPECT_EQ(l.in[13], 0x01);
        EXPECT_EQ(l.in[14], 0x03);
    }
    // the background is the solid pattern; the box is drawn clear on it
    EXPECT_EQ(lcd(m).at(0, 0), 3);
    // (2, 2) is a corner of the box and (10, 6) lies on its right side; (6, 6) is inside, where
    // the fill must remain.
    EXPECT_EQ(lcd(m).at(2, 2), 0); EXPECT_EQ(lcd(m).at(10, 6), 0);
    EXPECT_EQ(lcd(m).at(6, 6), 3);
}

TEST(GfxDone, GivesBackTheRouteAndSelectionFound) {
    TestMachine m;
    firmware(m).console_sel[0] = 0, firmware(m).console_sel[1] = 0xFF;
    FwRecorder rec(m);
    auto r = run(m, [] {
        GfxInit();
        SelectLcdConsole();
        GfxDone();
    });
    ASSERT_EQ(r.exit_code, 0);
    auto sel = rec.of(0x87, 0x02);
    // GfxInit makes no 87:02 call, so the two are those of SelectLcdConsole and GfxDone.
    ASSERT_EQ(sel.size(), 2u);
    EXPECT_EQ(sel[0].in[2], 2); EXPECT_EQ(sel[0].in[3], 0xFF);  // SelectLcdConsole
    EXPECT_EQ(sel[1].in[2], 0); EXPECT_EQ(sel[1].in[3], 0xFF);  // back as found
    EXPECT_EQ(firmware(m).route, 0);
    // the console was on the video display: its text state stays the library's
    EXPECT_EQ(rec.of(0x81, 0x22).size(), 1u);
    EXPECT_EQ(firmware(m).tty_owner, 0x00);
}

TEST(GfxDone, HandsTheLcdConsoleBackAsItWas) {
    TestMachine m;
    auto* fw = &lcdgfx_test::firmware(m);
    // With the route already 2 before GfxInit, GfxDone also has to give back the text state,
    // unlike in the test above.
    fw->route = 2;
    fw->console().set_window(12, 8, 96, 40);
    fw->console().col = 3, fw->console().row = 2;
    FwRecorder rec(m);
    auto r = run(m, [] {
        GfxInit();
        // Font 1 is 16 rows high and the window differs from the one set above, so the cell height
        // of 8 and x of 12 checked below can only come from a restore.
        SelectTtyFont(1);
        SetTtyWindow({20, 20, 100, 60});
        GfxDone();
    });
    ASSERT_EQ(r.exit_code, 0);
    auto last = rec.codes();
    ASSERT_GE(last.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(last.end() - 4, last.end()),
              (std::vector<std::string>{"87:04", "87:02", "81:22", "81:05"}));
    // The last call, 81:05, carries 0xFF where GfxInit sent 0x00, and the cursor is shown again.
    // The call before it hands the text state back with 0xFF in the owner byte.
    EXPECT_EQ(rec.calls.back().in[2], 0xFF);
    EXPECT_EQ(rec.calls[rec.calls.size() - 2].in[2 + 26], 0xFF);
    EXPECT_EQ(fw->route, 2);
    EXPECT_EQ(fw->tty_owner, 0xFF);
    EXPECT_EQ(fw->console().x, 12); EXPECT_EQ(fw->console().w, 96);
    EXPECT_EQ(fw->console().col, 3); EXPECT_EQ(fw->console().row, 2);
    EXPECT_EQ(fw->console().font.cell_h, 8);
    EXPECT_TRUE(fw->console().cursor_shown);
}

TEST(Keyboard, WaitKeyHoldsOutputBackAndLeavesTheKey) {
    TestMachine m;
    FwRecorder rec(m);
    uint16_t key = 0;
    bool pressed = false;
    auto r = run(
        m,
        [&] {
            GfxInit();
            // Drops the calls of GfxInit, whose own 87:04 would otherwise head the list of routes.
            rec.clear();
            WaitKey();
            // WaitKey returns with x still in the buffer, so KeyPressed sees it and ReadKey then
            // takes it.
            pressed = KeyPressed();
            key = ReadKey();
            WaitReadKey();
        },
        "{wait:100}x{wait:100}y");
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_TRUE(pressed);
    EXPECT_EQ(key & 0xFF, 'x');
    std::vector<int> routes;
    for (auto& c : rec.of(0x87, 0x04)) routes.push_back(c.in[2]);
    // Each wait switches to route 3 and back to 2. KeyPressed and ReadKey add no switch, so the
    // four entries belong to WaitKey and WaitReadKey.
    EXPECT_EQ(routes, (std::vector<int>{3, 2, 3, 2}));
    EXPECT_FALSE(m->keyboard().available());  // y was read by WaitReadKey
}

}  // namespace
