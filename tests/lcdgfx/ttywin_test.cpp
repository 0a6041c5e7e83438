// Text windows: fitting the TTY window, frames, the window stack with its
// markers, a second dispose, the pop-up, the query box, the heap error.
#include <gtest/gtest.h>

#include "lcdgfx/ttywin.h"
#include "lcdgfx_support.h"
#include "platform/card/card_firmware.h"
#include "platform/dos.h"

using kit_test::TestMachine;
using lcdgfx_test::firmware;
using lcdgfx_test::lcd;
using lcdgfx_test::FwCall;
using lcdgfx_test::FwRecorder;
using lcdgfx_test::calls_of;
using lcdgfx_test::run;
using platform::FarPtr;

namespace {

// Something on the screen for windows to cover.
void background() {
    // The pattern and the diagonal give the covered area varied pixels, so a blank or shifted
    // restore fails the pixel comparisons made later.
    FillRect(ScreenRect, PatternPtr(5), 0, 3);
    DrawLine({0, 0}, {127, 63}, 0xFF, 0x80, 3);
}

struct FitCase {
    int font;
    TRect r;
    // Expected x1, y1, x2, y2 sent to the firmware. Lines are fitted into y2 - y1, not into the
    // number of rows: 63 / 8 gives 7 lines and a rest of 7, of which 3 go above and 4 below, so
    // 0..63 becomes 3..59.
    std::vector<int> window;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.r << " in font " << c.font; }

class FitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTable, WholeLinesWithTheRestAboveAndBelow) {
    const auto& c = GetParam();
    TestMachine m;
    // The first function is the one measured. The second chooses the font beforehand, and nothing
    // it calls is in the list, hence exactly three calls.
    auto calls = calls_of(m, [&] { SetTtyWindowFit(c.r); }, [&] { SelectTtyFont(c.font); });
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].code(), "81:22"); EXPECT_EQ(calls[1].code(), "81:15"); EXPECT_EQ(calls[2].code(), "81:21");
    EXPECT_EQ(calls[1].rect(2), c.window);
    EXPECT_EQ(calls[0].in[2 + 9], c.font ? 16 : 8);  // the font chosen goes to the firmware first
    auto& con = firmware(m).console();
    EXPECT_EQ(con.y, c.window[1]);
    EXPECT_EQ(con.font.cell_h, c.font ? 16 : 8);
}

INSTANTIATE_TEST_SUITE_P(Windows, FitTable,
                         ::testing::Values(FitCase{0, {0, 0, 127, 63}, {0, 3, 127, 59}},  // 7 lines, rest 7
                                           FitCase{1, {0, 0, 127, 63}, {0, 7, 127, 55}},  // 3 lines, rest 15
                                           FitCase{0, {10, 10, 50, 26}, {10, 10, 50, 26}}),
                         kit_test::named([](const FitCase& c) {
                             return "font" + std::to_string(c.font) + "_height" + std::to_string(c.r.y2 - c.r.y1 + 1);
                         }));

TEST(TtyWindows, FitBeforeAnyFontIsKnownTakesTheWindowAsItIs) {
    TestMachine m;
    FwRecorder rec(m);
    auto r = run(m, [] {
        GfxLoad();  // no GfxInit: the library knows no TTY font, its cell height is 0
        // With an 8-pixel font this height of 20 would hold 2 lines and leave 4, giving 12..28. A
        // cell height of 0 allows no such division, so an unchanged 10..30 shows that the fitting
        // was skipped.
        SetTtyWindowFit({10, 10, 50, 30});
    });
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    auto win = rec.of(0x81, 0x15);
    ASSERT_EQ(win.size(), 1u);
    EXPECT_EQ(win[0].rect(2), std::vector<int>({10, 10, 50, 30}));
}

