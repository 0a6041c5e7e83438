// A run held in a loop of host code that never reaches the machine still ends on its budget, on
// SIGTERM, and on the host escape, within a moment.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "kit_test.h"
#include "on_terminal.h"

namespace {

const std::string FOREVER = "100000000000000";  // rounds: hours of host time

// Its exit code; a run still held after `seconds` is killed (it hears nothing else).
int ended(kit_test::Background& run, int seconds) {
    int code = run.wait(seconds);
    if (code < 0) ::kill(run.pid, SIGKILL);
    return code;
}

TEST(HostLoop, TheBudgetEndsIt) {
    auto t0 = std::chrono::steady_clock::now();
    kit_test::Background run(HOST_LOOP, {FOREVER}, {{"VORN_BUDGET", "1"}});
    EXPECT_EQ(ended(run, 10), 124);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    std::string said = kit_test::read_file(run.out);
    EXPECT_NE(said.find("hostloop: run budget of 1.000 s used up (the run was held in host code)"), std::string::npos)
        << said;
}

TEST(HostLoop, SigtermEndsIt) {
    kit_test::Background run(HOST_LOOP, {FOREVER});
    usleep(500000);
    ::kill(run.pid, SIGTERM);
    EXPECT_EQ(ended(run, 5), 143);
    std::string said = kit_test::read_file(run.out);
    EXPECT_NE(said.find("hostloop: stopped from the host"), std::string::npos) << said;
}

// A loop of a given length ends as it would: the watchdog has no say in a run that is not stopped.
TEST(HostLoop, AShortLoopEndsByItself) {
    auto r = kit_test::run_exe(HOST_LOOP, {"1000000"}, {{"VORN_BUDGET", "1"}});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "working\ndone\n");
}

}  // namespace

namespace {

TEST(HostLoop, TheHostEscapeEndsIt) {
    kit_test::OnTerminal t(HOST_LOOP, {FOREVER}, {});
    ASSERT_TRUE(t.shows("working"));
    t.type("\x1dq");
    EXPECT_EQ(t.exit_code(5000), 143) << t.err();
    EXPECT_NE(t.err().find("hostloop: stopped from the host"), std::string::npos) << t.err();
    EXPECT_TRUE(t.settings_unchanged());
}

}  // namespace
