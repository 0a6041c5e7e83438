// A run that ends while the graphics library holds the console back for a key (route 3), and
// console text that reaches no one: no later program's output is lost without a word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_test.h"
#include "on_terminal.h"
#include "platform/card/card_firmware.h"
#include "platform/host/card_dir.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

std::string make_card(const std::string& model) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    auto r = kit_test::run_exe("vcard", {"make", dir, "--model", model});
    EXPECT_EQ(r.code, 0) << r.err;
    return dir;
}

std::string route_shown(const std::string& card) {
    std::string show = kit_test::run_exe("vcard", {"show", card}).out;
    auto at = show.find("route");
    return at == std::string::npos ? show : show.substr(at, show.find('\n', at) - at);
}

// What the next programs say after the stopped one: romlevel's line is read from the note,
// romburn's question does not go unseen.
void expect_next_runs_heard(const std::string& card) {
    EXPECT_NE(route_shown(card).find("2 (LCD)"), std::string::npos) << route_shown(card);
    Env env{{"VORN_CARD", card}};
    auto level = kit_test::run_exe("romlevel", {}, env);
    EXPECT_EQ(level.code, 0);
    EXPECT_NE(level.err.find("romlevel: 2 lines went to the LCD console"), std::string::npos) << level.err;
    EXPECT_NE(level.err.find("romlevel: > VORNQB20 BIOS Revision 1.2a\n"), std::string::npos) << level.err;
    auto burn = kit_test::run_exe("romburn", {"F000", "0000", "NOFILE.BIN"}, env);
    EXPECT_NE(burn.err.find("romburn: > "), std::string::npos) << "what went wrong is told: " << burn.err;
}

struct Stop {
    std::string name;
    Env env;
    std::string input;
    int code;
};

class HeldRoute : public ::testing::TestWithParam<Stop> {};

// The programs stop while they wait for a key with the route at 3.
TEST_P(HeldRoute, AStoppedWaitLeavesTheRouteAtTheLcd) {
    for (std::string program : {"lcdhello", "winplay"}) {
        std::string card = make_card("QB20");
        Env env = GetParam().env;
        env.push_back({"VORN_CARD", card});
        auto r = kit_test::run_exe(program, {}, env, GetParam().input);
        EXPECT_EQ(r.code, GetParam().code) << program << r.err;
        SCOPED_TRACE(program);
        expect_next_runs_heard(card);
    }
}
INSTANTIATE_TEST_SUITE_P(
    Stops, HeldRoute,
    ::testing::Values(Stop{"NoMoreKeys", {}, "", 123},
                      Stop{"Budget", {{"VORN_KEYS", "{wait:60000}x"}, {"VORN_BUDGET", "3"}}, "", 124}),
    kit_test::named([](const Stop& s) { return s.name; }));

TEST(HeldRouteOnTerminal, TheHostEscapeLeavesTheRouteAtTheLcd) {
    std::string card = make_card("QB20");
    kit_test::OnTerminal t("lcdhello", {}, {{"VORN_CARD", card}});
    t.watch(1500);
    t.type("\x1dq");
    ASSERT_EQ(t.exit_code(), 143) << t.err();
    expect_next_runs_heard(card);
}

// A card left with its route at 3 (by an older release, say): text that reaches no one is told
// of, with its last lines.
TEST(HeldRouteNote, TextThatReachesNoOneIsToldOf) {
    std::string card = make_card("QB20");
    {
        platform::CardDir dir(card);
        auto m = dir.load();
        m->device<platform::CardFirmware>()->route = 3;
        dir.save(*m);
    }
    auto r = kit_test::run_exe("romlevel", {}, {{"VORN_CARD", card}});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "romlevel: 2 lines of console text reached no one: the console route was 3, held while a "
                     "program waits for a key (vroute 1 sends the console back here)\n"
                     "romlevel: > VORNQB20 BIOS Revision 1.2a\n");
    auto quiet = kit_test::run_exe("romlevel", {}, {{"VORN_CARD", card}, {"VORN_QUIET", "1"}});
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
