// The PC's two interrupt controllers: the second one's requests come in on the
// first one's IRQ 2, so they are delivered only when IF, both masks and both
// in-service registers allow, and the handler owes an end-of-interrupt to each.
#include <gtest/gtest.h>

#include <vector>

#include "kit_test.h"
#include "platform/machine/pic_second.h"

using namespace platform;
using kit_test::TestMachine;

namespace {

// Every vector of IRQ 3 to 15 counts its calls in `taken`, and sends no EOI.
std::vector<uint8_t> taken;

void count_vectors() {
    taken.clear();
    for (uint8_t v : {0x0B, 0x0C, 0x71, 0x72, 0x73}) setvect(v, [v] { taken.push_back(v); });
}

uint8_t in_service(uint16_t command_port) {
    outp(command_port, 0x0B);  // OCW3: read the in-service register
    uint8_t v = inp(command_port);
    outp(command_port, 0x0A);
    return v;
}

TEST(SecondPic, MaskedRequestIsHeldAndDeliveredWhenUnmasked) {
    TestMachine m("PC");
    auto r = m.run([](const Args&) {
        Machine& mm = current_machine();
        count_vectors();
        outp(0xA1, 0xFF);  // all masked on the second controller
        mm.pic().raise(10);
        inp(0x61);
        EXPECT_TRUE(taken.empty());
        outp(0xA1, uint8_t(~0x04));  // IRQ 10 open: taken at this boundary
        EXPECT_EQ(taken, std::vector<uint8_t>{0x72});
        EXPECT_EQ(in_service(0xA0), 0x04);
        EXPECT_EQ(in_service(0x20), 0x04);  // the cascade input is in service above
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
}

TEST(SecondPic, CascadeMaskedOnTheFirstControllerHoldsItToo) {
    TestMachine m("PC");
    auto r = m.run([](const Args&) {
        Machine& mm = current_machine();
        count_vectors();
        outp(0xA1, 0x00);
        outp(0x21, uint8_t(inp(0x21) | 0x04));
        mm.pic().raise(9);
        inp(0x61);
        EXPECT_TRUE(taken.empty());
        outp(0x21, uint8_t(inp(0x21) & ~0x04));
        EXPECT_EQ(taken, std::vector<uint8_t>{0x71});
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
}

TEST(SecondPic, NothingWhileTheInterruptFlagIsClear) {
    TestMachine m("PC");
    auto r = m.run([](const Args&) {
        Machine& mm = current_machine();
        count_vectors();
        outp(0xA1, 0x00);
        disable();
        mm.pic().raise(11);
        for (int i = 0; i < 100; i++) inp(0x61);
        EXPECT_TRUE(taken.empty());
        enable();  // taken as the flag goes on
        EXPECT_EQ(taken, std::vector<uint8_t>{0x73});
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
}

// After IRQ 10, requests wait on IRQ 10 again, IRQ 11 and the first
// controller's IRQ 3. One end-of-interrupt frees only its own controller.
struct EoiCase {
    uint16_t first_eoi;
    std::vector<uint8_t> after_first, after_both;
};
class BothEnds : public ::testing::TestWithParam<EoiCase> {};
TEST_P(BothEnds, SecondControllersRequestWaitsForBoth) {
    TestMachine m("PC");
    static EoiCase c;
    c = GetParam();
    auto r = m.run([](const Args&) {
        Machine& mm = current_machine();
        count_vectors();
        outp(0xA1, 0x00);
        outp(0x21, uint8_t(inp(0x21) & ~0x08));  // IRQ 3 open as well
        mm.pic().raise(10);
        inp(0x61);
        mm.pic().lower(10);
        mm.pic().raise(10);
        mm.pic().raise(11);
        mm.pic().raise(3);
        inp(0x61);
        EXPECT_EQ(taken, std::vector<uint8_t>{0x72});
        taken.clear();
        outp(c.first_eoi, 0x20);
        EXPECT_EQ(taken, c.after_first);
        taken.clear();
        outp(c.first_eoi == 0xA0 ? 0x20 : 0xA0, 0x20);
        EXPECT_EQ(taken, c.after_both);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
}
INSTANTIATE_TEST_SUITE_P(
    Order, BothEnds,
    ::testing::Values(
        // the second controller's EOI: IRQ 2 is still in service above, so nothing at or below it
        EoiCase{0xA0, {}, {0x72}},
        // the first's: IRQ 3 may come, the second controller still holds IRQ 10 in service
        EoiCase{0x20, {0x0B}, {0x72}}),
    [](const auto& info) { return info.param.first_eoi == 0xA0 ? "SecondControllerFirst" : "FirstControllerFirst"; });

TEST(SecondPic, HigherLevelOnTheSecondControllerGetsThroughOnceTheFirstIsDone) {
    TestMachine m("PC");
    auto r = m.run([](const Args&) {
        Machine& mm = current_machine();
        count_vectors();
        outp(0xA1, 0x00);
        mm.pic().raise(11);
        inp(0x61);
        outp(0x20, 0x20);  // the first controller's EOI only: IRQ 11 still in service below
        mm.pic().raise(9);
        inp(0x61);
        EXPECT_EQ(taken, (std::vector<uint8_t>{0x73, 0x71}));
        EXPECT_EQ(in_service(0xA0), 0x0A);  // 9 and 11
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
}

// A device that asks again as soon as its handler ends (the handler never
// clears it) gets one interrupt per boundary, and the program still runs.
TEST(Interrupts, OneHardwareInterruptPerInstructionBoundary) {
    TestMachine m("PC");
    auto r = m.run([](const Args&) {
        Machine& mm = current_machine();
        static Machine* machine;
        static int calls;
        machine = &mm;
        calls = 0;
        setvect(0x0C, [] {
            calls++;
            machine->pic().raise(4);
            outp(0x20, 0x20);
        });
        outp(0x21, uint8_t(inp(0x21) & ~0x10));
        mm.pic().raise(4);
        int before = calls;
        for (int i = 0; i < 10; i++) inp(0x61);
        EXPECT_EQ(calls - before, 10);
        outp(0x21, uint8_t(inp(0x21) | 0x10));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
