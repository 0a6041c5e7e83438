// conselect: the three keys, ordinary keys ignored, what is left in force, and
// the refusal when the console stays on the video display.
#include <gtest/gtest.h>

#include <set>

#include "gfxprogs_support.h"

int conselect_main(const platform::Args&);

using kit_test::TestMachine;
using lcdgfx_test::firmware;

namespace {

TEST(Conselect, SerialThenLcdThenDoneLeavesTheLcdAndKeyboard) {
    TestMachine m("QB20");
    lcdgfx_test::FwRecorder rec(m);
    auto r = gfxprogs_test::run_for(m, conselect_main, "{alt-f3}{alt-f1}{alt-f5}", 5);
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(gfxprogs_test::last_line(m), " Console = LCD + KB");
    EXPECT_EQ(firmware(m).console().transcript(), "\r Select console I/O\r Console = Serial  \r Console = LCD + KB");
    EXPECT_EQ(firmware(m).route, 2);
    EXPECT_EQ(firmware(m).console_sel[0], 0);
    EXPECT_EQ(firmware(m).console_sel[1], 0);
    EXPECT_TRUE(rec.of(0x81, 0x0F).empty());
    // the text window is the whole screen again, the cursor shown
    auto& con = firmware(m).console();
    EXPECT_EQ(std::vector<int>({con.x, con.y, con.w, con.h}), std::vector<int>({0, 0, 320, 240}));
    lcdgfx_test::expect_golden(lcdgfx_test::lcd(m), "conselect");
}

// The picture under the first key cap reads "LCD+KB": each of its six letters
// (3 x 5 dots of 2 pixels, a cell of 8 pixels, from x 29 at row 42 of the
// picture at the foot of the screen) is drawn, K and B too.
TEST(Conselect, ThePictureSpellsEveryLetter) {
    TestMachine m("QB20");
    auto r = gfxprogs_test::run_for(m, conselect_main, "{alt-f5}", 5);
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    auto& lcd = lcdgfx_test::lcd(m);
    for (int i = 0; i < 6; i++) {
        std::set<int> seen;
        for (int y = 180 + 42; y < 180 + 52; y++)
            for (int x = 29 + 8 * i; x < 29 + 8 * i + 6; x++) seen.insert(lcd.at(x, y));
        EXPECT_EQ(seen.size(), 2u) << "letter " << i + 1 << " of LCD+KB";
    }
}

TEST(Conselect, OrdinaryKeysDoNothingAndSerialIsHandedTheConsole) {
    TestMachine m("QB20");
    lcdgfx_test::FwRecorder rec(m);
    // plain keys, a plain function key, Alt with a letter: none of them chooses anything
    auto r = gfxprogs_test::run_for(m, conselect_main, "{alt-f3}ab{enter}{f1}{alt-a}{ctrl-f1}{alt-f5}", 5);
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(firmware(m).console().transcript().find("LCD + KB"), std::string::npos);
    EXPECT_EQ(firmware(m).route, 1);
    EXPECT_EQ(firmware(m).console_sel[0], 1);
    EXPECT_EQ(firmware(m).console_sel[1], 0);
    // the hand-over comes after the window is the whole screen, before the route moves
    auto codes = rec.codes();
    auto over = std::find(codes.begin(), codes.end(), "81:0F");
    ASSERT_NE(over, codes.end());
    EXPECT_EQ(*(over - 1), "81:21");
    EXPECT_EQ(*(over + 1), "87:04");
}

TEST(Conselect, AloneAltF5KeepsTheLcd) {
    TestMachine m("QB20");
    auto r = gfxprogs_test::run_for(m, conselect_main, "{alt-f5}", 5);
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(gfxprogs_test::last_line(m), " Select console I/O");
    EXPECT_EQ(firmware(m).console_sel[0], 0);
}

TEST(Conselect, TheVideoRouteAbortsWithNothingSelected) {
    TestMachine m("QB20");
    firmware(m).faults() = platform::FwFaults::parse("fail=87:04");  // the route stays on the video display
    auto r = gfxprogs_test::run_for(m, conselect_main, "", 5);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "Using Video out... aborting SelectIO\n");
    EXPECT_EQ(firmware(m).route, 0);
    EXPECT_EQ(firmware(m).console_sel[0], 0);
    EXPECT_EQ(firmware(m).console_sel[1], 0xFF);
}

}  // namespace

namespace {

// As a user runs it: the choice is kept with the card for the programs after it.
TEST(ConselectExe, TheChoiceStaysWithTheCard) {
    std::string card = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", card, "--model", "QB20"}).code, 0);
    auto env = [&](const std::string& keys) {
        return std::vector<std::pair<std::string, std::string>>{{"VORN_CARD", card}, {"VORN_KEYS", keys}};
    };
    EXPECT_EQ(kit_test::run_exe("conselect", {}, env("{alt-f3}{alt-f5}")).code, 0);
    std::string shown = kit_test::run_exe("vcard", {"show", card}).out;
    EXPECT_NE(shown.find("route              1 (serial console)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("console            1, 0"), std::string::npos) << shown;
    // from the serial console back to the LCD and keyboard
    EXPECT_EQ(kit_test::run_exe("conselect", {}, env("{alt-f1}{alt-f5}")).code, 0);
    shown = kit_test::run_exe("vcard", {"show", card}).out;
    EXPECT_NE(shown.find("route              2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("console            0, 0"), std::string::npos) << shown;
}

}  // namespace
