// The live LCD view: frames as terminal text, only changed rows redrawn, the
// "too small" note, and a real run through a pty beside one through a pipe.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/host/live_view.h"

using namespace platform;

namespace {

// A 16 x 8 picture: a frame in plane 0, a diagonal in plane 1, a block in
// both planes, two blinking pixels.
LcdFrame picture() {
    LcdFrame f;
    f.width = 16, f.height = 8;
    f.pixels.assign(16 * 8, 0);
    auto put = [&](int x, int y, uint8_t v) { f.pixels[size_t(y) * 16 + x] = v; };
    for (int x = 0; x < 16; x++) put(x, 0, Lcd::PLANE0), put(x, 7, Lcd::PLANE0);
    for (int y = 0; y < 8; y++) put(0, y, Lcd::PLANE0), put(15, y, Lcd::PLANE0);
    for (int i = 1; i < 7; i++) put(i + 1, i, Lcd::PLANE1);
    for (int y = 2; y < 6; y++)
        for (int x = 10; x < 13; x++) put(x, y, Lcd::PLANE0 | Lcd::PLANE1);
    put(5, 2, Lcd::PLANE0 | Lcd::BLINK), put(6, 2, Lcd::PLANE0 | Lcd::BLINK);
    return f;
}

std::string rendered(const LcdFrame& f, ViewStyle style, ViewColours c, bool blink) {
    TermRenderer r(style, c);
    std::string out;
    for (int y = 0; y < r.rows_for(f.height); y++) out += r.row(f, y, blink) + "\n";
    return out;
}

void expect_golden(const std::string& name, const std::string& got) {
    std::string path = std::string(GOLDEN_DIR) + "/" + name;
    std::string want;
    try {
        want = kit_test::read_file(path);
    } catch (const std::exception&) {
        std::string actual = kit_test::temp_dir("golden") + "/" + name;
        kit_test::write_file(actual, got);
        FAIL() << "no golden " << path << " (this run's rendering is in " << actual << ")";
    }
    EXPECT_EQ(got, want) << name;
}

TEST(TermRenderer, GoldenRenderings) {
    LcdFrame f = picture();
    expect_golden("braille.txt", rendered(f, ViewStyle::BRAILLE, ViewColours::NONE, true));
    expect_golden("half.txt", rendered(f, ViewStyle::HALF, ViewColours::NONE, true));
    f.inverted = true;
    expect_golden("braille_inverted.txt", rendered(f, ViewStyle::BRAILLE, ViewColours::NONE, true));
}

TEST(TermRenderer, ColoursOfTheShades) {
    LcdFrame f = picture();
    // Half blocks in 24-bit colour: the frame's corner (plane 0 over plane 0), then
    // plane 0 over the off background, then plane 0 over the diagonal in plane 1.
    std::string row0 = TermRenderer(ViewStyle::HALF, ViewColours::TRUE).row(f, 0, true);
    const std::string blue = "32;48;144m", pale = "200;216;152m", brown = "128;80;16m", block = "\xe2\x96\x80";
    EXPECT_EQ(row0.rfind("\x1b[48;2;" + blue + "\x1b[38;2;" + blue + block + "\x1b[48;2;" + pale + block +
                             "\x1b[48;2;" + brown + block,
                         0),
              0u)
        << row0;
    // Blinking: red while shown, gone while hidden.
    std::string red = "\x1b[38;5;167m";
    EXPECT_NE(TermRenderer(ViewStyle::BRAILLE, ViewColours::PALETTE256).row(f, 0, true).find(red), std::string::npos);
    EXPECT_EQ(TermRenderer(ViewStyle::BRAILLE, ViewColours::PALETTE256).row(f, 0, false).find(red), std::string::npos);
    // A dimmed backlight darkens the background.
    f.backlight = 0;
    EXPECT_NE(TermRenderer(ViewStyle::HALF, ViewColours::TRUE).row(f, 1, true).find("\x1b[48;2;66;72;50m"),
              std::string::npos);
}

TEST(TermRenderer, OnlyTheChangedRowIsWrittenAgain) {
    LcdFrame f;
    f.width = 128, f.height = 64;
    f.pixels.assign(128 * 64, 0);
    TermRenderer r(ViewStyle::BRAILLE, ViewColours::PALETTE256);
    std::string first = r.update(f, true, 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), 'H'), 16);  // every row, each after its cursor move
    EXPECT_EQ(r.update(f, true, 1), "");
    f.pixels[size_t(21) * 128 + 40] = Lcd::PLANE1;  // pixel row 21: cell row 5
    std::string again = r.update(f, true, 1);
    std::string want = "\x1b[6;1H" + r.row(f, 5, true);
    EXPECT_EQ(again, want);
    EXPECT_LT(again.size(), first.size() / 10);
}

