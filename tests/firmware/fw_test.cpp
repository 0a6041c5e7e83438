// The service binding: call routines, presence tests, lcd_console_open, tick_delay.
#include <gtest/gtest.h>

#include "firmware/fw.h"
#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/dos.h"

using namespace platform;
using kit_test::TestMachine;

namespace {

// Calls the card's firmware services from small programs on a test machine, with faults injected
// to make a group absent, mute or failing. The presence tests and call routines come first, then
// the opening of the LCD console step by step, then the tick delay, measured on the simulated
// clock, and last the identification data. Programs report through their exit code or output, and
// the test then looks at the device, screen or trace for effects a program cannot see.
TEST(Presence, AGroupMustTurn55IntoAA) {
    struct Case {
        std::string faults;
        int display, system;
    };
    for (auto c : {Case{"", 1, 1}, Case{"absent=80", 0, 1}, Case{"noanswer=87", 1, 0}, Case{"fail=80:00", 0, 1},
                   Case{"absent=80,absent=87", 0, 0}}) {
        TestMachine m;
        m->device<platform::CardFirmware>()->faults() = FwFaults::parse(c.faults);
        // Two answers share the exit code, display in bit 1 and system in bit 0: with "absent=80"
        // it is 0 * 2 + 1 = 1.
        auto r = m.run([](const Args&) { return fw_display_present() * 2 + fw_system_present(); });
        EXPECT_EQ(r.exit_code, c.display * 2 + c.system) << c.faults;
    }
}

TEST(Presence, ThePcHasNoCardGroups) {
    TestMachine m("PC");
    auto r = m.run([](const Args&) {
        return fw_display_present() + fw_system_present() + fw_graphics_present() + fw_setup_present();
    });
    EXPECT_EQ(r.exit_code, 0);
}

TEST(CallRoutines, PassTheBlockInCxBxAndReportTheStatus) {
    TestMachine m;
    auto r = m.run([](const Args&) {
        // The first argument is the block's length in bytes and the second its function number.
        // The exit code tells which step went wrong.
        fw_block get(4, 0x10);  // contrast
        if (fw_display_call(get.ptr()) != 0) return 1;
        fw_block bad(4, 0x7E);  // no such function
        if (fw_display_call(bad.ptr()) != -1 || bad.status() != 1) return 2;
        fw_block route(4, 4);
        route.set(2, 9);  // no such route
        if (fw_system_call(route.ptr()) != -1) return 3;
        // The answer was written into the caller's own block, and the two refused calls in between
        // used other blocks, so the contrast of 160 is still there to read.
        return get.getw(2) == 160 ? 0 : 4;
    });
    EXPECT_EQ(r.exit_code, 0);
    // AH is the group; BX and CX hold the offset and segment of the block
    bool seen = false;
    // A match at position 0 is a prefix test; AX=80 at the start of the value means that AH held
    // 0x80, the display group.
    for (auto& l : m->trace().lines())
        if (l.rfind("int 10 AX=80", 0) == 0) seen = true;
    EXPECT_TRUE(seen);
}

int open_and_report(const Args&) {
    uint16_t level = lcd_console_open();
    dos::printf("level %u", level);
    return 0;
}

// An empty err marks the row in which all steps succeed; otherwise it is the full message.
struct OpenCase {
    std::string faults;
    std::string err;
    int route_after;
};

class LcdConsoleOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(LcdConsoleOpen, EachFailingStepHasItsMessageAndExitOne) {
    const auto& c = GetParam();
    TestMachine m;
    m->device<platform::CardFirmware>()->faults() = FwFaults::parse(c.faults);
    auto r = m.run(open_and_report);
    if (c.err.empty()) {
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "level 5");
        EXPECT_EQ(m->device<platform::CardFirmware>()->console().transcript(), "level 5");  // output stays on the LCD
    } else {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.err);
        // The first two characters, newline and bell, are skipped because they are not visible
        // text. Twelve characters of the message are enough to find it on the screen.
        EXPECT_EQ(r.out, "");
        // after routing back, the message is on the video display
        EXPECT_NE(m->video().screen_text().find(c.err.substr(2, 12)), std::string::npos);
    }
    // Success leaves route 2 and each failure leaves 0, so a step that fails after the output has
    // been rerouted must undo the rerouting.
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, c.route_after);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LcdConsoleOpen,
    ::testing::Values(OpenCase{"", "", 2},
                      OpenCase{"absent=87", "\n\aSpecial interrupt 0x1A function code is not available.\n", 0},
                      OpenCase{"fail=87:04", "\n\aCouldn't reroute video output to LCD display.\n", 0},
                      OpenCase{"noanswer=80", "\n\aSpecial interrupt 0x10 function code is not available.\n", 0},
                      OpenCase{"fail=81:00", "\n\aCan't determine display availability.\n", 0},
                      OpenCase{"noanswer=81", "\n\aGraphics code doesn't respond to queries.\n", 0},
                      OpenCase{"unavailable", "\n\aDisplay isn't available.\n", 0}),
    kit_test::named([](const OpenCase& c) { return c.faults.empty() ? std::string("ok") : c.faults; }));

