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

TEST(TraceJson, EachKindOfLineAsAnObjectWithItsFields) {
    const std::pair<const char*, const char*> cases[] = {
        {"in 03FD -> 60", R"({"kind":"in","port":"03FD","value":"60"})"},
        {"out 03FB <- 83", R"({"kind":"out","port":"03FB","value":"83"})"},
        {"int 1A AX=8700 BX=FFD8 CX=1000 DX=0000",
         R"({"kind":"int","vector":"1A","ax":"8700","bx":"FFD8","cx":"1000","dx":"0000"})"},
        {"fw 81:09 at 1000:FFD8 [09 00] -> [09 00] data 2000:0010 [55 AA]",
         R"({"kind":"fw","group":"81","function":"09","at":"1000:FFD8","before":"09 00","after":"09 00","data_at":"2000:0010","data":"55 AA"})"},
        {"rom D000 fn 09 at 1000:0010 [09 00] -> [09 00] data 1000:0200 crc32 0123ABCD",
         R"({"kind":"rom","segment":"D000","function":"09","at":"1000:0010","before":"09 00","after":"09 00","data_at":"1000:0200","data_crc32":"0123ABCD"})"},
        {"flash page E0000 written", R"({"kind":"flash page","linear":"E0000","result":"written"})"},
        {R"(dos write 2 "a\"b\\c\n\x07\xC9")", R"({"kind":"dos write","stream":"2","text":"a\"b\\c\u000a\u0007\u00c9"})"},
        // Not a line of the grammar (a form cut short, lower-case hex): kept whole as text.
        {"in 03fd -> 60", R"({"kind":"other","text":"in 03fd -> 60"})"},
        {"fw 81:09 at 1000:FFD8 [09 00] ->", R"({"kind":"other","text":"fw 81:09 at 1000:FFD8 [09 00] ->"})"},
    };
    for (auto& [line, json] : cases) EXPECT_EQ(trace_json(line), json) << line;
}

TEST(TraceJson, ADosWriteEscapesWhatWouldEndOrBendItsText) {
    TestMachine m;
    auto r = m.run([] { dos::out("say \"C:\\DOS\"\n"); });
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    std::string line;
    for (auto& l : m->trace().lines())
        if (l.rfind("dos write", 0) == 0) line = l;
    EXPECT_EQ(line, R"(dos write 1 "say \"C:\\DOS\"\n")");
    EXPECT_EQ(trace_json(line), R"({"kind":"dos write","stream":"1","text":"say \"C:\\DOS\"\u000a"})");
}

}  // namespace