// A terminal of a given size that keeps what is written to it.
struct FakeTerminal : Terminal {
    int cols, rows;
    std::string written;
    FakeTerminal(int c, int r) : cols(c), rows(r) {}
    void write(const std::string& b) override { written += b; }
    bool size(int& c, int& r) override {
        c = cols, r = rows;
        return true;
    }
};
struct NullSink : VideoSink {
    void text(Stream, std::string_view) override {}
};

struct ViewRig {
    kit_test::TestMachine m;
    std::shared_ptr<FakeTerminal> term;
    LiveView view;
    ViewRig(int cols, int rows)
        : term(std::make_shared<FakeTerminal>(cols, rows)),
          view(*m, term, std::make_shared<NullSink>(), LiveView::Options{"gfxdemo"}) {
        view.look(0);
    }
    void draw_line() {
        for (int x = 0; x < 100; x++) m->device<CardFirmware>()->lcd().put(x, 10, Lcd::PLANE0);
    }
};

TEST(LiveView, ComesUpOnceTheLcdChangesAndLeavesThePictureAtTheEnd) {
    ViewRig v(100, 40);
    v.view.look(1000);
    EXPECT_EQ(v.term->written, "") << "nothing before the program changes the LCD";
    v.draw_line();
    v.view.look(2000);
    const std::string& w = v.term->written;
    EXPECT_EQ(w.rfind("\x1b[?1049h", 0), 0u);                   // the alternate screen
    EXPECT_NE(w.find("\x1b[18;40r"), std::string::npos);         // text scrolls below the 16 rows of the LCD
    EXPECT_NE(w.find("\xe2\xa0\xa4"), std::string::npos);        // the line: dots 3 and 6 of its cells
    size_t before = w.size();
    v.view.finish();
    std::string tail = w.substr(before);
    EXPECT_EQ(tail.rfind("\x1b[r\x1b[?1049l", 0), 0u);
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 17);  // a line end, then the 16 rows of the picture
}

// A run that clears the LCD as it ends leaves the last picture that showed something.
TEST(LiveView, ARunEndingOnABlankLcdLeavesItsLastPicture) {
    ViewRig v(100, 40);
    v.draw_line();
    v.view.look(2000);
    auto& lcd = v.m->device<CardFirmware>()->lcd();
    for (int x = 0; x < 100; x++) lcd.put(x, 10, 0);
    v.view.look(3000);
    size_t before = v.term->written.size();
    v.view.finish();
    std::string tail = v.term->written.substr(before);
    EXPECT_NE(tail.find("\xe2\xa0\xa4"), std::string::npos) << "the line, not the empty LCD";
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 17);
}

TEST(LiveView, ATerminalTooSmallIsToldOnce) {
    ViewRig v(20, 4);  // no room for the LCD at any scale above three lines of text
    v.draw_line();
    for (uint64_t t = 1; t < 10; t++) v.view.look(t * 40'000'000);
    v.view.finish();
    EXPECT_EQ(v.term->written,
              "\r\ngfxdemo: the terminal is 20 x 4; the LCD view needs 64 x 20, so it is not shown\r\n");
}

