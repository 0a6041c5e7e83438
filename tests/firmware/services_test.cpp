// The card firmware's service groups as the virtual card answers them.
#include <gtest/gtest.h>

#include "firmware/fw.h"
#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/dos.h"

using namespace platform;
using kit_test::TestMachine;

namespace {

// Exercises the system, display and graphics groups of the virtual card from inside small
// programs, then the effect of a reset. A program fills a block, calls the group's routine and
// reads the reply from the same block, returning a different number for each step that fails.
// Several tests also look at the card's own state, to confirm that a setting took effect, that a
// refused value changed nothing or that settings survive saving and loading.
TEST(SystemGroup, SettingsRoundTripAndOutOfRangeValuesAreRefused) {
    TestMachine m;
    auto r = m.run([](const Args&) {
        Machine& mm = current_machine();
        // Folds both outcomes into one number: bytes 2 and 3 of the reply as a word, or -1 minus
        // the status on refusal. Status 2 thus becomes -3, and a refusal is negative while a reply
        // never is.
        auto call = [](uint8_t fn, uint8_t b2, uint8_t b3 = 0) {
            fw_block b(8, fn);
            b.set(2, b2);
            b.set(3, b3);
            int rc = fw_system_call(b.ptr());
            return rc == 0 ? int(b.get(2) | b.get(3) << 8) : -1 - b.status();
        };
        if (call(2, 1, 0) != 0x0001 || call(1, 0, 0) != 0x0001) return 1;   // console selection
        if (call(2, 3, 0) != -3) return 2;                                   // selection 3: status 2
        // The new value is read back through a separate function, and only the low byte counts,
        // since the setting is one byte wide.
        if (call(4, 2) < 0 || (call(3, 0) & 0xFF) != 2) return 3;            // route
        if (call(4, 4) != -3) return 4;
        // 15 is the highest code accepted; 16, one past it, must be refused.
        if (call(5, 15) < 0 || (call(6, 0) & 0xFF) != 15) return 5;          // SCU baud code
        if (call(5, 16) != -3) return 6;
        // Looking at the card directly shows that the refused route 4 and baud code 16 did not
        // replace the 2 and 15 set before them.
        if (mm.device<platform::CardFirmware>()->route != 2 || mm.device<platform::CardFirmware>()->scu_baud != 15) return 7;
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
}

TEST(SystemGroup, KeyboardIsOffWhileTheSelectionIsTwoAndZero) {
    TestMachine m;
    auto r = m.run(
        [](const Args&) {
            // The input already holds a 'k' when the program starts. Selection bytes 2 and 0 hide
            // it from kbhit, and 0 and 0 bring it back, so the key is held and not lost.
            fw_block off(4, 2);
            off.set(2, 2), off.set(3, 0);
            fw_system_call(off.ptr());
            if (dos::kbhit()) return 1;  // the key waits
            fw_block on(4, 2);
            on.set(2, 0), on.set(3, 0);
            fw_system_call(on.ptr());
            return dos::kbhit() && dos::getch() == 'k' ? 0 : 2;
        },
        {}, "k");
    EXPECT_EQ(r.exit_code, 0);
}

TEST(SystemGroup, AdChannelsComeFromTheCardSettings) {
    TestMachine m("QB10", {{"adc", "10,20,30"}});
    auto r = m.run([](const Args&) {
        fw_block count(8, 0x0C);
        // The setting lists three values, so the count in the word at offset 6 is 3.
        if (fw_system_call(count.ptr()) != 0 || count.getw(6) != 3) return 1;
        fw_block read(6, 0x0E);
        // Channels count from 0: channel 2 is the third value, 30, and channel 3 is the first that
        // does not exist.
        read.set(2, 0), read.set(3, 2);
        if (fw_system_call(read.ptr()) != 0 || read.getw(4) != 30) return 2;
        read.set(3, 3);  // no such channel
        if (fw_system_call(read.ptr()) != -1 || read.status() != 2) return 3;
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
}

TEST(DisplayGroup, ContrastBacklightAndTimeoutLast) {
    TestMachine m;
    auto r = m.run([](const Args&) {
        for (auto [set, get, v] : {std::tuple{0x11, 0x10, 0x1234}, {0x13, 0x12, 0xBEEF}, {0x15, 0x14, 0xFF}}) {
            fw_block b(4, uint8_t(set));
            b.setw(2, uint16_t(v));
            if (fw_display_call(b.ptr()) != 0) return 1;
            fw_block g(4, uint8_t(get));
            if (fw_display_call(g.ptr()) != 0) return 2;
            // The timeout is compared as a single byte, the other two settings as whole words.
            uint16_t back = get == 0x14 ? g.get(2) : g.getw(2);
            if (back != v) return 3;
        }
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
    State s;
    m->save(s);
    // The saved state goes into a newly made machine of the same profile, so the values found
    // there can only have come from the state. The owner must stay in scope as long as the
    // reference to it is used.
    auto again_board = make_machine(m->profile());
    Machine& again = *again_board;
    again.load(s);
    EXPECT_EQ(again.device<platform::CardFirmware>()->lcd().contrast, 0x1234);
    EXPECT_EQ(again.device<platform::CardFirmware>()->lcd().timeout_minutes, 0xFF);
}

TEST(GraphicsGroup, QuerySizeAndTheCursorBlockThatRestoresItself) {
    TestMachine m("QB20", {{"gfx.revision", "7"}});
    auto r = m.run([](const Args&) {
        Machine& mm = current_machine();
        fw_block q(6, 0);
        q.set(2, 0x55);
        if (fw_graphics_call(q.ptr()) != 0 || q.get(2) != 0xAA || q.get(3) != 1 || q.getw(4) != 7) return 1;
        fw_block size(8, 1);
        if (fw_graphics_call(size.ptr()) != 0 || size.getw(2) != 320 || size.getw(4) != 240) return 2;
        fw_block cur(4, 5);
        // The call swaps states: byte 2 goes in as 0, to hide, and comes back as 0xFF, the former
        // state. Passing the block again unchanged therefore shows the cursor.
        cur.set(2, 0);
        fw_graphics_call(cur.ptr());  // hide; the shown state comes back
        if (cur.get(2) != 0xFF || mm.device<platform::CardFirmware>()->console().cursor_shown) return 3;
        fw_graphics_call(cur.ptr());  // the same block again restores it
        return mm.device<platform::CardFirmware>()->console().cursor_shown ? 0 : 4;
    });
    EXPECT_EQ(r.exit_code, 0);
}

TEST(GraphicsGroup, TextWindowMovesTheConsole) {
    TestMachine m;
    auto r = m.run([](const Args&) {
        Machine& mm = current_machine();
        fw_block w(20, 2);
        fw_graphics_call(w.ptr());
        if (w.getw(6) != 128 || w.getw(8) != 64) return 1;
        // Turns the block just read into a set request by changing the function number in byte 0,
        // so fields not assigned below keep the values that were read.
        w.set(0, 3);
        w.setw(2, 60), w.setw(4, 8), w.setw(6, 60), w.setw(8, 16);
        if (fw_graphics_call(w.ptr()) != 0) return 2;
        // The window starts at 60 and the display is 128 wide: a width of 60 ends at 120 and fits,
        // while 100 would end at 160 and is refused. The window set before must stay in force for
        // the pixel check below.
        w.setw(6, 100);  // past the right edge
        if (fw_graphics_call(w.ptr()) != -1) return 3;
        mm.device<platform::CardFirmware>()->route = 2;
        dos::out("X");
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
    // the X is drawn at (60, 8): nothing left of the window, something inside its first cell
    bool inside = false, outside = false;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++)
            if (m->device<platform::Lcd>()->at(x, y)) (x >= 60 && x < 66 && y >= 8 && y < 16 ? inside : outside) = true;
    EXPECT_TRUE(inside);
    EXPECT_FALSE(outside);
}

TEST(Reset, PutsTheConsoleBackOnTheVideoDisplayAndClearsTheLcd) {
    TestMachine m;
    m->device<platform::CardFirmware>()->route = 2;
    m.run([](const Args&) {
        dos::out("text");
        return 0;
    });
    m->reset();
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, 0);
    // Stops at the first lit pixel, where an EXPECT would report each one.
    for (auto p : m->device<platform::Lcd>()->pixels()) ASSERT_EQ(p, 0);
}

}  // namespace
