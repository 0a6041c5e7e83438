// vcard test as a CI system runs it: a line per scenario and the summary, the
// failure's folder, golden pictures and --update, JUnit XML and TAP, shards.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "kit_test.h"
#include "scenario/suite.h"

namespace {

using kit_test::read_file;
using kit_test::run_exe;
using kit_test::write_file;

// The folder beneath --failures that a scenario file's failure leaves.
std::string folder_of(const std::string& failures, const std::string& path) {
    // Drops the leading slash and the extension, then flattens the rest: /tmp/x/wrong.yaml becomes
    // tmp_x_wrong. The path must be absolute and have an extension, since the first character is
    // cut off unseen.
    std::string p = path.substr(1, path.rfind('.') - 1);
    std::replace(p.begin(), p.end(), '/', '_');
    return failures + "/" + p;
}

// True for a folder as well as for a file. stat follows links, so a link whose target is gone
// counts as absent.
bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// getline drops the newline, and a final newline adds no empty entry, so back() is the last
// printed line; the tests read the summary there.
std::vector<std::string> lines_of(const std::string& t) {
    std::vector<std::string> out;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Uses both forms of a screen condition: text anywhere, and text pinned to a place. The row is 1
// because the program leaves the top row blank, as the failure text in the first test shows.
const char* const PASSES = R"(program: romlevel
steps:
  - wait: {screen: "BIOS Revision 1.2a"}
  - wait: exit
  - expect: {exit: 0, screen: {text: VORNQB10, row: 1, col: 0}}
)";

const char* const WRONG_TEXT = R"(program: romlevel
steps:
  - wait: exit
  - expect: {screen: "BIOS Revision 9.9z"}
)";

// sioecho never ends by itself: a wait for what it never shows runs out.
const char* const TIMES_OUT = R"(card: {model: QB20}
program: sioecho
steps:
  - wait: {screen: "never shown", within: 500ms}
)";

// The short lcd form gives just the golden's name, which is looked up beside the scenario file;
// the tests find it as dir + "/g.png".
const char* const PICTURE = R"(program: gfxdemo
steps:
  - wait: exit
  - lcd: g.png
)";

// "lines" is standard output split up, for tests that check whole lines; "out" stays whole for
// searches and for failure messages.
struct Outcome {
    int code;
    std::string out, err;
    std::vector<std::string> lines;
};

// GoogleTest builds a new fixture object for each test, so the folder is asked for anew each time.
// "failures" is made from "dir" and has to be declared after it.
struct Suite : ::testing::Test {
    std::string dir = kit_test::temp_dir("suite"), failures = dir + "/failures";
    // Runs the real vcard as a process of its own, so exit code and output are those a CI job
    // would get. Callers pass just paths and options: "test" goes in front and --failures at the
    // end, which keeps the failure folders beneath the test's own folder.
    Outcome test(std::vector<std::string> args) {
        args.insert(args.begin(), "test");
        args.push_back("--failures");
        args.push_back(failures);
        auto r = run_exe("vcard", args);
        return {r.code, r.out, r.err, lines_of(r.out)};
    }
    // Returns the full path because it serves twice: as an argument to test() and as part of the
    // output line expected for that scenario.
    std::string file(const std::string& name, const std::string& text) {
        write_file(dir + "/" + name, text);
        return dir + "/" + name;
    }
};

