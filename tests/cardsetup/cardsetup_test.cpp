// cardsetup on a QB10 card: switches, card and BIOS checks, the file, the
// query and every exit code; and the executable against a card folder, where
// the recorded set-up lasts and comes into force at a reset.
#include <gtest/gtest.h>

#include <functional>

#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/dos.h"

// Runs the set-up program's entry point inside a simulated card machine and checks its exact
// messages, its exit code and the card's two copies of the set-up. A typical test builds a fresh
// machine with small input files, spoils one setting or firmware call if the case needs it, runs
// the program with typed keys, then compares the working and recorded copies with the as-shipped
// values. One test goes through the built executables instead, where a card folder carries the
// state from process to process. The closing group feeds the scanner files of several megabytes.
int cardsetup_main(const platform::Args&);

using kit_test::TestMachine;
using platform::CardSetup;

namespace {

// These texts are compared byte for byte, bells and blank lines included, so a change to the
// program's wording has to be made here too.
const std::string BANNER = "\nCARDSETUP version 1.1\nVorn Systems QB10 set up utility.\n";
const std::string USAGE =
    "\nCARDSETUP program usage:\nCARDSETUP [[path]filename[.ext]][ /d][ /n][ /q]"
    "\nWhere: [path]filename[.ext] specifies the name of the ASCII text file"
    "\n  containing the setup parameters with which the QB10 is to be loaded."
    "\n/d forces the QB10 setup to its default (as-shipped) state.  Any file name"
    "\n  specification or /n option will be ignored."
    "\n/n causes the setup file to modify the default (as-shipped) QB10 setup.  If"
    "\n  this option isn't specified, the existing QB10 setup is modified."
    "\n/q disables user query before setup information is recorded."
    "\nPurpose: QB10 CPU configuration set-up.\n";
const std::string WRONG_CARD =
    "\n\aThis program is configured for the Vorn Systems QB10 CPU card and will not"
    "\n  operate correctly on other systems.\n";
const std::string QUERY = "\nReady to store QB10 CPU setup information.  Continue? (Y/[N]) -> ";
const std::string SAVED =
    "\nSaving setup parameters...\nFunction complete.\nParameters will take effect after the next system reset.\n";

// The baseline for every "nothing recorded" check: a fresh card's recorded set-up must equal this
// value in all fields. The contrast tests work because 200, the value in good.txt, differs from
// the contrast here.
const CardSetup SHIPPED = CardSetup::as_shipped(128, 64);

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

using Settings = std::vector<std::pair<std::string, std::string>>;

// A new machine with its own drive and four input files, so no test sees another's state. In
// bad.txt the first line is valid and the second is out of range, which gives a file that is
// applied in part before it is rejected. The second line of long.txt is a comment of 100
// characters, enough to overflow the scanner's token buffer. words.txt sets no parameter at all.
struct Card {
    explicit Card(const Settings& settings = {}) : m("QB10", settings) {
        kit_test::write_file(m.drive_path("good.txt"), "; contrast and timeout\nlcd_display_contrast: 200\n"
                                                       "backlight_timeout: 12\n");
        kit_test::write_file(m.drive_path("bad.txt"), "lcd_display_contrast: 201\nbacklight_timeout: 99\n");
        kit_test::write_file(m.drive_path("words.txt"), "; only words\nmessage: Nothing to set\n\n");
        kit_test::write_file(m.drive_path("long.txt"), "lcd_display_contrast: 202\n;" + std::string(99, '-') + "\n");
    }
    // With the default empty keys the input has already ended when the query asks, so a run that
    // reaches the query without /q exits with 1 and a "No answer" message.
    platform::RunResult run(const platform::Args& args, const std::string& keys = "") {
        return m.run(cardsetup_main, args, keys);
    }
    // Returns the live object in the firmware, so a test can plant a value before a run as well as
    // read the result after it. This is the copy a file's values go to first; a reset replaces it
    // with the recorded one.
    CardSetup& working() { return m->device<platform::CardFirmware>()->working_setup; }
    CardSetup& recorded() { return m->device<platform::CardFirmware>()->recorded_setup; }
    TestMachine m;
};

TEST(Cardsetup, RecordsAFileAfterTheQuery) {
    Card c;
    auto r = c.run({"good.txt"}, "y{enter}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, BANNER + "\nLoading setup parameters...\n" + QUERY + SAVED);
    EXPECT_EQ(c.recorded().contrast, 200);
    EXPECT_EQ(c.recorded().backlight_timeout, 12);
    // Compares the whole set-up, so a field that was sent but not recorded fails here even if the
    // two checks above pass.
    EXPECT_TRUE(c.recorded() == c.working());
    // recorded, not yet in force: the panel keeps its contrast until the reset
    EXPECT_EQ(c.m->device<platform::CardFirmware>()->lcd().contrast, SHIPPED.contrast);
    c.m->reset();
    EXPECT_EQ(c.m->device<platform::CardFirmware>()->lcd().contrast, 200);
    EXPECT_EQ(c.m->device<platform::CardFirmware>()->lcd().timeout_minutes, 12);
}

TEST(Cardsetup, NoArgumentsGivesTheUsage) {
    Card c;
    auto r = c.run({});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, BANNER + USAGE);
    EXPECT_EQ(r.err, "");
}

// One command line and how it must end. The error text is compared in full, because exit code 1 is
// shared by many different endings and can't tell them apart by itself; out_part need only occur
// somewhere in the output.
struct ArgCase {
    const char* name;
    std::string model;  // "" for the QB10
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::string> args;
    int code;
    std::string err;
    std::string out_part;  // a piece of standard output, "" for none to check
};

// Lets the test framework print a case by its name when it fails.
std::ostream& operator<<(std::ostream& o, const ArgCase& c) { return o << c.name; }

class CardsetupEnds : public ::testing::TestWithParam<ArgCase> {};

// Each way of ending before the query: its message, its exit code, and no recording.
TEST_P(CardsetupEnds, WithItsCodeAndNothingRecorded) {
    const auto& c = GetParam();
    auto settings = c.settings;
    // Added to a copy of the settings because the parameter itself is const. The signature is what
    // the program's card check responds to.
    if (!c.model.empty()) settings.push_back({"signature", c.model});
    Card card(settings);
    // No keys are passed, so a case that wrongly got as far as the query would show the "No
    // answer" text in err and fail the comparison below.
    auto r = card.run(c.args);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(r.err, c.err);
    if (!c.out_part.empty()) {
        EXPECT_TRUE(contains(r.out, c.out_part)) << r.out;
    }
    EXPECT_TRUE(card.recorded() == SHIPPED);
    EXPECT_FALSE(contains(r.out, "Saving"));
}

// Several rows fix the order of the checks. The build stamp comes out even on a wrong card, so it
// precedes the card check; /z on a wrong card gives the card message, so that check precedes the
// complaint about switches. Switches may start with a slash or a dash, in either case, and a
// repeated one cancels itself: /d /D leaves no default request, so a file name is needed again. An
// overflowing token ends with 1, while a rejected file ends with 4.
INSTANTIATE_TEST_SUITE_P(
    Table, CardsetupEnds,
    ::testing::Values(
        ArgCase{"BuildStamp", "", {}, {"/."}, 1, "", "\nProgram built Nov 11 1995 - 14:49:57.\n"},
        ArgCase{"BuildStampOnAnyCard", "VORNQB20", {}, {"/.x", "good.txt"}, 1, "",
                "\nProgram built Nov 11 1995 - 14:49:57.\n"},
        ArgCase{"WrongCardFileName", "VORNQB20", {}, {"good.txt"}, 1, WRONG_CARD, ""},
        ArgCase{"WrongCardSwitch", "VORNQB20", {}, {"/q"}, 1, WRONG_CARD, ""},
        ArgCase{"WrongCardBadSwitch", "VORNQB11", {}, {"/z"}, 1, WRONG_CARD, ""},
        ArgCase{"InvalidSwitch", "", {}, {"good.txt", "/z"}, 1, "\n\aInvalid switch: /z\n", ""},
        ArgCase{"BareSlash", "", {}, {"/"}, 1, "\n\aInvalid switch: /\n", ""},
        ArgCase{"SecondFileName", "", {}, {"good.txt", "/q", "bad.txt"}, 1,
                "\n\aOnly one file name may be specified.\n", ""},
        ArgCase{"NoFileName", "", {}, {"/q", "-N"}, 1, "\n\aA setup file name must be specified.\n", ""},
        ArgCase{"DefaultsTwiceNeedAFile", "", {}, {"/d", "/D"}, 1, "\n\aA setup file name must be specified.\n", ""},
        ArgCase{"NoSetupGroup", "", {{"group.setup", "off"}}, {"good.txt"}, 7,
                "\n\aThis ROMBIOS (revision 1.2a) doesn't support setup.\n", ""},
        ArgCase{"NoSetupGroupOnAnOldBios", "", {{"group.setup", "off"}, {"bios.revision", "0.2c"}}, {"/d"}, 7,
                "\n\aThis ROMBIOS (revision 0.2c) doesn't support setup.\n", ""},
        ArgCase{"FileCannotBeOpened", "", {}, {"nofile.txt", "/q"}, 4, "\n\aUnable to open setup file: nofile.txt\n",
                ""},
        ArgCase{"FileRejected", "", {}, {"/q", "bad.txt"}, 4,
                "\nLine 2: Timeout must be in the range 1...60.\n\n\n\aQB10 setup information not recorded.\n",
                "\nLoading setup parameters..."},
        ArgCase{"TokenBufferOverflow", "", {}, {"/q", "long.txt"}, 1, "yylex: Token buffer overflow\n",
                "\nLoading setup parameters..."}),
    [](const auto& info) { return std::string(info.param.name); });

// The presence test that fails through a firmware that leaves 0x55 in place.
TEST(Cardsetup, PresenceNeedsTheAnswer) {
    Card c;
    // The fault is set on this machine's firmware before the run, so it can't leak into other
    // tests.
    c.m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse("noanswer=88");
    auto r = c.run({"good.txt"});
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(r.err, "\n\aThis ROMBIOS (revision 1.2a) doesn't support setup.\n");
}

TEST(Cardsetup, RejectedFileLeavesItsSentValuesInTheWorkingSetupOnly) {
    Card c;
    // The keys would confirm the query if it appeared, so an unchanged recorded set-up shows that
    // the rejection came first and not that an answer was lacking.
    auto r = c.run({"bad.txt"}, "y{enter}");
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(c.working().contrast, 201);  // sent before the stop
    EXPECT_TRUE(c.recorded() == SHIPPED);
    EXPECT_FALSE(contains(r.out, "Continue?"));
    c.m->reset();  // and a reset forgets it
    EXPECT_EQ(c.working().contrast, SHIPPED.contrast);
}

TEST(Cardsetup, OldBiosWarnsAndGoesOn) {
    // 0.2z is a late letter of the lower number, so the digits must decide before the letter: 0.2z
    // is still older than 0.3a. The warning goes to standard output and the run still records and
    // ends with 0.
    Card c(Settings{{"bios.revision", "0.2z"}});
    auto r = c.run({"good.txt", "/q"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "\n\aWarning: The ROMBIOS in this CPU card has a revision number of 0.2z, but"
                                "\n  ROMBIOS revision 0.3a or greater is required by this program in order to"
                                "\n  to allow the system setup to be completely defined.\n"))
        << r.out;
    EXPECT_EQ(c.recorded().contrast, 200);
    // with /d there is no warning
    auto d = c.run({"/d", "/q"});
    EXPECT_EQ(d.exit_code, 0);
    EXPECT_FALSE(contains(d.out, "Warning"));
    // 0.3a itself is new enough
    Card n(Settings{{"bios.revision", "0.3a"}});
    EXPECT_FALSE(contains(n.run({"good.txt", "/q"}).out, "Warning"));
}

TEST(Cardsetup, DefaultsWithAFileNeverOpenIt) {
    Card c;
    // Both copies are moved off the shipped values first; otherwise a run that did nothing would
    // pass the comparison with SHIPPED.
    c.working().contrast = 7;
    c.recorded().contrast = 7;
    // The named file does not exist, so any attempt to open it would end with exit code 4.
    auto r = c.run({"nofile.txt", "/d"}, "Y{enter}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, BANNER + "\nUsing default setup parameters.\n" + QUERY + SAVED);
    EXPECT_TRUE(c.recorded() == SHIPPED);
    // a file that exists is not applied either
    auto g = c.run({"/d", "good.txt", "/q"});
    EXPECT_EQ(g.exit_code, 0) << g.err;
    EXPECT_FALSE(contains(g.out, "Loading"));
    EXPECT_TRUE(c.recorded() == SHIPPED);
    EXPECT_TRUE(c.working() == SHIPPED);
}

TEST(Cardsetup, DefaultsLoadFailureContinuesWithTheCurrentSetup) {
    Card c;
    c.working().contrast = 7;
    // This fault makes the loading of the defaults fail, while the later recording still works.
    // The planted contrast of 7 must then end up in the recorded copy, which shows that the run
    // went on with the working set-up as it stood.
    c.m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse("fail=88:01");
    auto r = c.run({"/d", "/q"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "\n\aUnable to load default setup.  Continuing with current setup.");
    EXPECT_EQ(c.recorded().contrast, 7);
}

TEST(Cardsetup, KeepsTheCurrentSetupUnlessN) {
    Card keep;
    // good.txt does not mention backlight_intensity, so this field reveals which set-up the file
    // was laid over: 3 means the existing working one, the shipped value means /n loaded the
    // defaults first.
    keep.working().backlight_intensity = 3;
    ASSERT_EQ(keep.run({"good.txt", "/q"}).exit_code, 0);
    EXPECT_EQ(keep.recorded().backlight_intensity, 3);
    EXPECT_EQ(keep.recorded().contrast, 200);

    Card fresh;
    fresh.working().backlight_intensity = 3;
    ASSERT_EQ(fresh.run({"-n", "good.txt", "/Q"}).exit_code, 0);
    EXPECT_EQ(fresh.recorded().backlight_intensity, SHIPPED.backlight_intensity);
    EXPECT_EQ(fresh.recorded().contrast, 200);

    Card twice;  // /n /n cancel
    twice.working().backlight_intensity = 3;
    // The second switch is /nx: the text after the letter is ignored, so it counts as another /n
    // and undoes the first.
    ASSERT_EQ(twice.run({"/n", "/nx", "good.txt", "/q"}).exit_code, 0);
    EXPECT_EQ(twice.recorded().backlight_intensity, 3);
}

TEST(Cardsetup, QueryTwiceCancelled) {
    Card c;
    auto r = c.run({"/q", "/q", "good.txt"}, "y{enter}");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(contains(r.out, QUERY)) << r.out;
    Card q;
    auto s = q.run({"/q", "good.txt"});
    EXPECT_EQ(s.exit_code, 0);
    EXPECT_FALSE(contains(s.out, "Continue?"));
    EXPECT_EQ(q.recorded().contrast, 200);
}

TEST(Cardsetup, OnlyCommentsAndMessagesStillRecord) {
    Card c;
    // The file sends nothing, yet the query and the recording still follow. The 9 is planted in
    // the working copy alone, so finding it in the recorded copy proves that the store took place.
    c.working().contrast = 9;
    auto r = c.run({"words.txt"}, "y{enter}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, BANNER + "\nLoading setup parameters...\n Nothing to set" +
                         "\n\n\aNo valid parameters found - setup unchanged.\n" + QUERY + SAVED);
    EXPECT_EQ(c.recorded().contrast, 9);
}

// What is typed at the query and its outcome. A refusal ends with exit code 1, an acceptance with
// 0.
struct AnswerCase {
    const char* name;
    std::string keys;
    bool recorded;
    int prompts;  // how many times the prompt was written
};

std::ostream& operator<<(std::ostream& o, const AnswerCase& c) { return o << c.name; }

class Query : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Query, AnswerDecides) {
    const auto& c = GetParam();
    Card card;
    auto r = card.run({"good.txt"}, c.keys);
    EXPECT_EQ(r.exit_code, c.recorded ? 0 : 1);
    EXPECT_EQ(card.recorded().contrast, c.recorded ? 200 : SHIPPED.contrast);
    int prompts = 0;
    // The step past each match keeps find from returning the same prompt again. For "maybe", "?"
    // and "Y" it finds three prompts: the first one and one after each unusable answer.
    for (size_t at = 0; (at = r.out.find("(Y/[N]) -> ", at)) != std::string::npos; at++) prompts++;
    EXPECT_EQ(prompts, c.prompts);
    EXPECT_EQ(contains(r.out, "\nAborted.\n"), !c.recorded);
    EXPECT_EQ(contains(r.out, "\aPlease enter a Y or N. "), c.prompts > 1);
}

// The first character that is not a blank or tab decides, in either case: " yes" counts as Y and
// "No way" as N. A line with nothing else in it takes the default, N. Any other first character,
// such as the m of "maybe", brings the prompt back. A backspace edits the line before it is
// judged, so "n{bs}y" is a Y.
INSTANTIATE_TEST_SUITE_P(Table, Query,
                         ::testing::Values(AnswerCase{"EmptyLineMeansNo", "{enter}", false, 1},
                                           AnswerCase{"BlanksMeanNo", "   {enter}", false, 1},
                                           AnswerCase{"BlankThenYes", " yes{enter}", true, 1},
                                           AnswerCase{"TabThenLowerY", "\ty{enter}", true, 1},
                                           AnswerCase{"No", "No way{enter}", false, 1},
                                           AnswerCase{"AskedAgainUntilYOrN", "maybe{enter}?{enter}Y{enter}", true, 3},
                                           AnswerCase{"BackspaceCorrects", "n{bs}y{enter}", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The input ends while the query waits: the program ends, nothing recorded.
TEST(Cardsetup, InputEndsAtTheQuery) {
    Card c;
    auto r = c.run({"good.txt"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.stopped, "");  // the program ended itself; the machine did not have to stop it
    EXPECT_EQ(r.err, "\n\aNo answer: the input has ended.\n");
    EXPECT_TRUE(c.recorded() == SHIPPED);
    // also after a wrong answer
    Card d;
    // The x is neither Y nor N, so the prompt is repeated and the input ends at the second one.
    auto s = d.run({"good.txt"}, "x{enter}");
    EXPECT_EQ(s.exit_code, 1);
    EXPECT_EQ(s.err, "\n\aNo answer: the input has ended.\n");
}

TEST(Cardsetup, RecordingFails) {
    Card c;
    // Here the call that records fails, not the one that loads defaults: the file is accepted, but
    // the run ends with 8 and the recorded copy stays as it was.
    c.m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse("fail=88:02");
    auto r = c.run({"good.txt", "/q"});
    EXPECT_EQ(r.exit_code, 8);
    EXPECT_EQ(r.err, "\n\aUnable to update setup information.\n");
    EXPECT_TRUE(c.recorded() == SHIPPED);
}

// With the far heap used up, the query has no buffer for its answer.
int exhausted_main(const platform::Args& args) {
    // Large blocks use up most of the heap quickly, then small ones fill the gaps that are too
    // short for 1024 bytes. Nothing is freed, so the program called below starts with the heap
    // still full.
    while (!platform::farmalloc(1024).null()) {
    }
    while (!platform::farmalloc(16).null()) {
    }
    return cardsetup_main(args);
}

TEST(Cardsetup, NoMemoryForTheAnswer) {
    Card c;
    // The answer is supplied, so exit code 5 can come from the missing buffer but not from an end
    // of input.
    auto r = c.m.run(exhausted_main, {"good.txt"}, "y{enter}");
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.err, "\n\aOut of memory.\n");
    EXPECT_TRUE(c.recorded() == SHIPPED);
}

// An example file and the change it must make to the shipped set-up. An empty function means the
// recorded result must equal the shipped values.
struct ExampleCase {
    const char* file;
    std::function<void(CardSetup&)> want;
};

std::ostream& operator<<(std::ostream& o, const ExampleCase& c) { return o << c.file; }

class Examples : public ::testing::TestWithParam<ExampleCase> {};

// Each example file applies cleanly and records what it says, with its message line shown.
TEST_P(Examples, ApplyAndRecord) {
    const auto& c = GetParam();
    Card card;
    std::string text = kit_test::read_file(std::string(EXAMPLES_DIR) + "/" + c.file);
    kit_test::write_file(card.m.drive_path(c.file), text);
    auto r = card.run({c.file, "/q"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(contains(r.out, "No valid parameters")) << r.out;
    // Takes the text after the 8 characters of "message:" up to the end of that line, leading
    // blank included, as the program prints it. Each example file therefore needs a message line.
    auto msg = text.substr(text.find("message:") + 8);
    EXPECT_TRUE(contains(r.out, "\n" + msg.substr(0, msg.find('\n')))) << r.out;
    CardSetup want = SHIPPED;
    c.want(want);
    // Compares all fields, so an example that changes a setting beyond those listed for it fails.
    EXPECT_TRUE(card.recorded() == want);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Examples,
    ::testing::Values(ExampleCase{"lcdtype.txt", [](CardSetup&) {}},
                      ExampleCase{"lcdmode.txt", [](CardSetup& s) { s.planes = 2, s.reverse_video = 1; }},
                      ExampleCase{"enable.txt", [](CardSetup&) {}},
                      ExampleCase{"contrast.txt", [](CardSetup& s) { s.contrast = 0xA0; }},
                      ExampleCase{"tweak.txt", [](CardSetup& s) { s.tweak_numerator = 3, s.tweak_denominator = 4; }},
                      ExampleCase{"baud.txt", [](CardSetup& s) { s.baud_code = 12; }},
                      ExampleCase{"timeout.txt", [](CardSetup& s) { s.backlight_timeout = 10; }},
                      ExampleCase{"backlite.txt", [](CardSetup& s) { s.backlight_mode = 2; }},
                      ExampleCase{"bright.txt", [](CardSetup& s) { s.backlight_intensity = 200; }},
                      ExampleCase{"qb10.txt", [](CardSetup& s) { s.contrast = 180; }}),
    [](const auto& info) {
        // Test names may not contain a dot, so the extension is cut off: "lcdtype.txt" becomes
        // "lcdtype".
        std::string n = info.param.file;
        return n.substr(0, n.find('.'));
    });

// The executable against a card folder: the recorded set-up lasts between runs,
// and the card tool shows it in force after a reset.
TEST(CardsetupExe, RecordedSetupTakesEffectAtTheReset) {
    std::string dir = kit_test::temp_dir("card");
    std::string card = dir + "/c";
    // An ASSERT, because every later step needs the card folder that this makes.
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", card}).code, 0);
    kit_test::write_file(dir + "/panel.txt",
                         "message: Panel for the test\nlcd_display_contrast: 222\nbacklight_timeout: 33\n"
                         "local_serial_baud: 19200\nlcd_display_mode: number_of_planes 2 display_reverse_video on\n");
    // The first line is accepted and sent; the second is just below the lowest timeout, 1, so the
    // file is rejected after intensity 5 has reached the working set-up.
    kit_test::write_file(dir + "/broken.txt", "backlight_intensity: 5\nbacklight_timeout: 0\n");
    std::vector<std::pair<std::string, std::string>> env{{"VORN_CARD", card}, {"VORN_DRIVE_C", dir}};

    // with nothing on standard input the query cannot be answered
    auto none = kit_test::run_exe("cardsetup", {"panel.txt"}, env);
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(contains(none.err, "No answer: the input has ended.")) << none.err;

    auto r = kit_test::run_exe("cardsetup", {"panel.txt"}, env, "y\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Panel for the test")) << r.out;
    EXPECT_TRUE(contains(r.out, "Parameters will take effect after the next system reset.")) << r.out;

    // a rejected file changes the working set-up only
    auto b = kit_test::run_exe("cardsetup", {"broken.txt", "/q"}, env);
    EXPECT_EQ(b.code, 4);
    EXPECT_TRUE(contains(b.err, "Timeout must be in the range 1...60.")) << b.err;

    auto before = kit_test::run_exe("vcard", {"show", card}).out;
    EXPECT_TRUE(contains(before, "  contrast           160\n")) << before;  // not yet in force
    // The table shows the working value, then the recorded one. Contrast was recorded, so both are
    // 222; intensity 5 came from the rejected file, so it differs from the recorded 100 and the
    // row is marked with a star.
    EXPECT_TRUE(contains(before, "  contrast             222                    222\n")) << before;
    EXPECT_TRUE(contains(before, "  backlight_intensity  5                      100  *\n")) << before;

    ASSERT_EQ(kit_test::run_exe("vcard", {"reset", card}).code, 0);
    auto after = kit_test::run_exe("vcard", {"show", card}).out;
    EXPECT_TRUE(contains(after, "  contrast           222\n")) << after;
    EXPECT_TRUE(contains(after, "  display timeout    33 minute(s)\n")) << after;
    // 19200 baud from panel.txt is stored as code 12.
    EXPECT_TRUE(contains(after, "  scu baud code      12\n")) << after;
    EXPECT_TRUE(contains(after, "  inverted           yes\n")) << after;
    // The reset reloaded the working copy from the recorded one, so the 5 from the rejected file
    // is gone and the star with it.
    EXPECT_TRUE(contains(after, "  backlight_intensity  100                    100\n")) << after;
}

}  // namespace

namespace {

// Inputs that once made the scanner crawl: runs that no rule ends before the
// token buffer is full, in files of a few megabytes. Each ends with its message.
struct HugeCase {
    const char* name;
    std::string text;
    int code;
    std::string err_end;
};
class HugeInput : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugeInput, EndsWithItsMessage) {
    const auto& c = GetParam();
    Card card;
    kit_test::write_file(card.m.drive_path("huge.txt"), c.text);
    // Allows 600 seconds of machine time from now, so that the time limit doesn't stop a long scan
    // before the program gives its own message. If the machine does stop the run, the reason is
    // printed with the exit code check.
    card.m->clock().set_budget_ns(card.m->clock().now_ns() + 600'000'000'000ULL);
    auto r = card.run({"/q", "huge.txt"});
    EXPECT_EQ(r.exit_code, c.code) << r.stopped;
    // Must stop the test when the output is too short: the sizes are unsigned, so the subtraction
    // below would wrap and substr would throw.
    ASSERT_GE(r.err.size(), c.err_end.size());
    EXPECT_EQ(r.err.substr(r.err.size() - c.err_end.size()), c.err_end) << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
    EXPECT_TRUE(card.recorded() == SHIPPED);
}

std::string random_bytes(size_t n) {
    std::string s(n, 0);
    // A fixed seed gives the same bytes in each run, so a failure can be repeated. The product
    // wraps at 32 bits and the top byte is used, as the low bits of such a generator repeat after
    // short periods. The first step gives 3554416254, whose top byte is 0xD3.
    uint32_t x = 12345;
    for (auto& ch : s) {
        do {
            x = x * 1103515245 + 12345;
            ch = char(x >> 24);
        } while (ch == 0x1A);  // Ctrl-Z would end the file in text mode
    }
    return s;
}

// The rows fill the token buffer through different kinds of run: single repeated characters, a
// comment, a message and mixed bytes. 4 << 20 is 4194304 bytes, far beyond the buffer, so each
// must end with the overflow message and exit code 1.
INSTANTIATE_TEST_SUITE_P(
    Runs, HugeInput,
    ::testing::Values(HugeCase{"NulBytes", std::string(4 << 20, '\0'), 1, "yylex: Token buffer overflow\n"},
                      HugeCase{"OneLineOfLetters", std::string(8 << 20, 'q'), 1, "yylex: Token buffer overflow\n"},
                      HugeCase{"Blanks", std::string(4 << 20, ' '), 1, "yylex: Token buffer overflow\n"},
                      HugeCase{"Digits", std::string(4 << 20, '7'), 1, "yylex: Token buffer overflow\n"},
                      HugeCase{"HexDigits", std::string(4 << 20, 'a'), 1, "yylex: Token buffer overflow\n"},
                      HugeCase{"Comment", ";" + std::string(4 << 20, 'c'), 1, "yylex: Token buffer overflow\n"},
                      HugeCase{"MessageLine", "message: " + std::string(4 << 20, 'M'), 1,
                               "yylex: Token buffer overflow\n"},
                      HugeCase{"RandomBytes", random_bytes(2 << 20), 1, "yylex: Token buffer overflow\n"}),
    kit_test::named([](const HugeCase& c) { return c.name; }));

}  // namespace
