// --help and --version on every executable, the help laid out for a terminal, and vcard's
// usage errors naming the word that was wrong.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "help_text.h"
#include "kit_test.h"

namespace {

// Lists the names of the programs in the kit's bin directory. An unreadable directory gives an
// empty list, which the caller has to catch. readdir promises no order, so the names are sorted to
// keep runs and their failure output in a steady order.
std::vector<std::string> executables() {
    std::vector<std::string> out;
    DIR* d = opendir(kit_test::bin_dir().c_str());
    if (!d) return out;
    while (auto* e = readdir(d)) {
        std::string path = kit_test::bin_dir() + "/" + e->d_name;
        struct stat st;
        // Directories usually carry the execute bit too, so access alone would let them in;
        // S_ISREG keeps them out. stat follows links, so a link to a program counts.
        if (e->d_name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0)
            out.push_back(e->d_name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(LongOptions, EveryExecutableAnswersHelpAndVersionBeforeItStarts) {
    auto names = executables();
    // Without this floor an empty or half-built directory would pass, as the loop below would have
    // little or nothing to check.
    ASSERT_GE(names.size(), 31u);
    // No card: a program that started would say so (exit 122); the answer comes first.
    std::string nowhere = kit_test::temp_dir("help") + "/no-card";
    for (auto& name : names) {
        if (name == "pcfont") continue;  // a build step's converter, not installed for users
        auto help = kit_test::run_exe(name, {"--help"}, {{"VORN_CARD", nowhere}, {"VORN_KEYS", ""}});
        EXPECT_EQ(help.code, 0) << name << ": " << help.err;
        EXPECT_GT(help.out.size(), 20u) << name;
        EXPECT_EQ(help.err, "") << name;
        // A code fence or a table's rule row in the output would mean that raw markdown was
        // printed without being laid out.
        EXPECT_EQ(help.out.find("```"), std::string::npos) << name;
        EXPECT_EQ(help.out.find("|--"), std::string::npos) << name;
        auto version = kit_test::run_exe(name, {"--version"}, {{"VORN_CARD", nowhere}});
        EXPECT_EQ(version.code, 0) << name;
        EXPECT_EQ(version.out, name + " (Vorn card kit) " + help::KIT_VERSION + "\n") << name;
    }
    // Checked after the loop, so one look covers every --help and --version run above.
    struct stat st;
    EXPECT_NE(stat(nowhere.c_str(), &st), 0) << "a program made a card";
}

TEST(LongOptions, OnlyALoneLongOptionIsTheHosts) {
    // With other words the program has its command line as DOS gives it.
    auto r = kit_test::run_exe("romburn", {"--help", "x"}, {{"VORN_CARD", kit_test::temp_dir("help") + "/none"}});
    // 122 is the exit for a missing card: the run got past the option check and stopped for want
    // of one, so --help was not answered.
    EXPECT_EQ(r.code, 122) << r.out << r.err;
}

TEST(HelpLayout, FencesGoTablesAlignAndWideTablesBecomeBlocks) {
    // "Code" is the widest cell of its column, so "0" is padded to four places and the two-space
    // gap follows. The escaped bar stays in its cell as text and does not start a third column.
    std::string md =
        "Run it:\n\n```\nprog FILE [R]\n```\n\n| Code | Meaning |\n|------|---------|\n| `0` | **done** |\n"
        "| 2 | a usage error \\| a bad file |\n\nAfter.\n";
    EXPECT_EQ(help::for_terminal(md),
              "Run it:\n\n  prog FILE [R]\n\n  Code  Meaning\n  0     done\n  2     a usage error | a bad file\n\nAfter.\n");
    // 50 x's, a space and 49 x's: too long for one 80-column line, but with one place to break it.
    std::string wide = "| Program | What |\n|---|---|\n| p | " + std::string(100, 'x').replace(50, 1, " ") + " |\n";
    std::string out = help::for_terminal(wide);
    EXPECT_EQ(out.rfind("  p\n      What: ", 0), 0u) << out;
    // Each pass measures one line, without its newline, and then steps past that newline.
    for (size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        EXPECT_LE(end - at, 80u) << out;
    }
}

TEST(CardToolErrors, NameTheWrongWordInOneLine) {
    std::string dir = kit_test::temp_dir("errors") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    // An empty err means that only the exit code is compared.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"mak", "foo"}, 1, "vcard: unknown command 'mak' (did you mean 'make'?); vcard --help lists them\n"},
        {{"--nonsense"}, 1, "vcard: unknown command '--nonsense'; vcard --help lists them\n"},
        {{"make", dir + "2", "--modle", "QB20"}, 1, "vcard: make: unknown option '--modle' (did you mean '--model'?)\n"},
        {{"make", dir + "2", "--model", "QB2"}, 1,
         "vcard: make: unknown card model 'QB2' (QB10, QB20, 7R15, 3T50, 3T51, 3T52) (did you mean 'QB20'?)\n"},
        {{"make", dir + "2", "--model"}, 1, "vcard: make: --model needs a value\n"},
        {{"show"}, 1, "vcard: show needs DIR\n"},
        {{"unit-in", dir}, 1, "vcard: unit-in needs DIR FILE\n"},
        {{"flash", dir, "/nonexistent.img"}, 2, "vcard: cannot read /nonexistent.img: No such file or directory\n"},
        {{"help", "romburm"}, 1, ""},
    };
    for (auto& c : cases) {
        auto r = kit_test::run_exe("vcard", c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << r.err;
        if (!c.err.empty()) EXPECT_EQ(r.err, c.err) << c.args[0];
    }
    // The last row's command again, matched by a part of its message.
    auto near = kit_test::run_exe("vcard", {"help", "romburm"});
    EXPECT_NE(near.err.find("no kit program romburm (did you mean 'romburn'?)"), std::string::npos) << near.err;
    // A model in any case.
    auto lower = kit_test::run_exe("vcard", {"make", dir + "3", "--model", "qb20"});
    EXPECT_EQ(lower.code, 0) << lower.err;
    // The card is reported under the model's listed spelling, not as typed.
    EXPECT_EQ(lower.out, "made a QB20 card at " + dir + "3\n");
}

TEST(CardToolErrors, TheUsageIsTheDocumentsBlock) {
    auto r = kit_test::run_exe("vcard", {"--help"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.out, help::for_terminal(help::markdown_of("vcard")));
    // The comparison above would also hold if both sides were empty; this fixed line of usage
    // rules that out.
    EXPECT_NE(r.out.find("vcard unit-in DIR FILE"), std::string::npos);
}