// With two jobs the three scenarios may finish in any order, so their lines are compared as a set
// and just the summary is tied to its place at the end.
TEST_F(Suite, ALinePerScenarioThenTheSummaryAndExitCodeOneOnAFailure) {
    auto pass = file("a_passes.yaml", PASSES), wrong = file("b_wrong.yaml", WRONG_TEXT),
         late = file("c_late.yaml", TIMES_OUT);
    Outcome r = test({dir, "-j", "2"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    ASSERT_EQ(r.lines.size(), 4u) << r.out;
    EXPECT_EQ(r.lines.back(), "1 passed, 2 failed");
    // Leaves out the last line, the summary. The assertion above on four lines makes sure that
    // end() - 1 exists.
    std::set<std::string> got(r.lines.begin(), r.lines.end() - 1);
    EXPECT_TRUE(got.count("ok   " + pass)) << r.out;
    // This line is compared whole. The screen's newlines appear in it as a backslash and an n, so
    // that a failure stays on one line, and the folder it names must be the one folder_of works
    // out.
    EXPECT_TRUE(got.count("FAIL " + wrong + ": step 2 (expect, line 4): expected screen \"BIOS Revision 9.9z\"; the "
                          "screen shows \"\\nVORNQB10 BIOS Revision 1.2a\\n\"; see " + folder_of(failures, wrong) + "/"))
        << r.out;
    bool late_line = false;
    // Matched by its beginning alone, since what sioecho shows is left open here. The 500ms of the
    // scenario is reported as 0.5 s.
    for (auto& l : r.lines)
        late_line |= l.rfind("FAIL " + late + ": step 1 (wait, line 4): waited 0.5 s of virtual time for screen "
                                              "\"never shown\"; the screen shows", 0) == 0;
    EXPECT_TRUE(late_line) << r.out;
    EXPECT_EQ(test({pass}).lines, (std::vector<std::string>{"ok   " + pass, "1 passed, 0 failed"}));
}

TEST_F(Suite, AFailureLeavesItsFolder) {
    auto wrong = file("wrong.yaml", WRONG_TEXT);
    Outcome r = test({wrong});
    ASSERT_EQ(r.code, 1);
    std::string folder;
    // Cuts the folder out of the failure line. "; see " is 6 characters long and the line ends
    // with a slash, so the name starts at at + 6 and is size - at - 7 long.
    for (auto& l : r.lines)
        if (auto at = l.find("; see "); at != std::string::npos) folder = l.substr(at + 6, l.size() - at - 7);
    ASSERT_FALSE(folder.empty()) << r.out;
    for (const char* f : {"lcd.png", "run.gif", "trace.txt", "transcript.txt", "screen.txt", "step.txt", "stdout.txt",
                          "stderr.txt"})
        EXPECT_TRUE(exists(folder + "/" + f)) << f;
    EXPECT_NE(read_file(folder + "/screen.txt").find("VORNQB10 BIOS Revision 1.2a"), std::string::npos);
    std::string step = read_file(folder + "/step.txt");
    // step.txt puts the file and line in front as path:4:, a form the line on standard output
    // doesn't have.
    EXPECT_NE(step.find(wrong + ":4: step 2 (expect, line 4): expected screen \"BIOS Revision 9.9z\""), std::string::npos)
        << step;
    EXPECT_NE(read_file(folder + "/trace.txt").find("dos write 1 \"VORNQB10 BIOS Revision 1.2a\""), std::string::npos);
    // The first six bytes of a GIF are its signature and version.
    EXPECT_EQ(read_file(folder + "/run.gif").substr(0, 6), "GIF89a");
}

// The steps build on one another through the one golden file: missing, written, matched, replaced
// by another program's picture, refused, and written again. Their order can't be changed.
TEST_F(Suite, AGoldenIsWrittenOnlyWithUpdateAndSaysWhich) {
    auto s = file("pic.yaml", PICTURE);
    std::string golden = dir + "/g.png";
    Outcome missing = test({s});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("the golden picture g.png is missing (vcard test --update writes it)"), std::string::npos)
        << missing.out;
    // A missing golden is a failure and must not be filled in silently: a plain run would
    // otherwise approve whatever it drew first.
    EXPECT_FALSE(exists(golden));

    Outcome made = test({s, "--update"});
    EXPECT_EQ(made.code, 0) << made.out;
    EXPECT_EQ(made.lines, (std::vector<std::string>{"ok   " + s, "     golden " + golden + " written (missing)",
                                                    "1 passed, 0 failed"}));
    // Kept to compare with the golden after the last --update.
    std::string good = read_file(golden);
    EXPECT_EQ(test({s}).code, 0);

    // A golden of another picture: the run fails and leaves the pictures; the golden stays.
    write_file(dir + "/blank.yaml", "program: romlevel\nsteps:\n  - wait: exit\n  - lcd: g.png\n");
    // Clears the golden away, so that the update of blank.yaml puts romlevel's picture under the
    // name that pic.yaml compares with.
    write_file(golden, "");
    ::unlink(golden.c_str());
    ASSERT_EQ(test({dir + "/blank.yaml", "--update"}).code, 0);
    std::string other = read_file(golden);
    // If both programs drew the same picture, the run after this would pass and prove nothing
    // about a changed golden.
    ASSERT_NE(other, good);
    Outcome changed = test({s});
    EXPECT_EQ(changed.code, 1);
    EXPECT_NE(changed.out.find("pixels differ from g.png (the first at "), std::string::npos) << changed.out;
    // A run without --update leaves the golden byte for byte as it was, even when the comparison
    // fails.
    EXPECT_EQ(read_file(golden), other);
    std::string folder = folder_of(failures, s);
    for (const char* f : {"lcd.png", "seen.png", "golden.png", "diff.png", "run.gif"})
        EXPECT_TRUE(exists(folder + "/" + f)) << folder << "/" << f;

    // The note now gives "changed" as its reason, where the first writing gave "missing".
    Outcome fixed = test({s, "--update"});
    EXPECT_EQ(fixed.code, 0);
    EXPECT_NE(fixed.out.find("golden " + golden + " written (changed)"), std::string::npos) << fixed.out;
    // The same scenario drawn a second time gives the same bytes, so updating an unchanged picture
    // makes no difference in the file.
    EXPECT_EQ(read_file(golden), good);
}

TEST_F(Suite, ToleranceLetsSomePixelsDiffer) {
    file("g.yaml", PICTURE);
    ASSERT_EQ(test({dir + "/g.yaml", "--update"}).code, 0);
    // A region against a golden of the whole LCD: not the same size.
    file("near.yaml", "program: gfxdemo\nsteps:\n  - wait: exit\n  - lcd: {golden: g.png, region: [0, 0, 8, 8]}\n");
    EXPECT_EQ(test({dir + "/near.yaml"}).code, 1);  // a region is not the size of the whole golden
    // The golden holds gfxdemo's picture while romlevel is run, so the pictures do differ. A
    // tolerance of 100000 accepts that and one of 10 does not: the count lies above 10.
    file("tol.yaml", "program: romlevel\nsteps:\n  - wait: exit\n  - lcd: {golden: g.png, tolerance: 100000}\n");
    EXPECT_EQ(test({dir + "/tol.yaml"}).code, 0);
    file("tight.yaml", "program: romlevel\nsteps:\n  - wait: exit\n  - lcd: {golden: g.png, tolerance: 10}\n");
    EXPECT_EQ(test({dir + "/tight.yaml"}).code, 1);
}

TEST_F(Suite, JunitXmlValidatesAgainstTheSchema) {
    file("a.yaml", PASSES);
    file("b.yaml", WRONG_TEXT);
    std::string xml = dir + "/out.xml";
    Outcome r = test({dir, "--junit", xml});
    EXPECT_EQ(r.code, 1);
    // xmllint checks the report against the schema and says so in its exit code; --noout keeps it
    // from printing the document again.
    auto check = run_exe("/usr/bin/xmllint", {"--noout", "--schema", std::string(SCHEMA), xml});
    EXPECT_EQ(check.code, 0) << check.err << read_file(xml);
    std::string x = read_file(xml);
    EXPECT_NE(x.find("tests=\"2\" failures=\"1\""), std::string::npos) << x;
    // The message is an XML attribute, so the quotes around the expected text have to come out as
    // &quot; for the file to parse.
    EXPECT_NE(x.find("<failure message=\"step 2 (expect, line 4): expected screen &quot;BIOS Revision 9.9z&quot;"),
              std::string::npos)
        << x;
    // The schema is no formality: a case without its name is refused.
    std::string bad = x;
    // Both strings are 15 characters long, so one letter changes and the XML stays well formed;
    // the refusal can then come from the schema and not from a parse error. Were the tag not
    // found, replace would throw.
    bad.replace(bad.find("<testcase name="), 15, "<testcase nome=");
    write_file(dir + "/bad.xml", bad);
    EXPECT_NE(run_exe("/usr/bin/xmllint", {"--noout", "--schema", std::string(SCHEMA), dir + "/bad.xml"}).code, 0);
}

TEST_F(Suite, TapForCiSystemsThatReadIt) {
    auto a = file("a.yaml", PASSES), b = file("b.yaml", WRONG_TEXT);
    // One job makes the order certain, a before b, so the lines below can be checked by index.
    Outcome r = test({dir, "--tap", "-j", "1"});
    EXPECT_EQ(r.code, 1);
    ASSERT_GE(r.lines.size(), 5u) << r.out;
    EXPECT_EQ(r.lines[0], "TAP version 13");
    EXPECT_EQ(r.lines[1], "1..2");
    EXPECT_EQ(r.lines[2], "ok 1 - " + a);
    EXPECT_EQ(r.lines[3], "not ok 2 - " + b);
    // Opens the indented YAML block in which TAP carries the details of the failed test above it.
    EXPECT_EQ(r.lines[4], "  ---");
    // The summary is written as a TAP comment, behind a #, so that a reader of the format doesn't
    // take it for a result.
    EXPECT_EQ(r.lines.back(), "# 1 passed, 1 failed");
}

TEST_F(Suite, ShardsRunEveryScenarioExactlyOnce) {
    std::vector<std::string> all;
    for (int i = 0; i < 7; i++) all.push_back(file("s" + std::to_string(i) + ".yaml", PASSES));
    // A multiset, because a set would hide a scenario that two shards both ran. Compared with the
    // full list, it shows a scenario left out as well as one run twice.
    std::multiset<std::string> seen;
    for (int shard = 1; shard <= 3; shard++) {
        Outcome r = test({dir, "--shard", std::to_string(shard) + "/3"});
        EXPECT_EQ(r.code, 0) << r.out;
        // "ok   " is five characters, so substr(5) leaves the path as file() returned it; the
        // summary line doesn't match and is passed over.
        for (auto& l : r.lines)
            if (l.rfind("ok   ", 0) == 0) seen.insert(l.substr(5));
    }
    EXPECT_EQ(seen, std::multiset<std::string>(all.begin(), all.end()));
    // The parts are equal: 7 over 3 is 3, 2 and 2.
    std::vector<std::string> names = all;
    // Shards count from 1. With 3 names in the first and 2 in the last, the middle one has the
    // remaining 2.
    EXPECT_EQ(scenario::shard_of(names, 1, 3).size(), 3u);
    EXPECT_EQ(scenario::shard_of(names, 3, 3).size(), 2u);
    // The number must lie from 1 to N, which rules out 0/3, 4/3 and 1/0; the others lack the total
    // or aren't numbers. The complaint goes to standard error, as no scenario was run.
    for (const char* bad : {"0/3", "4/3", "1", "a/b", "1/0"}) {
        Outcome r = test({dir, "--shard", bad});
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_NE(r.err.find("--shard is I/N"), std::string::npos) << r.err;
    }
}

TEST_F(Suite, AProgramOfOnesOwnByItsPath) {
    // An absolute path is taken as it stands, where a bare name such as romlevel means a program
    // of the kit.
    file("own.yaml", "program: " + kit_test::bin_dir() +
                         "/romlevel\nsteps:\n  - wait: exit\n  - expect: {screen: BIOS Revision}\n");
    EXPECT_EQ(test({dir + "/own.yaml"}).code, 0);
    // A path from the scenario's folder, the scenario named by a relative path.
    ASSERT_EQ(::symlink((kit_test::bin_dir() + "/romlevel").c_str(), (dir + "/mine").c_str()), 0);
    file("mine.yaml", "program: ./mine\nsteps:\n  - wait: exit\n  - expect: {screen: BIOS Revision}\n");
    // The scenario's own path is relative to the folder the test runs in, while ./mine inside it
    // counts from the scenario's folder. Using both at once shows that the two bases aren't mixed
    // up.
    std::string relative = std::filesystem::relative(dir + "/mine.yaml").string();
    Outcome mine = test({relative});
    EXPECT_EQ(mine.code, 0) << mine.out;
    // The path is printed as it was given, not made absolute.
    EXPECT_EQ(mine.lines.front(), "ok   " + relative);
    // A program that carries no scenario runner cannot run one: said so, not passed.
    file("other.yaml", "program: /bin/true\nsteps:\n  - wait: exit\n");
    // /bin/true exits with code 0, which would look like success if the exit code were trusted
    // alone; the run has to fail because the steps weren't carried out.
    Outcome r = test({dir + "/other.yaml"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("without running the scenario"), std::string::npos) << r.out;
    // A name without a slash is looked for among the kit's programs, and the message says so.
    file("none.yaml", "program: nosuch\nsteps:\n  - wait: exit\n");
    Outcome n = test({dir + "/none.yaml"});
    EXPECT_NE(n.out.find("no kit program nosuch"), std::string::npos) << n.out;
}

TEST_F(Suite, AScenarioOnTheWallClockIsRefused) {
    // A host device answers in real time, so the scenario is refused because of its env entry, and
    // the message repeats the variable with its value.
    auto s = file("wall.yaml", "program: romlevel\nenv: {VORN_SCU: \"tty:/dev/null\"}\nsteps:\n  - wait: exit\n");
    Outcome r = test({s});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("depends on the wall clock (VORN_SCU=tty:/dev/null): scenarios run on virtual time only"),
              std::string::npos)
        << r.out;
}

// A card folder copied for the run, whose RAMdisk unit holds a file put there with mtools.
TEST_F(Suite, ARamdiskUnitCleanAndAFileInside) {
    // Builds the unit in steps that each need the one before: make the card, set up its RAMdisk
    // with chipdisk, take the unit out as an image, add a file, put the image back. The assertions
    // stop the test at the step that failed instead of at a puzzling later one.
    std::string card = dir + "/card", img = dir + "/unit.img";
    ASSERT_EQ(run_exe("vcard", {"make", card}).code, 0);
    ASSERT_EQ(run_exe("chipdisk", {"/c0", "/n2", "/d0", "/f"}, {{"VORN_CARD", card}, {"VORN_DRIVE_C", dir}}).code, 0);
    ASSERT_EQ(run_exe("vcard", {"unit-out", card, img}).code, 0);
    write_file(dir + "/notes.txt", "hello\n");
    // In mtools, @@8192 is the byte offset at which the file system starts inside the image, and
    // :: stands for the image's root folder.
    ASSERT_EQ(run_exe("/usr/bin/mcopy", {"-i", img + "@@8192", dir + "/notes.txt", "::NOTES.TXT"}).code, 0);
    ASSERT_EQ(run_exe("vcard", {"unit-in", card, img}).code, 0);
    // Taken after unit-in, so the later comparison covers what the scenario run does and not the
    // preparation.
    std::string state = read_file(card + "/card.state");
    // Checks the file's content in both ways: against text written in the scenario, and against a
    // host file found beside it.
    file("unit.yaml", "card: {folder: card}\nprogram: romlevel\nsteps:\n  - wait: exit\n"
                      "  - expect: {unit: {fsck: clean, file: NOTES.TXT, text: \"hello\\n\"}}\n"
                      "  - expect: {unit: {file: NOTES.TXT, equals: notes.txt}}\n");
    Outcome ok = test({dir + "/unit.yaml"});
    EXPECT_EQ(ok.code, 0) << ok.out;
    EXPECT_EQ(read_file(card + "/card.state"), state);  // the folder itself is left as it was
    file("gone.yaml", "card: {folder: card}\nprogram: romlevel\nsteps:\n  - wait: exit\n"
                      "  - expect: {unit: {file: OTHER.TXT}}\n");
    Outcome gone = test({dir + "/gone.yaml"});
    EXPECT_EQ(gone.code, 1);
    EXPECT_NE(gone.out.find("OTHER.TXT is not in the unit"), std::string::npos) << gone.out;
    // Without a card entry the run doesn't use the prepared folder, so there is no unit to check;
    // that has to be a failure even for "fsck: clean".
    file("none.yaml", "program: romlevel\nsteps:\n  - wait: exit\n  - expect: {unit: {fsck: clean}}\n");
    EXPECT_NE(test({dir + "/none.yaml"}).out.find("the card has no such RAMdisk unit"), std::string::npos);
}

// How steps meet the program's run: each row a scenario that fails, and the part of its line that says why.
struct StepCase {
    const char* what;
    const char* scenario;
    const char* says;
};

// Takes its parameter through WithParamInterface because Suite already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class StepsOnTheRun : public Suite, public ::testing::WithParamInterface<StepCase> {};

// Looks for the reason as a fragment, since the full line also holds the path of a temporary
// folder.
TEST_P(StepsOnTheRun, FailWithWhatWasSeen) {
    auto s = file("s.yaml", GetParam().scenario);
    Outcome r = test({s});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(GetParam().says), std::string::npos) << r.out;
}

