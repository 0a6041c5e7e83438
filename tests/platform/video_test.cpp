// The text screen as the video BIOS draws on it: characters with attributes,
// writes in place, windows scrolled both ways, and what the terminal is told.
#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/machine/pc_bios.h"

using kit_test::TestMachine;
using platform::Regs;

namespace {

struct Bios {
    platform::Machine& m;
    Regs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        Regs r;
        r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
        platform::pc_bios_video(m, r);
        return r;
    }
    void at(int row, int col) { call(0x0200, 0, 0, uint16_t(row << 8 | col)); }
    void type(const std::string& s) {
        for (char c : s) call(uint16_t(0x0E00 | uint8_t(c)));
    }
};

struct CellsSeen : platform::VideoSink {
    void text(platform::Stream, std::string_view) override {}
    void cells(int row, int col, std::string_view chars, std::string_view attrs) override {
        seen.push_back(std::to_string(row) + "," + std::to_string(col) + " " + std::string(chars) + " " +
                       std::to_string(uint8_t(attrs[0])));
    }
    std::vector<std::string> seen;
};

TEST(TextScreen, WritesInPlaceWithAndWithoutAttributes) {
    TestMachine m("PC");
    Bios b{*m};
    auto sink = std::make_shared<CellsSeen>();
    m->video().set_sink(sink);
    b.at(2, 78);
    b.call(0x0941, 0x001E, 4);  // four 'A' in yellow on blue, from the end of row 2 into row 3
    EXPECT_EQ(m->video().row(), 2);
    EXPECT_EQ(m->video().col(), 78);
    EXPECT_EQ(m->video().line(2), std::string(78, ' ') + "AA");
    EXPECT_EQ(m->video().line(3), "AA");
    EXPECT_EQ(m->video().attr(3, 1), 0x1E);
    EXPECT_EQ(sink->seen, (std::vector<std::string>{"2,78 AA 30", "3,0 AA 30"}));
    b.call(0x0A42, 0x0000, 1);  // a 'B' keeping the attribute of its cell
    EXPECT_EQ(b.call(0x0800).ax, 0x1E42);
    b.at(0, 0);
    EXPECT_EQ(b.call(0x0800).ax, 0x0720);
}

TEST(TextScreen, ScrollsWindowsUpAndDown) {
    TestMachine m("PC");
    Bios b{*m};
    const char* rows[] = {"abcd0", "efgh1", "ijkl2", "mnop3"};
    for (int row = 0; row < 4; row++) {
        b.at(row, 0);
        b.type(rows[row]);
    }
    b.call(0x0701, 0x4F00, 0x0001, 0x0203);  // rows 0 to 2, columns 1 to 3, down one line
    EXPECT_EQ(m->video().screen_text(), "a   0\nebcd1\nifgh2\nmnop3\n");
    EXPECT_EQ(m->video().attr(0, 1), 0x4F);
    EXPECT_EQ(m->video().attr(1, 1), 0x07);
    b.call(0x0602, 0x0700, 0x0000, 0x034F);  // rows 0 to 3 up two lines
    EXPECT_EQ(m->video().screen_text(), "ifgh2\nmnop3\n");
    b.call(0x0700, 0x0700, 0x0000, 0x034F);  // 0 lines: the window cleared
    EXPECT_EQ(m->video().screen_text(), "");
}

}  // namespace