// Scaled braille: a dot for k x k pixels, set when any of them is, so a thin line or a lone
// pixel at the far corner still shows.
TEST(TermRenderer, ScaledBrailleKeepsEveryPixel) {
    EXPECT_EQ(TermRenderer::braille_scale_to_fit(320, 240, 80, 20), 3);  // a QB20 in 80 x 24, with text below
    EXPECT_EQ(TermRenderer::braille_scale_to_fit(128, 64, 64, 16), 1);
    EXPECT_EQ(TermRenderer::braille_scale_to_fit(320, 240, 80, 21), 3);
    EXPECT_EQ(TermRenderer::braille_scale_to_fit(320, 240, 160, 60), 1);
    EXPECT_EQ(TermRenderer::braille_scale_to_fit(320, 240, 2, 2), 0);
    LcdFrame f;
    f.width = 320, f.height = 240;
    f.pixels.assign(320 * 240, 0);
    f.pixels[size_t(239) * 320 + 317] = Lcd::PLANE0;  // the last row, near the right edge
    TermRenderer r(ViewStyle::BRAILLE, ViewColours::NONE, 3);
    EXPECT_EQ(r.cols_for(320), 54);
    EXPECT_EQ(r.rows_for(240), 20);
    // Pixel (317, 239) is dot column 105 % 2 = 1 and dot row 79 % 4 = 3 (dot 8) of cell (52, 19).
    std::string blank = "\xe2\xa0\x80", dot8 = "\xe2\xa2\x80";
    std::string want;
    for (int c = 0; c < 54; c++) want += c == 52 ? dot8 : blank;
    EXPECT_EQ(r.row(f, 19, true), want);
    EXPECT_EQ(r.row(f, 18, true).find(dot8), std::string::npos);
    // A line one pixel thin, across: every cell it crosses has its dots.
    for (int x = 0; x < 320; x++) f.pixels[size_t(100) * 320 + x] = Lcd::PLANE1;
    std::string line = r.row(f, 100 / 12, true);
    EXPECT_EQ(line.find(blank), std::string::npos) << "no cell of the line is empty";
    // Half blocks are never scaled.
    EXPECT_EQ(TermRenderer(ViewStyle::HALF, ViewColours::NONE, 3).scale(), 1);
}

// A QB20's LCD live in an ordinary 80 x 24 terminal, scaled, and said so.
TEST(LiveView, A320By240LcdRunsScaledIn80By24) {
    kit_test::TestMachine m("QB20");
    auto term = std::make_shared<FakeTerminal>(80, 24);
    LiveView view(*m, term, std::make_shared<NullSink>(), LiveView::Options{"bgitour"});
    view.look(0);
    for (int x = 0; x < 320; x++) m->device<CardFirmware>()->lcd().put(x, 239, Lcd::PLANE0);
    view.look(40'000'000);
    const std::string& w = term->written;
    EXPECT_EQ(w.find("not shown"), std::string::npos) << w.substr(0, 200);
    EXPECT_NE(w.find("\x1b[22;24r"), std::string::npos) << "the text below 20 rows of cells";
    EXPECT_NE(w.find("\x1b[21;1H(the LCD scaled to 1/3 to fit: a dot is 3 x 3 pixels, set if any is)"), std::string::npos);
    EXPECT_NE(w.find("\xe2\xa3\x80"), std::string::npos) << "the bottom line: dots 7 and 8";
    size_t before = w.size();
    view.finish();
    // The picture left on the terminal says it too.
    EXPECT_NE(w.find("\r\n(the LCD scaled to 1/3 to fit: a dot is 3 x 3 pixels, set if any is)\r\n", before),
              std::string::npos);
}

TEST(LiveView, ProgramsThatNeverTouchTheLcdLookAsBefore) {
    ViewRig v(100, 40);
    for (uint64_t t = 1; t < 5; t++) v.view.look(t * 40'000'000);
    v.view.finish();
    EXPECT_EQ(v.term->written, "");
}

// A kit program run with a pty as its terminal: all it wrote there.
std::string run_in_pty(const std::string& program, const std::vector<std::pair<std::string, std::string>>& env) {
    struct winsize ws{40, 100, 0, 0};
    int fd = -1;
    pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
    if (pid == 0) {
        kit_test::exec_program(kit_test::program_path(program), {}, env);
    }
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    close(fd);
    int st = 0;
    waitpid(pid, &st, 0);
    return out;
}

TEST(LiveView, ShownOnATerminalNotIntoAPipe) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    std::vector<std::pair<std::string, std::string>> env{{"VORN_CARD", dir}, {"VORN_PACE", "virtual"}, {"TERM", "xterm"}};
    std::string tty = run_in_pty("gfxdemo", env);
    EXPECT_NE(tty.find("\xe2\xa0"), std::string::npos) << "braille cells on the terminal";
    EXPECT_NE(tty.find("\x1b[38;5;167m"), std::string::npos) << "blinking lines in red";
    auto piped = kit_test::run_exe("gfxdemo", {}, env);
    EXPECT_EQ(piped.code, 0);
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err, "");
    // Forced off, the terminal sees only the note on the way out, and with VORN_QUIET nothing.
    env.push_back({"VORN_VIEW", "off"});
    EXPECT_EQ(run_in_pty("gfxdemo", env), "gfxdemo: Ctrl-] q ends the run; Ctrl-] ? lists the rest\r\n");
    env.push_back({"VORN_QUIET", "1"});
    EXPECT_EQ(run_in_pty("gfxdemo", env), "");
}

}  // namespace

