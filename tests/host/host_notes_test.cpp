// The host's notes on standard error: nothing a run did goes unseen, and each note says what to do.
#include <gtest/gtest.h>

#include "kit_test.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

std::string make_card(const std::string& model) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    auto r = kit_test::run_exe("vcard", {"make", dir, "--model", model});
    EXPECT_EQ(r.code, 0) << r.err;
    return dir;
}

// gfxdemo leaves the console on the LCD and writes no text; the next program's text is said to
// have gone there, with the way to read it and the way back.
TEST(HostNotes, ConsoleTextOnTheLcdIsToldOf) {
    std::string card = make_card("QB10");
    Env env{{"VORN_CARD", card}};
    auto g = kit_test::run_exe("gfxdemo", {}, env);
    ASSERT_EQ(g.code, 0) << g.err;
    EXPECT_EQ(g.err, "");
    auto r = kit_test::run_exe("romlevel", {}, env);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "romlevel: 2 lines went to the LCD console, not to this terminal (vcard transcript " + card +
                         " shows them; vroute 1 sends the console back here)\n"
                         "romlevel: > VORNQB10 BIOS Revision 1.2a\n");
    ASSERT_EQ(kit_test::run_exe("vroute", {"1"}, env).code, 0);
    auto back = kit_test::run_exe("romlevel", {}, env);
    EXPECT_EQ(back.out, "\nVORNQB10 BIOS Revision 1.2a\n");
    EXPECT_EQ(back.err, "");
}

TEST(HostNotes, TonesAreNamed) {
    std::string card = make_card("QB20");
    std::string served = kit_test::temp_dir("served");
    Env env{{"VORN_CARD", card}, {"VORN_SCU", "echo-server:" + served}};
    auto r = kit_test::run_exe("pullcard", {"NOPE.TXT", "x.txt"}, env);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("pullcard: the speaker played 2 tones: "), std::string::npos) << r.err;
    env.emplace_back("VORN_QUIET", "1");
    EXPECT_EQ(kit_test::run_exe("pullcard", {"NOPE.TXT", "x.txt"}, env).err, "");
}

// A port with nothing on its line that a program keeps polling: said once, with the variable.
TEST(HostNotes, AnUnconnectedLineIsHintedAtOnce) {
    std::string dir = kit_test::temp_dir("pc");
    kit_test::write_file(dir + "/PROG.BIN", "a program");
    std::string prog = "C:" + dir + "/PROG.BIN";  // a name that begins with / is a switch
    for (auto& c : prog)
        if (c == '/') c = '\\';
    std::string card = make_card("3T50");
    struct Row {
        std::string program;
        std::vector<std::string> args;
        Env env, connected;
        std::string hint;
    };
    const Row rows[] = {
        {"bootfeed", {prog}, {{"VORN_BUDGET", "3"}}, {{"VORN_BUDGET", "3"}, {"VORN_COM1", "loopback"}},
         "bootfeed: COM1 has nothing on its line; connect it with VORN_COM1=ripl, tty:DEVICE or loopback"},
        {"xferhost", {"115200"}, {{"VORN_CARD", card}, {"VORN_BUDGET", "3"}},
         {{"VORN_CARD", card}, {"VORN_BUDGET", "3"}, {"VORN_SCU", "loopback"}},
         "xferhost: the serial unit has nothing on its line; connect it with VORN_SCU=tty:DEVICE"},
        // tinyterm waits for its receive interrupt and polls nothing: told when it enables it.
        {"tinyterm", {"COM1", "9600"}, {{"VORN_BUDGET", "3"}}, {{"VORN_BUDGET", "3"}, {"VORN_COM1", "loopback"}},
         "tinyterm: COM1 has nothing on its line; connect it with VORN_COM1=ripl, tty:DEVICE or loopback"},
    };
    for (const Row& row : rows) {
        auto r = kit_test::run_exe(row.program, row.args, row.env);
        EXPECT_EQ(r.code, 124) << row.program;
        auto at = r.err.find(row.hint);
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(row.hint, at + 1), std::string::npos) << "said once";
        auto c = kit_test::run_exe(row.program, row.args, row.connected);  // a connected line is not
        EXPECT_EQ(c.err.find("nothing on its line"), std::string::npos) << c.err;
        auto quiet = row.env;
        quiet.emplace_back("VORN_QUIET", "1");
        EXPECT_EQ(kit_test::run_exe(row.program, row.args, quiet).err.find("nothing on its line"), std::string::npos);
    }
}

// A card with an 8086 has no V40 serial unit: a program that looks for one is told once.
TEST(HostNotes, ACardWithoutASerialUnitSaysSo) {
    const std::string note = "sioecho: this card has no V40 serial unit (its CPU is an 8086); the QB20, 7R15 and "
                             "3T5x cards have one";
    auto r = kit_test::run_exe("sioecho", {}, {{"VORN_CARD", make_card("QB10")}, {"VORN_BUDGET", "1"}});
    EXPECT_EQ(r.code, 124);
    auto at = r.err.find(note);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(note, at + 1), std::string::npos) << "said once";
    auto v40 = kit_test::run_exe("sioecho", {}, {{"VORN_CARD", make_card("QB20")}, {"VORN_BUDGET", "1"}});
    EXPECT_EQ(v40.err.find("no V40 serial unit"), std::string::npos) << v40.err;
    EXPECT_EQ(kit_test::run_exe("gfxdemo", {}, {{"VORN_CARD", make_card("QB10")}}).err.find("serial unit"),
              std::string::npos);
}

// sioecho leaves the keyboard disabled; a program that then waits for a key is told why none comes.
TEST(HostNotes, AKeyWaitOnADisabledKeyboardSaysSo) {
    std::string card = make_card("QB20");
    std::string drive = kit_test::temp_dir("drive");
    kit_test::write_file(drive + "/PIC.BIN", std::string(1024, '\0'));
    Env env{{"VORN_CARD", card}, {"VORN_DRIVE_C", drive}};
    auto budget = env;
    budget.emplace_back("VORN_BUDGET", "1");
    EXPECT_EQ(kit_test::run_exe("sioecho", {}, budget).code, 124);
    auto r = kit_test::run_exe("lcdview", {"pic.bin"}, env);
    EXPECT_EQ(r.code, 123);
    EXPECT_NE(r.err.find("lcdview: the program waits for a key, but the keyboard is disabled (console selection 2, "
                         "0, as sioecho leaves it): a card reset (vcard reset " + card + ") enables it"),
              std::string::npos) << r.err;
    ASSERT_EQ(kit_test::run_exe("vcard", {"reset", card}).code, 0);
    env.emplace_back("VORN_KEYS", "q");
    EXPECT_EQ(kit_test::run_exe("lcdview", {"pic.bin"}, env).code, 0);
}

TEST(HostNotes, AMissingCardIsMadeOfAModelThatFits) {
    std::string dir = kit_test::temp_dir("none") + "/card";
    struct Row {
        const char* program;
        std::string fit;
    };
    for (const Row& row : {Row{"pullcard", " --model QB20"}, Row{"romlevel", ""}}) {
        auto r = kit_test::run_exe(row.program, {"A", "B"}, {{"VORN_CARD", dir}});
        EXPECT_EQ(r.code, 122) << row.program;
        EXPECT_EQ(r.err, std::string(row.program) + ": no card at " + dir + " (make one with: vcard make " + dir +
                             row.fit + ")\n");
    }
}

}  // namespace