// The lines a frame draws (their plane masks) and the TTY window inside it.
struct FrameCase {
    const char* name;
    uint8_t frame, style;
    std::vector<int> planes;  // one per box
    std::vector<int> window;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class Frames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Frames, BoxesAndWindow) {
    const auto& c = GetParam();
    TestMachine m;
    // The background is drawn as preparation, so its own fill and line are not among the calls
    // counted below.
    auto calls = calls_of(m, [&] { NewTtyWin({20, 10, 107, 53}, c.style, c.frame); }, background);
    auto of = [&](uint8_t fn) {
        std::vector<FwCall> v;
        for (auto& k : calls)
            if (k.fn == fn) v.push_back(k);
        return v;
    };
    auto fills = of(0x20);
    auto lines = of(0x0C);
    ASSERT_EQ(lines.size(), 4 * c.planes.size());
    for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(lines[i].in[14], c.planes[i / 4]) << i;
    // An unknown frame number clears nothing and sets no window. Returning here also keeps
    // fills[0] and win[0] below from reading empty vectors.
    if (c.frame > 2) {
        EXPECT_TRUE(fills.empty());
        EXPECT_TRUE(of(0x15).empty());
        return;
    }
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect(2), std::vector<int>({20, 10, 107, 53}));
    EXPECT_EQ(fills[0].in[14], 0); EXPECT_EQ(fills[0].in[15], 3);
    auto win = of(0x15);
    ASSERT_EQ(win.size(), 1u);
    EXPECT_EQ(win[0].rect(2), c.window);
    if (c.frame == 2 && c.style <= 1) lcdgfx_test::expect_golden(lcd(m), std::string("frame2_") + c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Frames,
    ::testing::Values(FrameCase{"none", 0, 0, {}, {21, 11, 106, 51}},  // 41 = 5 lines and 1
                      FrameCase{"single", 1, 0, {3}, {22, 15, 105, 47}},  // 39 = 4 lines and 7
                      FrameCase{"singlePlaneOne", 1, 1, {1}, {22, 15, 105, 47}},
                      FrameCase{"style0", 2, 0, {3, 3}, {24, 15, 103, 47}},
                      FrameCase{"style1", 2, 1, {1, 2, 1}, {24, 15, 103, 47}},
                      FrameCase{"style2", 2, 2, {3, 2, 3}, {24, 15, 103, 47}},
                      FrameCase{"noSuchFrame", 3, 0, {}, {}}),
    kit_test::named([](const FrameCase& c) { return c.name; }));

TEST(TtyWindows, StackAndComeBackInReverse) {
    TestMachine m;
    FwRecorder rec(m);
    std::vector<uint8_t> before, with_three;
    platform::Lcd three;
    std::vector<std::string> dispose3;
    std::vector<FarPtr> current;
    auto r = run(m, [&] {
        GfxInit();
        SelectLcdConsole();
        background();
        before = lcdgfx_test::pixels(m);
        PTTYWin w1 = NewTtyWin({0, 0, 127, 63}, 0, 2);
        dos::out("one\r\n");
        // The font changes between the windows, so a dispose has to bring back the font of the
        // window below as well as its pixels.
        SelectTtyFont(0);
        PTTYWin w2 = NewTtyWin({10, 6, 117, 57}, 0, 1);
        dos::out("two");
        SelectTtyFont(1);
        PTTYWin w3 = NewTtyWin({30, 14, 97, 49}, 1, 2);
        current.push_back(CurTtyWin);
        dos::out("3");
        // Copied while all three windows are open, because the golden comparison comes after the
        // run, when the screen has been put back.
        three = lcd(m);
        EXPECT_EQ(PeekPtr(w3 + ttywin::PREV), w2);
        EXPECT_EQ(PeekPtr(w2 + ttywin::PREV), w1);
        EXPECT_EQ(platform::peekb(w1 + ttywin::HAS_PREV), 0);
        rec.clear();
        // Windows go in the reverse order of opening. The pixels saved for w3 contain parts of w2,
        // and putting them back after w2 had gone would paint those parts again.
        DisposeTtyWin(w3);
        dispose3 = rec.codes();
        current.push_back(CurTtyWin);
        dos::out("!");
        DisposeTtyWin(w2);
        DisposeTtyWin(w1);
        current.push_back(CurTtyWin);
    });
    ASSERT_EQ(r.exit_code, 0) << r.out;
    lcdgfx_test::expect_golden(three, "windows3");
    // The pixels come back first (81:1C); the font (81:22) is then set between the two cursor
    // calls (81:05).
    EXPECT_EQ(dispose3, (std::vector<std::string>{"81:1C", "81:05", "81:22", "81:05"}));
    ASSERT_EQ(current.size(), 3u);
    EXPECT_FALSE(current[1].null());
    EXPECT_TRUE(current[2].null());
    EXPECT_TRUE(lcdgfx_test::pixels(m) == before);
}

