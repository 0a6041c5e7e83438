// The machine model behind the seam: memory, heap, time and ticks,
// interrupts and vectors, the budget, keys and Ctrl-C.
#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/dos.h"
#include "platform/machine/dos_services.h"

using namespace platform;
using kit_test::TestMachine;

namespace {

TEST(Memory, FarPointersAndRomAreWhereTheyShouldBe) {
    TestMachine m;
    auto r = m.run([](const Args&) {
        // seg:off aliases reach the same byte
        pokeb(MK_FP(0x1234, 0x0010), 0x5A);
        // 0x1234 * 16 + 0x10 and 0x1235 * 16 + 0 both come to linear 0x12350.
        if (peekb(MK_FP(0x1235, 0x0000)) != 0x5A) return 1;
        // a 16-bit value at an odd address is little-endian
        pokew(MK_FP(0x2000, 0x0001), 0xBEEF);
        if (peekb(MK_FP(0x2000, 1)) != 0xEF || peekb(MK_FP(0x2000, 2)) != 0xBE) return 2;
        // the BIOS ROM ignores writes
        uint8_t before = peekb(MK_FP(0xF000, 0xFF00));
        // Adding one, with wrap at 0xFF, gives a value that differs from the old one, so a write
        // that got through would show.
        pokeb(MK_FP(0xF000, 0xFF00), uint8_t(before + 1));
        if (peekb(MK_FP(0xF000, 0xFF00)) != before) return 3;
        // the signature at F000:FF00 is also FFF0:0000
        std::string sig;
        // 0xF000 * 16 + 0xFF00 and 0xFFF0 * 16 are both 0xFFF00, so this reads the signature
        // through the other segment.
        for (uint16_t i = 0; i < 8; i++) sig += char(peekb(MK_FP(0xFFF0, i)));
        return sig == "VORNQB10" ? 0 : 4;
    });
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Memory, DivisorTableIsInTheRom) {
    TestMachine m;
    // 1843200 / 16 / 9600 = 12, code 11; 1843200 / 16 / 115200 = 1, code 15
    EXPECT_EQ(m->memory().read16(0xFFF1E + 2 * 11), 12);
    // Entries are 16-bit words, so code 15 sits 30 bytes in, at 0xFFF3C.
    EXPECT_EQ(m->memory().read16(0xFFF1E + 2 * 15), 1);
    EXPECT_EQ(m->memory().read16(0xFFF1E + 2 * 0), 1047);
}

TEST(FarHeap, AllocatesFreesAndCoalesces) {
    FarHeap h;
    h.reset(0x2000, 0x3000);  // 64 KB
    // Together these take 0xF000 of the 0x10000 bytes. At most 0x1000 is left, so the request for
    // 0x2000 below must fail.
    FarPtr a = h.alloc(0x8000), b = h.alloc(0x7000);
    EXPECT_FALSE(a.null());
    EXPECT_FALSE(b.null());
    EXPECT_EQ(a.off, 0);
    EXPECT_TRUE(h.alloc(0x2000).null());  // no room left
    EXPECT_TRUE(h.free(a));
    EXPECT_FALSE(h.free(a));  // twice is refused
    EXPECT_TRUE(h.free(b));
    // Had the freed blocks stayed apart, the largest would be 0x8000, the size of the first.
    EXPECT_EQ(h.largest_free(), 0x10000u);  // back to one block
    FarPtr big = h.alloc(0x10000);
    // The full 64 KB fits from the heap's first segment, so the heap keeps no header of its own
    // inside the range.
    EXPECT_EQ(big.seg, 0x2000);
}

TEST(StackBlock, IsZeroedAndFreedInOrder) {
    TestMachine m;
    auto r = m.run([](const Args&) {
        FarPtr first;
        {
            StackBlock a(6);
            // The address is copied out because the block itself is gone when it is compared with
            // the third one.
            first = a.ptr();
            // This mark makes the last check mean something: the third block takes the same bytes
            // and would read 0x55 there if it were not zeroed.
            a.set(2, 0x55);
            StackBlock b(10);
            if (b.ptr().linear() >= a.ptr().linear()) return 1;  // the stack grows down
        }
        StackBlock c(6);
        if (!(c.ptr() == first)) return 2;  // the same place again
        return c.get(2) == 0 ? 0 : 3;
    });
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Ticks, AboutEighteenASecondAndOnlyWithInterruptsOn) {
    TestMachine m;
    m->set_tick_count(100);
    m->bus_cycle(10'000'000'000ULL);  // 10 s
    // The PC timer ticks about 18.2065 times a second, so 10 s gives 182.07, of which 182 are
    // whole ticks.
    EXPECT_EQ(m->tick_count(), 100u + 182u);
    m->set_iflag(false);
    m->bus_cycle(1'000'000'000ULL);
    EXPECT_EQ(m->tick_count(), 282u);  // the timer interrupt cannot be taken
    m->set_iflag(true);                // ... until the flag is set again
    // At 11 s the total is 200.27 ticks. The 18 that fell due while the flag was clear are all
    // made up, not merged into one.
    EXPECT_EQ(m->tick_count(), 100u + 200u);
}

TEST(Ticks, WrapAtMidnightWithTheFlag) {
    TestMachine m;
    m->set_tick_count(TICKS_PER_DAY - 2);
    m->bus_cycle(ns_for_ticks(5));
    // Five ticks from two before midnight run: last of the day, 0, 1, 2, 3.
    EXPECT_EQ(m->tick_count(), 3u);
    auto res = m.run([](const Args&) {
        Regs q;
        q.set_ah(0);
        int86x(0x1A, q);
        bool flag = q.al() != 0;
        q.set_ah(0);
        int86x(0x1A, q);  // reading it clears it
        // Bit 0 holds the first reading and bit 1 the second. Exit code 1 means set, then cleared;
        // 3 would mean the flag outlived its reading.
        return (flag ? 1 : 0) | (q.al() ? 2 : 0);
    });
    EXPECT_EQ(res.exit_code, 1);
}

TEST(Budget, StopsAProgramThatWaitsForEver) {
    TestMachine m;
    m->clock().set_budget_ns(2'000'000'000ULL);
    auto r = m.run([](const Args&) {
        for (;;) inp(0x3FD);
        // Not reached, but it gives the lambda its int return type.
        return 0;
    });
    EXPECT_EQ(r.exit_code, stop_code::BUDGET);
    EXPECT_NE(r.stopped.find("budget"), std::string::npos);
    EXPECT_GE(m->clock().now_ns(), 2'000'000'000ULL);
}

TEST(Keys, AProgramWaitingForAKeyThatCannotComeIsStopped) {
    TestMachine m;
    auto r = m.run([](const Args&) { return dos::getch(); }, {}, "");
    EXPECT_EQ(r.exit_code, stop_code::NO_MORE_KEYS);
}

TEST(Keys, ScriptedKeysArriveInOrderAndAfterTheirWait) {
    TestMachine m;
    auto r = m.run(
        [](const Args&) {
            Machine& mm = current_machine();
            int a = dos::getch();
            int b = dos::getch();
            // Read before the next key is asked for, so it covers the 500 ms wait that stands
            // before Enter in the script.
            uint64_t waited = mm.clock().now_ns();
            // A function key takes two reads: 0 first, then its scan code, 0x3B for F1.
            // Declarators are evaluated left to right, so the order is fixed.
            int ext = dos::getch(), scan = dos::getch();
            if (a != 'y' || b != '\r' || ext != 0 || scan != 0x3B) return 1;
            return waited >= 500'000'000ULL ? 0 : 2;
        },
        {}, "y{wait:500}{enter}{f1}");
    EXPECT_EQ(r.exit_code, 0) << r.stopped;
}

TEST(Keys, ScriptErrorsNameTheItem) {
    EXPECT_THROW(parse_key_script("{nosuchkey}"), std::invalid_argument);
    EXPECT_THROW(parse_key_script("{enter"), std::invalid_argument);
    auto k = parse_key_script("A{ctrl-c}{alt-x}");
    ASSERT_EQ(k.size(), 3u);
    // The scan code is in the high byte and the character in the low one: 0x1E and 'A' here, 0x2E
    // and 3 for Ctrl-C. Alt-X has no character, so its low byte is 0.
    EXPECT_EQ(k[0].code, 0x1E41);
    EXPECT_EQ(k[1].code, 0x2E03);
    EXPECT_EQ(k[2].code, 0x2D00);
}

TEST(CtrlC, DosEndsTheProgramAtItsNextCheck) {
    TestMachine m;
    auto r = m.run(
        [](const Args&) {
            for (int i = 0; i < 1000; i++) dos::kbhit();
            return 0;
        },
        {}, "{ctrl-c}");
    EXPECT_EQ(r.exit_code, stop_code::CTRL_C);
}

TEST(CtrlBreak, AProgramHandlerOnInt1BKeepsTheProgramRunning) {
    TestMachine m;
    // Static, because a lambda without captures can still reach it. It is reset before the run, so
    // repeating the test in one process starts from zero.
    static int breaks;
    breaks = 0;
    auto r = m.run(
        [](const Args&) {
            Machine& mm = current_machine();
            FarPtr old = getvect(0x1B);
            setvect(0x1B, [] { breaks++; });
            // The loop has to outlast the script's 100 ms wait, or the break would come too late
            // to be counted.
            for (int i = 0; i < 2000; i++) {
                dos::kbhit();
                mm.idle();
            }
            setvect(0x1B, old);
            return breaks;
        },
        {}, "{wait:100}{break}");
    EXPECT_EQ(r.exit_code, 1);
}

TEST(Interrupts, HardwareInterruptReachesTheProgramHandlerWhenAllowed) {
    TestMachine m;
    static int calls;
    calls = 0;
    auto r = m.run([](const Args&) {
        Machine& mm = current_machine();
        setvect(0x0C, [] {
            calls++;
            outp(0x20, 0x20);  // end of interrupt
        });
        // IRQ 4 is bit 4 of the mask register, 0x10, and arrives on vector 8 + 4 = 0x0C. Reading
        // the mask first keeps the other lines as they were.
        outp(0x21, uint8_t(inp(0x21) | 0x10));  // IRQ 4 masked
        mm.pic().raise(4);
        // The value does not matter; the port access is a bus cycle, at which a deliverable
        // request would be taken.
        inp(0x60);
        if (calls != 0) return 1;
        outp(0x21, uint8_t(inp(0x21) & ~0x10));  // unmasked: delivered at the next cycle
        if (calls != 1) return 2;
        disable();
        mm.pic().raise(4);
        inp(0x60);
        if (calls != 1) return 3;
        enable();  // delivered as the flag goes on
        return calls == 2 ? 0 : 4;
    });
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Interrupts, NoEndOfInterruptBlocksTheNextOne) {
    TestMachine m;
    static int calls;
    calls = 0;
    auto r = m.run([](const Args&) {
        Machine& mm = current_machine();
        // No end-of-interrupt is sent here, so IRQ 4 stays in service after the first call.
        setvect(0x0C, [] { calls++; });
        outp(0x21, uint8_t(inp(0x21) & ~0x10));
        mm.pic().raise(4);
        inp(0x60);
        // This second request is remembered while the first is in service, not dropped.
        mm.pic().raise(4);
        inp(0x60);
        if (calls != 1) return 1;
        // The held request is delivered within this write, so the count is already 2 on the next
        // line.
        outp(0x20, 0x20);
        return calls == 2 ? 0 : 2;
    });
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Vectors, SavedVectorCanBeChainedAndPutBack) {
    TestMachine m;
    auto r = m.run([](const Args&) {
        FarPtr bios = getvect(0x1A);
        static FarPtr chained;
        chained = bios;
        static int seen;
        seen = 0;
        setvect(0x1A, [] {
            seen++;
            Regs q;
            q.set_ah(0);
            // The chain goes to the saved address. Raising 0x1A again from here would enter this
            // same handler without end.
            call_interrupt(chained, q);
        });
        Regs r;
        r.set_ah(0);
        int86x(0x1A, r);
        setvect(0x1A, bios);
        int86x(0x1A, r);
        // Two interrupts were raised but one was counted, which shows that the second went
        // straight to the restored vector.
        return seen == 1 && getvect(0x1A) == bios ? 0 : 1;
    });
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Exit, UnwindsFromDeepInsideAndRunsDestructors) {
    TestMachine m;
    static bool destroyed;
    destroyed = false;
    struct Guard {
        ~Guard() { destroyed = true; }
    };
    auto r = m.run([](const Args&) {
        Guard g;
        StackBlock b(8);
        // The exit is called one function further in, so it has to leave two frames, and the guard
        // and stack block in the outer one must be destroyed on the way.
        [] { dos::exit(42); }();
        return 0;
    });
    EXPECT_EQ(r.exit_code, 42);
    EXPECT_TRUE(destroyed);
}

TEST(Exit, JumpIntoNowhereStopsTheRunWithAFault) {
    TestMachine m;
    auto r = m.run([](const Args&) {
        Regs q;
        far_call(MK_FP(0xC800, 0x0003), q);
        return 0;
    });
    EXPECT_EQ(r.exit_code, stop_code::MACHINE_FAULT);
    // The message has to give the target as segment:offset, so the bad jump can be traced.
    EXPECT_NE(r.stopped.find("C800:0003"), std::string::npos);
}

TEST(Ports, EmptyPortsReadFFAndTheTraceRecordsAccesses) {
    TestMachine m;
    auto r = m.run([](const Args&) {
        outp(0x2F8 + 4, 0x10);
        return int(inp(0x2F8 + 4));
    });
    // The 0x10 just written is not read back: with no device at 0x2FC the bus gives 0xFF, which
    // becomes the exit code.
    EXPECT_EQ(r.exit_code, 0xFF);
    const auto& t = m->trace().lines();
    EXPECT_NE(std::find(t.begin(), t.end(), "out 02FC <- 10"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "in 02FC -> FF"), t.end());
}

}  // namespace

namespace {

TEST(Pacing, RealTimeHoldsVirtualTimeToTheWallClock) {
    platform::Clock c;
    c.set_real_time(true);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; i++) c.advance(2'000'000);  // 100 ms of virtual time
    auto wall = std::chrono::steady_clock::now() - t0;
    // The 5 ms below the nominal 100 leave room for small errors in pacing.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(wall).count(), 95);
    platform::Clock v;  // virtual pacing takes no wall time to speak of
    t0 = std::chrono::steady_clock::now();
    // One hour of virtual time, which must pass in under a second of real time.
    v.advance(3'600'000'000'000ULL);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

}  // namespace

namespace {

TEST(Programs, EachRunHasAllOfMemoryAgain) {
    kit_test::TestMachine m;
    auto grab = [](const platform::Args&) {
        // Neither block is freed by the program. Two runs' worth is 1,060,000 bytes, more than 1
        // MB, so the second run would already fail if the first one's memory were not given back.
        platform::static_alloc(30000);
        return platform::farmalloc(500000).null() ? 1 : 0;
    };
    for (int run = 0; run < 4; run++) EXPECT_EQ(m.run(grab).exit_code, 0) << "run " << run;
}

}  // namespace
