// The host's escape on a terminal: programs on a pty of their own, typed at as a user types.
#include <gtest/gtest.h>

#include <string>

#include "kit_test.h"
#include "on_terminal.h"

namespace {

// sioecho only ends at a reset, and disables the keyboard: the escape still ends the run.
TEST(HostEscape, CtrlBracketQEndsEvenSioecho) {
    std::string card = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", card, "--model", "QB20"}).code, 0);
    kit_test::OnTerminal t("sioecho", {}, {{"VORN_CARD", card}});
    ASSERT_TRUE(t.shows("The system must be reset to quit.")) << t.screen();
    t.type("\x1d");
    t.type("q");
    EXPECT_EQ(t.exit_code(), 143);
    EXPECT_NE(t.err().find("sioecho: stopped from the host"), std::string::npos) << t.err();
}

// Ctrl-] twice is one Ctrl-] for the program (its code 1Dh); any other key after one is the program's.
TEST(HostEscape, CtrlBracketTwiceTypesItOnce) {
    kit_test::OnTerminal t("scanview", {}, {});
    ASSERT_TRUE(t.shows("Press a key 5 times.")) << t.screen();
    t.type("\x1d\x1d");
    EXPECT_TRUE(t.shows("Cnt ]")) << t.screen();
    t.type("\x1d" "a");
    EXPECT_TRUE(t.shows("Scancode = 1E61")) << t.screen();
    t.type("\x1dq");
    EXPECT_EQ(t.exit_code(), 143);
}

}  // namespace
