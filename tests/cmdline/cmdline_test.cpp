// The command-line module: where each ending writes, with which exit code,
// the switch-style programs' banner, usage head, build stamp and switches.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cmdline/cmdline.h"
#include "kit_test.h"

using kit_test::TestMachine;
using platform::Args;

namespace {

// Runs each command-line ending as a small program on a test machine and compares its exit code,
// output and error text, then checks how one argument splits into a switch letter and a value.
// Both halves are table-driven: a row holds an input and the wanted result, and one parameterized
// body checks it. The switch-style rows share one program description, whose last field, 6, is the
// exit code they expect.
const cmdline::switch_program DEMO{"DEMO", "2.3", "Demo title.", "Program built today.", 6};

// Both streams are compared in full, so an empty string in out or err asserts that nothing was
// written there.
struct EndingCase {
    std::string name;
    platform::ProgramMain program;  // ends by the call under test
    int code;
    std::string out, err;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class Ending : public ::testing::TestWithParam<EndingCase> {};

TEST_P(Ending, WritesAndExits) {
    const auto& c = GetParam();
    TestMachine m("PC");
    auto r = m.run(c.program);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
}

// No lambda has a return statement after its last call, so the rows rely on that call ending the
// program itself.
INSTANTIATE_TEST_SUITE_P(
    Endings, Ending,
    ::testing::Values(
        EndingCase{"FailToError", [](const Args&) -> int { cmdline::fail(3, "bad\n"); }, 3, "", "bad\n"},
        EndingCase{"FailToOutput", [](const Args&) -> int { cmdline::fail(2, "bad\n", cmdline::to::OUT); }, 2,
                   "bad\n", ""},
        EndingCase{"UsageToOutput", [](const Args&) -> int { cmdline::usage(2, "use it\n"); }, 2, "use it\n", ""},
        EndingCase{"UsageToError", [](const Args&) -> int { cmdline::usage(1, "use it\n", cmdline::to::ERR); }, 1,
                   "", "use it\n"},
        EndingCase{"UsageHeadThenText",
                   [](const Args&) -> int {
                       // The head is written and control comes back, so the text passed to usage
                       // follows it directly and usage then ends the program with code 6.
                       cmdline::usage_head(DEMO, " file[ /x]");
                       cmdline::usage(DEMO.usage_code, "\nWhere: ...\n");
                   },
                   6, "\nDEMO program usage:\nDEMO file[ /x]\nWhere: ...\n", ""},
        EndingCase{"BannerThenBuildStamp",
                   [](const Args&) -> int {
                       cmdline::banner(DEMO);
                       // The banner call returns, while the build stamp call ends the program: its
                       // line comes last and the exit code is 6.
                       cmdline::show_build_stamp(DEMO);
                   },
                   6, "\nDEMO version 2.3\nDemo title.\n\nProgram built today.\n", ""},
        EndingCase{"InvalidSwitch", [](const Args&) -> int { cmdline::invalid_switch(DEMO, "/z9"); }, 6, "",
                   "\n\aInvalid switch: /z9\n"},
        EndingCase{"SecondName", [](const Args&) -> int { cmdline::second_name(DEMO); }, 6, "",
                   "\n\aOnly one file name may be specified.\n"}),
    [](const ::testing::TestParamInfo<EndingCase>& i) { return i.param.name; });

struct SwitchCase {
    std::string name;
    std::string arg;
    bool is_switch;
    char letter;
    std::string value;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class Switch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(Switch, Splits) {
    const auto& c = GetParam();
    cmdline::switch_arg s;
    // An assertion that stops the test, because the letter and value mean nothing once the
    // argument has been classed wrongly.
    ASSERT_EQ(cmdline::parse_switch(c.arg, s), c.is_switch);
    if (!c.is_switch) return;
    EXPECT_EQ(s.letter, c.letter);
    EXPECT_EQ(s.value, c.value);
}

// "-B9600" gives 'b' and "9600": slash and dash both introduce a switch, the letter is folded to
// lower case and the rest is the value. A lone "/" is still a switch, with letter 0, while a dash
// inside a word does not make one.
INSTANTIATE_TEST_SUITE_P(Arguments, Switch,
                         ::testing::Values(SwitchCase{"SlashWithValue", "/c3", true, 'c', "3"},
                                           SwitchCase{"DashUpperCase", "-B9600", true, 'b', "9600"},
                                           SwitchCase{"LetterAlone", "/a", true, 'a', ""},
                                           SwitchCase{"BuildStamp", "/.", true, '.', ""},
                                           SwitchCase{"SlashAlone", "/", true, 0, ""},
                                           SwitchCase{"Name", "file.txt", false, 0, ""},
                                           SwitchCase{"DashInside", "a-b", false, 0, ""},
                                           SwitchCase{"Empty", "", false, 0, ""}),
                         [](const ::testing::TestParamInfo<SwitchCase>& i) { return i.param.name; });

}  // namespace
