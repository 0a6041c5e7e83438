// The scenario file: what it says, and each fault named with its file and line.
#include <gtest/gtest.h>

#include "kit_test.h"
#include "scenario/scenario.h"

namespace {

using scenario::Condition;
using scenario::Step;

// Writes the text as s.yaml into a folder from kit_test::temp_dir and returns its path, since
// load_scenario takes a path and not text. The folder matters as well: relative names in a
// scenario are resolved against it, and the tests see it again as s.dir.
std::string scenario_file(const std::string& text) {
    std::string dir = kit_test::temp_dir("sc");
    kit_test::write_file(dir + "/s.yaml", text);
    return dir + "/s.yaml";
}

TEST(ScenarioFile, ReadsEveryPartOfAScenario) {
    auto path = scenario_file(R"(name: the whole form
card:
  model: QB20
  set: {adc.0: 1.2V, contrast: "100"}
drive:
  HELLO.TXT: "hi\n"
  SUB/PIC.PCX: {file: pic.pcx}
program: ./bin/mine
args: [/v, x]
lines: [com1, scu]
env: {VORN_FAULTS: unavailable}
time: "2027-03-04 05:06:07"
limit: 20s
steps:
  - keys: "ab{enter}"
  - pad: [2, 3]
  - pad: {row: 1, col: 4, hold: 300ms}
  - set: {adc.3: "ramp 0 65535 1s", temp: 0.58V}
  - line: {com1: "AT\r"}
  - wait: {console: Ready, screen: {text: "A>", row: 3, col: 0}, within: 2s}
  - wait: exit
  - expect: {exit: 0, notes: tone, file: {name: OUT.TXT, text: "x"}, settings: {route: "2"}}
  - expect: {sent: {scu: "OK"}, unit: {fsck: clean, file: A.TXT, text: "a"}}
  - lcd: {golden: g.png, region: [0, 8, 64, 8], tolerance: 3}
)");
    auto s = scenario::load_scenario(path);
    EXPECT_EQ(s.name, "the whole form");
    EXPECT_EQ(s.model, "QB20");
    EXPECT_EQ(s.settings, (scenario::Pairs{{"adc.0", "1.2V"}, {"contrast", "100"}}));
    // The drive section is split by the form of its entries: plain text goes to drive_text, with
    // the YAML escape already a real newline, and a {file: ...} entry goes to drive_copy with its
    // source path taken from the scenario's folder.
    EXPECT_EQ(s.drive_text, (scenario::Pairs{{"HELLO.TXT", "hi\n"}}));
    ASSERT_EQ(s.drive_copy.size(), 1u);
    EXPECT_EQ(s.drive_copy[0].second, s.dir + "/pic.pcx");
    // The folder is put in front of the program's path without tidying it, so the "/./" stays.
    EXPECT_EQ(s.program, s.dir + "/./bin/mine");
    EXPECT_EQ(s.args, (std::vector<std::string>{"/v", "x"}));
    EXPECT_EQ(s.lines, (std::vector<std::string>{"com1", "scu"}));
    EXPECT_EQ(s.time, "2027-03-04 05:06:07");
    EXPECT_EQ(s.limit_ns, 20'000'000'000u);
    ASSERT_EQ(s.steps.size(), 10u);
    EXPECT_EQ(s.steps[0].text, "ab{enter}");
    // Both pad forms become key-script text, so a pad step is checked through the same field as a
    // keys step. [2, 3] gives {pad:2,3}, and a hold of 300ms is appended as a plain count of
    // milliseconds, {pad:1,4:300}.
    EXPECT_EQ(s.steps[1].text, "{pad:2,3}");
    EXPECT_EQ(s.steps[2].text, "{pad:1,4:300}");
    EXPECT_EQ(s.steps[3].sets.size(), 2u);
    EXPECT_EQ(s.steps[4].line, "com1");
    EXPECT_EQ(s.steps[4].text, "AT\r");
    const Step& w = s.steps[5];
    EXPECT_EQ(w.kind, Step::WAIT);
    // "within" stands among the conditions in the file but is no condition itself: three entries
    // give two conditions and a limit of 2 s, held in nanoseconds.
    EXPECT_EQ(w.within_ns, 2'000'000'000u);
    ASSERT_EQ(w.conditions.size(), 2u);
    // Conditions keep the order of the file, console before screen, so the test can pick them by
    // index.
    EXPECT_EQ(w.conditions[1].kind, Condition::SCREEN);
    EXPECT_EQ(w.conditions[1].row, 3);
    EXPECT_EQ(w.conditions[1].col, 0);
    // The bare word form is one condition without a "within", and so gets the default limit.
    EXPECT_EQ(s.steps[6].conditions[0].kind, Condition::EXIT);
    EXPECT_EQ(s.steps[6].within_ns, scenario::DEFAULT_WITHIN_NS);
    auto& e = s.steps[7].conditions;
    // The count is asserted before the indexing below, because reading past the end of the vector
    // would be undefined.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].code, 0);
    EXPECT_EQ(e[2].name, "OUT.TXT");
    EXPECT_TRUE(e[2].has_text);
    EXPECT_EQ(e[3].kind, Condition::SETTING);
    // The "unit" entry is one condition that carries the fsck, file and text parts together; the
    // word "clean" is read as true.
    EXPECT_EQ(s.steps[8].conditions[1].fsck, true);
    const auto& p = s.steps[9].picture;
    EXPECT_EQ(p.path, s.dir + "/g.png");
    EXPECT_EQ(p.region.y, 8);
    EXPECT_EQ(p.tolerance, 3);
    EXPECT_EQ(s.steps[9].line_no, 24);
}

// One faulty file and what its error must say. "what" also supplies the test's name through
// kit_test::named, and "message" is matched as a fragment, so the wording around it is free to
// change.
struct BadFile {
    const char* what;
    const char* text;
    const char* message;  // a part of the error
};

class ScenarioFileFaults : public ::testing::TestWithParam<BadFile> {};

// The error must start with the path of the file, which rfind(path, 0) == 0 checks, and hold the
// fragment somewhere after it. The handler takes scenario::Error alone: an exception of an
// unrelated type from the loader fails the test too.
TEST_P(ScenarioFileFaults, NamesTheLineAndTheFault) {
    auto path = scenario_file(GetParam().text);
    try {
        scenario::load_scenario(path);
        FAIL() << "accepted";
    } catch (const scenario::Error& e) {
        std::string m = e.what();
        EXPECT_EQ(m.rfind(path, 0), 0u) << m;
        EXPECT_NE(m.find(GetParam().message), std::string::npos) << m;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioFileFaults,
    ::testing::Values(
        BadFile{"not yaml", "steps: [\n", "not YAML"},
        BadFile{"no program", "steps: []\n", "names its program"},
        BadFile{"no steps", "program: romlevel\n", "list of steps"},
        BadFile{"unknown key", "program: romlevel\nsteps: []\ncolour: red\n", "not colour"},
        BadFile{"unknown step", "program: romlevel\nsteps:\n  - jump: 3\n", ":3: no step jump"},
        BadFile{"bad key script", "program: romlevel\nsteps:\n  - keys: \"{nosuch}\"\n", ":3: keys:"},
        BadFile{"bad time", "program: romlevel\nsteps:\n  - wait: {time: soon}\n", "is not a time"},
        BadFile{"unknown condition", "program: romlevel\nsteps:\n  - expect: {colour: red}\n", "no condition colour"},
        BadFile{"within in expect", "program: romlevel\nsteps:\n  - expect: {exit: 0, within: 2s}\n", "within:"},
        BadFile{"bad region", "program: romlevel\nsteps:\n  - lcd: {golden: a.png, region: [0, 0, 0, 8]}\n",
                "width and height"},
        BadFile{"line not attached", "program: sioecho\nsteps:\n  - line: {scu: hi}\n", "not among the scenario's lines"},
        BadFile{"unknown line", "program: x\nlines: [com9]\nsteps: []\n", "not com9"},
        BadFile{"drive outside", "program: x\ndrive: {../x: a}\nsteps: []\n", "stays inside the drive"},
        BadFile{"folder and model", "program: x\ncard: {model: QB20, folder: c}\nsteps: []\n", "not both"},
        BadFile{"env the runner sets", "program: x\nenv: {VORN_CARD: /tmp/c}\nsteps: []\n", "not VORN_CARD"},
        BadFile{"real pace", "program: x\nenv: {VORN_PACE: real}\nsteps: []\n", "depends on the wall clock (VORN_PACE=real)"},
        BadFile{"host tty", "program: x\nenv: {VORN_COM1: \"tty:/dev/ttyS0\"}\nsteps: []\n",
                "depends on the wall clock (VORN_COM1=tty:/dev/ttyS0): scenarios run on virtual time only"},
        BadFile{"clock of the host", "program: x\ntime: now\nsteps: []\n", "not the host's"},
        BadFile{"pad held for no time", "program: x\nsteps:\n  - pad: [1, 2, soon]\n", ":3: time: 'soon' is not a time"}),
    kit_test::named([](const BadFile& b) { return b.what; }));

// A duration is a number directly followed by its unit, and the result is in nanoseconds: "1.5s"
// is 1.5 x 1,000,000,000. The refused ones lack a unit or a number, carry a sign, put a space
// before the unit or use an exponent.
TEST(ScenarioFile, DurationsInTheirUnits) {
    EXPECT_EQ(scenario::parse_duration("2s"), 2'000'000'000u);
    EXPECT_EQ(scenario::parse_duration("1.5s"), 1'500'000'000u);
    EXPECT_EQ(scenario::parse_duration("250ms"), 250'000'000u);
    EXPECT_EQ(scenario::parse_duration("100us"), 100'000u);
    EXPECT_EQ(scenario::parse_duration("2min"), 120'000'000'000u);
    for (const char* bad : {"", "2", "s", "-1s", "2 h", "1e9s"})
        EXPECT_THROW(scenario::parse_duration(bad), std::invalid_argument) << bad;
}

}  // namespace