// A device that sets the BIOS tick count at a given moment, as a clock adjustment would.
struct TickSetter : TimedDevice {
    Machine& m;
    uint64_t at;
    uint32_t to;
    // Makes the change happen once. Without it each later advance would set the count again and
    // the clock would stand still at that value.
    bool done = false;
    TickSetter(Machine& mm, uint64_t a, uint32_t t) : m(mm), at(a), to(t) {}
    std::string name() const override { return "ticksetter"; }
    void advance(uint64_t now) override {
        if (!done && now >= at) {
            done = true;
            m.set_tick_count(to);
        }
    }
};

uint64_t delay_ns(Machine& m, uint32_t start, uint16_t ticks) {
    m.set_tick_count(start);
    // Static, so that a lambda without captures can read it. It is assigned separately because a
    // static initializer runs only once, and a second call would keep the first call's count.
    static uint16_t n;
    n = ticks;
    uint64_t t0 = m.clock().now_ns();
    auto r = run_program(m, [](const Args&) {
        tick_delay(n);
        return 0;
    }, {});
    EXPECT_EQ(r.exit_code, 0) << r.stopped;
    return m.clock().now_ns() - t0;
}

TEST(TickDelay, CountsTicks) {
    TestMachine m;
    uint64_t ns = delay_ns(*m, 1000, 73);
    // The wait can begin anywhere within a tick, so 73 ticks may last up to one tick less or more.
    EXPECT_GE(ns, ns_for_ticks(72));
    EXPECT_LE(ns, ns_for_ticks(74));
    EXPECT_LT(delay_ns(*m, 1000, 0), 1'000'000u);  // 0 ticks: at once
}

TEST(TickDelay, AcrossMidnightItWaitsTheFullCount) {
    TestMachine m;
    // Starting 5 ticks before midnight and waiting 10, the counter wraps after 5 and must read 5
    // at the end. The elapsed time shows that the wait was not cut short at the wrap.
    uint64_t ns = delay_ns(*m, TICKS_PER_DAY - 5, 10);
    EXPECT_GE(ns, ns_for_ticks(9));
    EXPECT_LE(ns, ns_for_ticks(11));
    EXPECT_EQ(m->tick_count(), 5u);
}

TEST(TickDelay, AnEndBeforeMidnightEndsWhenTheCounterIsSeenToWrap) {
    TestMachine m;
    // 100 ticks from 0x180000 would end at 0x180064, before midnight; the counter is set
    // to 3 (past midnight) one tick later, so the wait ends there, not 0x180064 ticks later.
    m->add_device(std::make_unique<TickSetter>(*m, m->clock().now_ns() + ns_for_ticks(1), 3));
    uint64_t ns = delay_ns(*m, 0x180000, 100);
    EXPECT_LE(ns, ns_for_ticks(3));
}

TEST(Identification, SignatureAndRevisionComeFromTheRom) {
    TestMachine m("7R15", {{"bios.revision", "2.1d"}});
    auto r = m.run([](const Args&) {
        auto rev = read_bios_revision();
        // The letter is stored counting from zero, so the 'd' of 2.1d is held as 3 and added to
        // 'a' for printing.
        dos::printf("%s %u.%u%c", card_signature().c_str(), rev.major, rev.minor, 'a' + rev.letter);
        return 0;
    });
    EXPECT_EQ(r.out, "VORN7R15 2.1d");
}

}  // namespace