// The rows about a running program use sioecho, which doesn't end by itself; those about an ended
// one wait for exit first. In "the limit passes", the limit of 1 s is shorter than the step's 5 s,
// so the message must name the scenario's limit. In "a time not yet", the expect step fails at
// once instead of waiting until 2 s. Line numbers in the fragments count the newlines of the row's
// text.
INSTANTIATE_TEST_SUITE_P(
    Cases, StepsOnTheRun,
    ::testing::Values(
        StepCase{"keys after the end", "program: romlevel\nsteps:\n  - wait: exit\n  - keys: a\n",
                 "step 2 (keys, line 4): the program has ended (exit code 0) before this input"},
        StepCase{"the limit passes", "card: {model: QB20}\nprogram: sioecho\nlimit: 1s\nsteps:\n  - wait: {exit: true, within: 5s}\n",
                 "step 1 (wait, line 5): the scenario's limit of 1 s of virtual time passed while waiting for exit"},
        StepCase{"notes while running", "card: {model: QB20}\nprogram: sioecho\nsteps:\n  - expect: {notes: x}\n",
                 "the host writes its notes when the run has ended (wait: exit first)"},
        StepCase{"exit while running", "card: {model: QB20}\nprogram: sioecho\nsteps:\n  - expect: {exit: 0}\n",
                 "expected exit 0; the program is still running"},
        StepCase{"a time not yet", "card: {model: QB20}\nprogram: sioecho\nsteps:\n  - wait: {time: 50ms}\n"
                                   "  - expect: {time: 2s}\n",
                 "expected time 2.000000 s; the time is 0.05"},
        StepCase{"a setting", "program: vroute\nargs: [\"2\"]\nsteps:\n  - wait: exit\n  - expect: {settings: {route: \"1\"}}\n",
                 "expected setting route=1; route is \"2\""},
        StepCase{"a setting no card has", "program: romlevel\nsteps:\n  - wait: exit\n  - expect: {settings: {colour: red}}\n",
                 "the card has no setting colour"},
        StepCase{"a file's bytes", "drive: {A.TXT: \"one\"}\nprogram: romlevel\nsteps:\n  - wait: exit\n"
                                   "  - expect: {file: {name: A.TXT, text: two}}\n",
                 "A.TXT holds \"one\""},
        StepCase{"a file that is not there", "program: romlevel\nsteps:\n  - wait: exit\n  - expect: {file: {name: B.TXT}}\n",
                 "B.TXT is not on the drive"},
        StepCase{"bytes never sent", "card: {model: QB20}\nprogram: sioecho\nlines: [scu]\nsteps:\n"
                                     "  - wait: {sent: {scu: x}, within: 100ms}\n",
                 "waited 0.1 s of virtual time for sent on scu \"x\"; the program sent \"\" on scu"},
        StepCase{"a line the card lacks", "program: romlevel\nlines: [scu]\nsteps:\n  - wait: exit\n",
                 "lines: scu: this card has no V40 serial unit"}),
    kit_test::named([](const StepCase& c) { return c.what; }));

// Calls run_exe directly, because Suite::test adds --failures and a folder, and the first case
// needs "test" with no arguments at all.
TEST_F(Suite, BadCommandLines) {
    EXPECT_EQ(run_exe("vcard", {"test"}).code, 1);
    EXPECT_EQ(run_exe("vcard", {"test", "--nosuch", dir}).code, 1);
    auto r = run_exe("vcard", {"test", dir + "/missing.yaml"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no scenario file or folder"), std::string::npos) << r.err;
}

}  // namespace