TEST(TtyWindows, TextGoesBackToWindowTwoAtItsCursor) {
    TestMachine m;
    int col = -1, row = -1, x = -1;
    int col2 = -1;
    auto r = run(m, [&] {
        GfxInit();
        SelectLcdConsole();
        NewTtyWin({0, 0, 127, 63}, 0, 2);
        PTTYWin w2 = NewTtyWin({10, 6, 117, 57}, 0, 1);
        dos::out("ab\r\ncd");
        PTTYWin w3 = NewTtyWin({30, 14, 97, 49}, 0, 2);
        dos::out("xyz");
        DisposeTtyWin(w3);
        auto& con = firmware(m).console();
        // Read before the next output moves the cursor. Column 2, row 1 is where "cd" ended, and x
        // 12 is the window's left edge 10 plus the 2 pixels of frame 1.
        col = con.col, row = con.row, x = con.x;
        dos::out("e");
        col2 = con.col;
        (void)w2;
    });
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(x, 12);
    EXPECT_EQ(col, 2); EXPECT_EQ(row, 1);
    EXPECT_EQ(col2, 3);
    // the e is in window 2's second line after "cd": cell (2, 1) of the 6 x 8 font, the window at (12, 11)
    bool lit = false;
    // The cell starts at x 12 + 2 x 6 = 24 and y 11 + 1 x 8 = 19. One lit pixel is enough, as the
    // window was cleared when it opened.
    for (int yy = 19; yy < 27; yy++)
        for (int xx = 24; xx < 30; xx++) lit = lit || lcd(m).at(xx, yy) != 0;
    EXPECT_TRUE(lit);
}

TEST(TtyWindows, ASecondDisposeShowsThePopUpOnce) {
    TestMachine m;
    FwRecorder rec(m);
    std::vector<uint8_t> after_first;
    TTtyState tty_before, tty_after;
    FarPtr cur_before, cur_after;
    platform::Lcd shown;
    int popups = 0;
    rec.after = [&](const FwCall& c) {
        // The comma puts both actions under the if. The pop-up is on the screen when this call
        // arrives and has to be copied here, since it is gone by the end of the run.
        if (c.code() == "87:04" && c.in[2] == 3) popups++, shown = lcd(m);
    };
    auto r = run(
        m,
        [&] {
            GfxInit();
            background();
            PTTYWin w1 = NewTtyWin({0, 0, 127, 63}, 0, 1);
            PTTYWin w = NewTtyWin({20, 10, 107, 53}, 0, 2);
            DisposeTtyWin(w);
            EXPECT_EQ(platform::peekw(w), MAGIC_DEAD1);  // the freed record keeps its bytes
            EXPECT_EQ(platform::peekw(w + 2), MAGIC_DEAD2);
            after_first = lcdgfx_test::pixels(m);
            GetTtyState(tty_before);
            cur_before = CurTtyWin;
            // Apart from the pop-up, this must have no effect: pixels, TTY state and CurTtyWin,
            // still w1, are compared with those taken just before.
            DisposeTtyWin(w);
            GetTtyState(tty_after);
            cur_after = CurTtyWin;
            EXPECT_EQ(cur_before, w1);
        },
        "{wait:50}k");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.stopped;
    EXPECT_EQ(popups, 1);
    lcdgfx_test::expect_golden(shown, "popup_noinit");
    EXPECT_TRUE(lcdgfx_test::pixels(m) == after_first);
    EXPECT_EQ(tty_after, tty_before);
    EXPECT_EQ(cur_after, cur_before);
    EXPECT_FALSE(m->keyboard().available());
}

