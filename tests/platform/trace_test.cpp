// The bus trace's lines for what a program does to the machine itself:
// every change of an interrupt vector, however it was made.
#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/dos.h"

using namespace platform;
using kit_test::TestMachine;

namespace {

std::vector<std::string> vector_lines(Machine& m) {
    std::vector<std::string> v;
    for (const auto& l : m.trace().lines())
        if (l.rfind("vec ", 0) == 0) v.push_back(l);
    return v;
}

std::string hex_ptr(FarPtr p) {
    char b[16];
    snprintf(b, sizeof b, "%04X:%04X", p.seg, p.off);
    return b;
}

TEST(VectorTrace, EveryChangeShowsOnceWithTheOldAndTheNewAddress) {
    TestMachine m;
    static FarPtr bios_1b, handler, bios_23;
    auto r = m.run([] {
        bios_1b = getvect(0x1B);
        bios_23 = getvect(0x23);
        setvect(0x1B, [] {});
        handler = getvect(0x1B);
        setvect(0x1B, handler);  // the same address again: no change
        setvect(0x1B, bios_1b);
        // int 21h function 25h, as a DOS program sets a vector
        Regs regs;
        regs.ax = 0x2523, regs.ds = 0x1234, regs.dx = 0x5678;
        int86x(0x21, regs);
        // Written into the table directly: a whole entry, then half of one.
        poked(MK_FP(0, 0x60 * 4), 0xABCD0010);
        pokew(MK_FP(0, 0x61 * 4 + 2), 0x9999);
        // A block write across two entries.
        uint8_t bytes[6] = {1, 0, 2, 0, 3, 0};
        write_mem(MK_FP(0, 0x62 * 4 + 2), bytes, 6);
        pokeb(MK_FP(0, 0x400), 1);  // the BIOS data area is not the table
    });
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    auto v = vector_lines(*m);
    ASSERT_EQ(v.size(), 7u) << ::testing::PrintToString(v);
    EXPECT_EQ(v[0], "vec 1B " + hex_ptr(bios_1b) + " -> " + hex_ptr(handler));
    EXPECT_EQ(v[1], "vec 1B " + hex_ptr(handler) + " -> " + hex_ptr(bios_1b));
    EXPECT_EQ(v[2], "vec 23 " + hex_ptr(bios_23) + " -> 1234:5678");
    EXPECT_EQ(v[3].substr(0, 7), "vec 60 ");
    EXPECT_EQ(v[3].substr(16), " -> ABCD:0010");
    EXPECT_EQ(v[4].substr(0, 7), "vec 61 ");
    EXPECT_EQ(v[4].substr(20), "9999:" + v[4].substr(12, 4)) << v[4];  // the offset stays
    EXPECT_EQ(v[5].substr(0, 7), "vec 62 ");
    EXPECT_EQ(v[5].substr(v[5].size() - 9, 4), "0001");  // its segment
    EXPECT_EQ(v[6].substr(0, 7), "vec 63 ");
    EXPECT_EQ(v[6].substr(v[6].size() - 9), "0003:0002");
}

}  // namespace