namespace {

TEST(LiveSettings, BadValuesStopTheRunBeforeItStarts) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    const std::pair<const char*, const char*> bad[] = {
        {"VORN_VIEW", "gfxdemo: VORN_VIEW is off, term, braille, half, scaled or sixel, not colour\n"},
        {"VORN_PACE", "gfxdemo: VORN_PACE is real, virtual or a factor of the card's speed (4, 0.25), not colour\n"},
    };
    for (auto& [var, message] : bad) {
        auto r = kit_test::run_exe("gfxdemo", {}, {{"VORN_CARD", dir}, {var, "colour"}});
        EXPECT_EQ(r.code, 122) << var;
        EXPECT_EQ(r.err, message);
    }
    for (const char* pace : {"4", "0.5", "real", "virtual"})
        EXPECT_EQ(kit_test::run_exe("gfxdemo", {}, {{"VORN_CARD", dir}, {"VORN_PACE", pace}}).code, 0) << pace;
}

}  // namespace

namespace {

// vcard watch on a pty of a given size, resized once while it runs: all it wrote. `answer`
// is typed at the start, as the terminal's answer to a question.
std::string watch_on_pty(const std::string& dir, int cols, int rows, int then_cols, int then_rows, std::string& after,
                         const std::string& answer = "") {
    struct winsize ws{uint16_t(rows), uint16_t(cols), uint16_t(cols * 8), uint16_t(rows * 16)};
    int fd = -1;
    pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
    if (pid == 0) kit_test::exec_program(kit_test::program_path("vcard"), {"watch", dir}, {{"TERM", "xterm"}});
    std::string out;
    auto drain = [&](int ms) {
        for (int i = 0; i < ms / 10; i++) {
            struct pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char buf[8192];
                ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) return;
                out.append(buf, size_t(n));
            }
        }
    };
    if (!answer.empty() && write(fd, answer.data(), answer.size()) != ssize_t(answer.size())) {}
    drain(700);
    std::string before = out;
    struct winsize ws2{uint16_t(then_rows), uint16_t(then_cols), uint16_t(then_cols * 8), uint16_t(then_rows * 16)};
    ioctl(fd, TIOCSWINSZ, &ws2);
    drain(700);
    after = out.substr(before.size());
    if (write(fd, "q", 1) != 1) {}
    drain(300);
    close(fd);
    waitpid(pid, nullptr, 0);
    return before;
}

// The highest line a cursor move goes to, and the longest run of printed cells on one line.
void extent(const std::string& s, int& max_line, int& max_width) {
    max_line = 0, max_width = 0;
    int width = 0;
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = uint8_t(s[i]);
        if (c == 0x1b) {
            size_t j = i + 1;
            if (j < s.size() && s[j] == '[') {
                int a = 0, b = 0, used = 0;
                if (sscanf(s.c_str() + j + 1, "%d;%dH%n", &a, &b, &used) == 2 && used > 0) {
                    max_line = std::max(max_line, a);
                    width = b - 1;
                }
                while (j < s.size() && !isalpha(uint8_t(s[j]))) j++;
            }
            i = j;
            continue;
        }
        if (c == '\r' || c == '\n') {
            width = 0;
            continue;
        }
        if ((c & 0xC0) != 0x80) max_width = std::max(max_width, ++width);  // a character starts
    }
}

TEST(VcardWatch, FollowsTheTerminalsSizeAndNeverWritesPastIt) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir, "--model", "QB20"}).code, 0);
    std::string after;
    std::string first = watch_on_pty(dir, 80, 24, 170, 70, after);
    int line = 0, width = 0;
    extent(first, line, width);
    EXPECT_LE(line, 24);
    EXPECT_LE(width, 80);
    EXPECT_NE(first.find("(scaled to 1/3)"), std::string::npos);
    EXPECT_NE(first.find("\x1b[22;1H"), std::string::npos) << "the status line under 20 rows of cells";
    // Made larger, it draws again at full size: braille of 160 x 60 cells.
    EXPECT_EQ(after.find("scaled"), std::string::npos);
    extent(after, line, width);
    EXPECT_EQ(line, 62);
    EXPECT_LE(width, 170);
    EXPECT_EQ(first.find("\x1bP"), std::string::npos) << "no terminal answered: no sixel";
}

