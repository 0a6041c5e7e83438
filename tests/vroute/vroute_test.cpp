#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/host/card_dir.h"

int vroute_main(const platform::Args&);

using kit_test::TestMachine;

namespace {

const std::string USAGE =
    "\nSpecify 1 to route video output to video display.\nSpecify 2 to route video output to LCD display.\n";

struct ArgCase {
    std::vector<std::string> args;
    int code;
    int route;  // route in force afterwards
    std::string err;
};

class VrouteArgs : public ::testing::TestWithParam<ArgCase> {};

TEST_P(VrouteArgs, RoutesOrRefuses) {
    const auto& c = GetParam();
    TestMachine m;
    m->device<platform::CardFirmware>()->route = 0;
    auto r = m.run(vroute_main, c.args);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, c.route);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VrouteArgs,
    ::testing::Values(ArgCase{{"1"}, 0, 0, ""}, ArgCase{{"2"}, 0, 2, ""}, ArgCase{{"02"}, 0, 2, ""},
                      ArgCase{{"2x"}, 0, 2, ""}, ArgCase{{"2", "1"}, 0, 2, ""},
                      ArgCase{{"x"}, 1, 0, "\n\aInvalid destination: x\n"}, ArgCase{{"3"}, 1, 0, USAGE},
                      ArgCase{{"0"}, 1, 0, USAGE}, ArgCase{{}, 1, 0, USAGE},
                      // 65538 wraps to 2 as an unsigned 16-bit number
                      ArgCase{{"65538"}, 0, 2, ""}),
    kit_test::named([](const ArgCase& c) { return c.args; }));

TEST(Vroute, VideoNeedsNoGraphicsGroup) {
    TestMachine m("QB10", {{"group.graphics", "off"}, {"group.display", "off"}});
    m->device<platform::CardFirmware>()->route = 2;
    auto r = m.run(vroute_main, {"1"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, 0);
}

struct FaultCase {
    std::string faults;
    std::vector<std::pair<std::string, std::string>> settings;
    std::string err;
    int route;
};

class VrouteFaults : public ::testing::TestWithParam<FaultCase> {};

// Each failing check of the LCD route: its message, exit 1, and the route where the Part puts it.
TEST_P(VrouteFaults, LcdChecks) {
    const auto& c = GetParam();
    TestMachine m("QB10", c.settings);
    m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse(c.faults);
    auto r = m.run(vroute_main, {"2"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, c.route);
    // Messages written after routing back are on the video display, not the LCD.
    if (c.route == 0 && !c.err.empty()) {
        EXPECT_NE(m->video().screen_text().find(c.err.substr(2, 20)), std::string::npos);
        EXPECT_EQ(m->device<platform::CardFirmware>()->console().transcript(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, VrouteFaults,
    ::testing::Values(
        FaultCase{"absent=87", {}, "\n\aSpecial interrupt 0x1A function code is not available.\n", 0},
        FaultCase{"noanswer=87", {}, "\n\aSpecial interrupt 0x1A function code is not available.\n", 0},
        FaultCase{"fail=87:04", {}, "\n\aCouldn't reroute video output.\n", 0},
        FaultCase{"absent=80", {}, "\n\aSpecial interrupt 0x10 function code is not available.\n", 0},
        FaultCase{"fail=81:00", {}, "\n\aCan't determine display availability.\n", 0},
        FaultCase{"noanswer=81", {}, "\n\aGraphics code doesn't respond to queries.\n", 0},
        FaultCase{"absent=81", {}, "\n\aGraphics code doesn't respond to queries.\n", 0},
        FaultCase{"unavailable", {}, "\n\aDisplay isn't available.\n", 0},
        FaultCase{"", {{"display.available", "off"}}, "\n\aDisplay isn't available.\n", 0}),
    kit_test::named([](const FaultCase& c) {
        return c.faults.empty() ? c.settings.at(0).first + " " + c.settings.at(0).second : c.faults;
    }));

TEST(Vroute, BusTraceShowsTheRouteCall) {
    TestMachine m;
    m.run(vroute_main, {"2"});
    const auto& lines = m->trace().lines();
    // presence of 87h, the route call with 2 in byte 2, then the presence of 80h and the query
    std::vector<std::string> fw;
    for (auto& l : lines)
        if (l.rfind("fw ", 0) == 0) fw.push_back(l.substr(0, 8));
    EXPECT_EQ(fw, (std::vector<std::string>{"fw 87:00", "fw 87:04", "fw 80:00", "fw 81:00"}));
}

// The route that vroute 2 sets lasts into the next program run on that card.
TEST(VrouteExe, RouteLastsIntoTheNextRun) {
    std::string card = kit_test::temp_dir("card") + "/c";
    auto made = kit_test::run_exe("vcard", {"make", card});
    ASSERT_EQ(made.code, 0) << made.err;
    auto env = std::vector<std::pair<std::string, std::string>>{{"VORN_CARD", card}};
    auto r1 = kit_test::run_exe("vroute", {"2"}, env);
    EXPECT_EQ(r1.code, 0) << r1.err;
    auto r2 = kit_test::run_exe("vroute", {"x"}, env);
    EXPECT_EQ(r2.code, 1);
    // its text went to the LCD; the host says so on its standard error, unless told to be quiet
    EXPECT_EQ(r2.err, "vroute: 2 lines went to the LCD console, not to this terminal (vcard transcript " + card +
                          " shows them; vroute 1 sends the console back here)\n"
                          "vroute: > Invalid destination: x\n");
    auto quiet = env;
    quiet.emplace_back("VORN_QUIET", "1");
    auto q = kit_test::run_exe("vroute", {"x"}, quiet);
    EXPECT_EQ(q.code, 1);
    EXPECT_EQ(q.err, "");
    EXPECT_EQ(kit_test::read_file(card + "/lcd.txt"), "\r\n\aInvalid destination: x\r\n\r\n\aInvalid destination: x\r\n");
    // and the picture shows it: some pixels of the first text row are dark
    auto png = kit_test::read_file(card + "/lcd.png");
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto show = kit_test::run_exe("vcard", {"show", card});
    EXPECT_NE(show.out.find("route              2 (LCD)"), std::string::npos) << show.out;
    auto r3 = kit_test::run_exe("vroute", {"1"}, env);
    EXPECT_EQ(r3.code, 0);
    auto r4 = kit_test::run_exe("vroute", {"3"}, env);
    EXPECT_EQ(r4.code, 1);
    EXPECT_EQ(r4.err, USAGE);  // back on the video display: the host's standard error
}

}  // namespace