TEST(PopUp, LeavesTheScreenFontZeroAndTakesTheKey) {
    TestMachine m("QB20");
    FwRecorder rec(m);
    std::vector<uint8_t> before;
    auto r = run(
        m,
        [&] {
            GfxInit();
            background();
            // Starts from font 1, so that finding Font0 afterwards proves the pop-up set it.
            SelectGfxFont(1);
            before = lcdgfx_test::pixels(m);
            rec.clear();
            PopUp("Hello", "World");
        },
        "q");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.stopped;
    EXPECT_TRUE(lcdgfx_test::pixels(m) == before);
    EXPECT_EQ(GfxFont, Font0);
    EXPECT_FALSE(m->keyboard().available());
    // box (111, 103)-(206, 134) in the middle of 320 x 240, outer 4 more on every side: saved,
    // filled, the field, the icon in plane 1, two lines of text in the right two thirds
    auto saved = rec.of(0x81, 0x1B);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rect(2), std::vector<int>({107, 99, 210, 138}));
    auto fills = rec.of(0x81, 0x20);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[1].rect(2), std::vector<int>({111, 103, 206, 134}));
    auto icon = rec.of(0x81, 0x0D);
    ASSERT_EQ(icon.size(), 1u);
    EXPECT_EQ(icon[0].word(16), 111); EXPECT_EQ(icon[0].word(18), 103); EXPECT_EQ(icon[0].in[27], 1);
    auto chars = rec.of(0x81, 0x19);
    ASSERT_EQ(chars.size(), 10u);
    // "Hello" centred in (143, 103)-(206, 119): x 143 + (64 - 30) / 2 + 1, y 103 + (17 - 8) / 2
    EXPECT_EQ(chars[0].word(2), 161); EXPECT_EQ(chars[0].word(4), 107);
    // Character 5 is the W of the second line, whose half begins at y 119; centring an 8-pixel
    // font there adds 4, giving 123.
    EXPECT_EQ(chars[5].word(4), 119 + 4);
}

TEST(TtyQuery, AsksInAFramedBoxAndPutsTheScreenBack) {
    TestMachine m;
    FwRecorder rec(m);
    std::string answer;
    std::vector<uint8_t> before;
    auto r = run(
        m,
        [&] {
            GfxInit();
            SelectLcdConsole();
            background();
            before = lcdgfx_test::pixels(m);
            rec.clear();
            // Twelve columns and one line: the 6 characters of the prompt and the 4 typed ones fit
            // on it. The saved area adds 4 pixels on every side to the 72 x 8 of text.
            TtyQuery(10, 20, 12, 1, "Name? ", answer, 0);
        },
        "Vorn{enter}");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.stopped;
    EXPECT_EQ(answer, "Vorn");
    auto saved = rec.of(0x81, 0x1B);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rect(2), std::vector<int>({10, 20, 10 + 12 * 6 + 8, 20 + 8 + 8}));
    EXPECT_NE(firmware(m).console().transcript().find("Name? Vorn"), std::string::npos);
    EXPECT_TRUE(lcdgfx_test::pixels(m) == before);
}

TEST(TtyWindows, AScreenPastSixtyFourKilobytesIsAHeapError) {
    // 1024 x 1024 pixels at one bit each already take 131072 bytes, twice 64 KB, so the area under
    // a full-screen window cannot be saved.
    TestMachine m("QB20", {{"lcd.width", "1024"}, {"lcd.height", "1024"}});
    auto& fw = firmware(m);
    auto r = run(m, [] {
        GfxInit();
        SelectLcdConsole();
        NewTtyWin(ScreenRect, 0, 1);
    });
    EXPECT_EQ(r.exit_code, 203);
    EXPECT_EQ(r.out, "Runtime error 203: heap overflow\n");
    // The card as GfxDone leaves it: the route and console selection found at the start.
    EXPECT_EQ(fw.route, 0);
    // The run never calls GfxDone itself, so these values also show that it is carried out on the
    // way out of a runtime error.
    EXPECT_EQ(fw.console_sel[0], 0);
    EXPECT_EQ(fw.console_sel[1], 0xFF);
}

}  // namespace