TEST(VcardWatch, SixelWhereTheTerminalAnswersItDrawsThem) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir, "--model", "QB20"}).code, 0);
    std::string after;
    std::string first = watch_on_pty(dir, 80, 40, 80, 40, after, "\x1b[?62;4;22c");
    EXPECT_NE(first.find("\x1b[c"), std::string::npos) << "it asks";
    // 320 x 240 at 2 x 2 in 640 x 640 pixels: 30 lines of 16 pixels, the status line two below.
    EXPECT_NE(first.find("\x1b[1;1H\x1bP"), std::string::npos);
    EXPECT_NE(first.find("\x1b[32;1H\x1b[K"), std::string::npos);
}

}  // namespace

#include <sixel.h>

#include "on_terminal.h"
#include "platform/host/sixel_image.h"

namespace {

// The sixel image decoded again (libsixel): every pixel in its shade's colour, at the scale.
TEST(SixelImage, HoldsTheTruePixels) {
    LcdFrame f = picture();
    f.cursor_x = 2, f.cursor_y = 6, f.cursor_w = 3;
    std::string img = sixel_image(f, 2, true);
    ASSERT_EQ(img.rfind("\x1bP", 0), 0u);
    unsigned char *pixels = nullptr, *palette = nullptr;
    int w = 0, h = 0, ncolors = 0;
    std::vector<unsigned char> bytes(img.begin(), img.end());
    ASSERT_EQ(sixel_decode_raw(bytes.data(), int(bytes.size()), &pixels, &w, &h, &palette, &ncolors, nullptr),
              SIXEL_OK);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    // Sixel gives colours in whole percent: each channel within 1 % of the shade's.
    auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
    int wrong = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Rgb want = f.colour(f.shade_at(x / 2, y / 2, true));
            const unsigned char* c = palette + 3 * pixels[y * w + x];
            if (!(near(c[0], want.r) && near(c[1], want.g) && near(c[2], want.b))) {
                if (wrong++ < 3) ADD_FAILURE() << x << "," << y << ": " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
            }
        }
    EXPECT_EQ(wrong, 0);
    free(pixels);
    free(palette);
}

// A terminal that draws sixel images, 8 x 16 pixels a cell.
struct SixelTerminal : FakeTerminal {
    using FakeTerminal::FakeTerminal;
    bool answered = false, asked = false;
    bool pixel_size(int& w, int& h) override {
        w = cols * 8, h = rows * 16;
        return true;
    }
    void ask_graphics() override { asked = true; }
    bool speaks_sixel() override { return answered; }
};

TEST(LiveView, SixelWhereTheTerminalSaysItDrawsThem) {
    kit_test::TestMachine m("QB20");
    auto term = std::make_shared<SixelTerminal>(80, 40);
    LiveView::Options o{"bgitour"};
    o.ask_graphics = true;
    LiveView view(*m, term, std::make_shared<NullSink>(), o);
    view.look(0);
    m->device<CardFirmware>()->lcd().put(5, 5, Lcd::PLANE0);
    view.look(40'000'000);
    EXPECT_TRUE(term->asked);
    EXPECT_EQ(term->written.find("\x1bP"), std::string::npos) << "braille until the terminal answers";
    term->answered = true;  // its answer came in with the keys
    term->written.clear();
    view.look(80'000'000);
    // 320 x 240 at 2 x 2 in 640 x 480 pixels of an 80 x 40 terminal: 30 lines, the text below them.
    EXPECT_NE(term->written.find("\x1b[32;40r"), std::string::npos);
    EXPECT_NE(term->written.find("\x1b[1;1H\x1bP"), std::string::npos);
    size_t before = term->written.size();
    view.look(120'000'000);
    EXPECT_EQ(term->written.size(), before) << "the same picture is not sent again";
    view.finish();
    EXPECT_NE(term->written.find("\x1b[?1049l\r\n\x1bP", before), std::string::npos) << "the last picture stays";
}

// The terminal's answer to the question of its attributes is not typed to the program.
TEST(HostEscape, TheTerminalsAnswerIsNoKey) {
    kit_test::OnTerminal t("scanview", {}, {});
    ASSERT_TRUE(t.shows("Press a key 5 times.")) << t.screen();
    t.type("\x1b[?62;4;22c");
    t.type("a");
    EXPECT_TRUE(t.shows("Scancode = 1E61")) << t.screen();
    EXPECT_EQ(t.screen().find("011B"), std::string::npos) << "no Esc";
    t.type("\x1dq");
    EXPECT_EQ(t.exit_code(), 143);
}

}  // namespace
