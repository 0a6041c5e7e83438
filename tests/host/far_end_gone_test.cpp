// A host line whose far end goes away in the middle of a run (socat ended, an adapter
// pulled out): every program that holds one ends with the device named and its exit code,
// its terminal as it found it, and its card saved.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <vector>

#include "kit_test.h"
#include "on_terminal.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

std::string dos_name(const std::string& host_path) {
    std::string n = "C:" + host_path;
    for (auto& c : n)
        if (c == '/') c = '\\';
    return n;
}

struct GoneCase {
    std::string name, program;
    std::string model;      // the card it runs on ("": a PC program, or the stand-alone client)
    std::string shown;      // on the screen once it is under way
    std::string key;        // typed once the far end has gone
    int exit_code;
    // The arguments and the environment, given the line's device, a folder and the card.
    std::function<std::vector<std::string>(const std::string& dev, const std::string& dir)> args;
    std::function<Env(const std::string& dev, const std::string& card)> env;
};

Env com1(const std::string& dev, const std::string&) { return {{"VORN_COM1", "tty:" + dev}}; }
Env scu(const std::string& dev, const std::string& card) {
    return {{"VORN_SCU", "tty:" + dev}, {"VORN_CARD", card}};
}

const GoneCase CASES[] = {
    {"TinytermInteractive", "tinyterm", "", "Type F9 to exit", "x", 125,
     [](auto&, auto&) { return std::vector<std::string>{"COM1", "9600"}; }, com1},
    {"TinytermSendMode", "tinyterm", "", "Sending command line parameters", "", 125,
     [](auto&, auto&) { return std::vector<std::string>{"COM1", "9600", "DIR"}; }, com1},
    {"Pullfile", "pullfile", "", "T1", "", 125,
     [](auto&, const std::string& dir) {
         return std::vector<std::string>{"F1", dos_name(dir + "/got.bin"), "3F8", "9600"};
     },
     com1},
    {"Bootfeed", "bootfeed", "", "Vorn Systems RIPL server utility.", "", 125,
     [](auto&, const std::string& dir) {
         kit_test::write_file(dir + "/image.bin", std::string(3000, 'x'));
         return std::vector<std::string>{dos_name(dir + "/image.bin")};
     },
     com1},
    {"Xferhost", "xferhost", "3T50", "Sends files to PULLFILE client", "", 125,
     [](auto&, auto&) { return std::vector<std::string>{"9600"}; }, scu},
    {"Pullcard", "pullcard", "QB20", "", "", 125,
     [](auto&, auto&) { return std::vector<std::string>{"F1", "GOT.BIN", "9600"}; }, scu},
    {"Riplcard", "riplcard", "", "", "", 2,
     [](const std::string& dev, auto&) { return std::vector<std::string>{dev}; },
     [](auto&, auto&) { return Env{}; }},
};

class FarEndGone : public ::testing::TestWithParam<GoneCase> {};

TEST_P(FarEndGone, TheRunEndsCleanly) {
    const GoneCase& c = GetParam();
    kit_test::PtyPair pty;
    ASSERT_TRUE(pty.ready()) << "socat made no pty pair";
    std::string dir = kit_test::temp_dir("gone"), card = dir + "/card";
    if (!c.model.empty()) ASSERT_EQ(kit_test::run_exe("vcard", {"make", card, "--model", c.model}).code, 0);
    Env env = c.env(pty.a, card);
    env.push_back({"VORN_DRIVE_C", dir});
    env.push_back({"VORN_BUDGET", "60"});
    kit_test::OnTerminal t(c.program, c.args(pty.a, dir), env);
    if (c.shown.empty()) t.watch(1500);
    else ASSERT_TRUE(t.shows(c.shown, 10000)) << t.screen() << t.err();
    t.watch(300);
    ::kill(pty.pid, SIGTERM);
    waitpid(pty.pid, nullptr, 0);
    pty.pid = -1;
    t.watch(300);
    if (!c.key.empty()) t.type(c.key);
    ASSERT_EQ(t.exit_code(10000), c.exit_code) << t.screen() << t.err();
    std::string err = t.err();
    EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
    // Named as the device's own failure: a hang-up, or a read or write the device refused.
    std::string named = c.program + ": serial device " + pty.a + ": ";
    ASSERT_NE(err.find(named), std::string::npos) << err;
    std::string why = err.substr(err.find(named) + named.size());
    EXPECT_TRUE(why.rfind("the line has hung up (its far end has gone)", 0) == 0 ||
                why.rfind("write failed: ", 0) == 0 || why.rfind("read failed: ", 0) == 0)
        << err;
    EXPECT_TRUE(t.settings_unchanged()) << "the terminal is not as the program found it";
    if (!c.model.empty()) {
        auto shown = kit_test::run_exe("vcard", {"show", card});
        EXPECT_EQ(shown.code, 0) << shown.out << shown.err;
    }
}
INSTANTIATE_TEST_SUITE_P(Programs, FarEndGone, ::testing::ValuesIn(CASES),
                         kit_test::named([](const GoneCase& c) { return c.name; }));

}  // namespace
