// winplay: patterns, a picture, a large picture scrolled through a window,
// five figures circling until a key, and text windows with input and a
// query box. Its layout is made for a 320 x 240 LCD.
#include <cmath>
#include <cstdint>
#include <string>

#include "lcdgfx/picture.h"
#include "lcdgfx/ttywin.h"
#include "platform/dos.h"

namespace {

struct Pictures {
    PictureRec target, scroll, full, figure;
};

// A target of rings with a cross through it, 216 x 208.
bool target_ink(int x, int y) {
    int dx = x - 108, dy = y - 104;
    int r2 = dx * dx + dy * dy;
    return (int(std::sqrt(double(r2))) / 8) % 2 == 0 || std::abs(dx) < 2 || std::abs(dy) < 2 || x < 2 ||
           y < 2 || x > 213 || y > 205;
}

// A landscape to scroll through, 640 x 508: rolling hills under a grid of
// numbered-looking blocks, so that every step of the window shows.
bool scroll_ink(int x, int y) {
    double hill = 360 + 60 * std::sin(x / 45.0) + 30 * std::sin(x / 13.0);
    if (y > hill) return ((x + y) / 6) % 2 == 0;
    if (x % 80 == 0 || y % 64 == 0) return true;
    int bx = x % 80, by = y % 64;
    return bx > 20 && bx < 60 && by > 16 && by < 48 && ((x / 80 + y / 64) % 3 == 0 ? (bx + by) % 4 == 0 : bx == 21);
}

// The full screen, 320 x 240: rays from the middle.
bool full_ink(int x, int y) {
    double a = std::atan2(y - 120.0, x - 160.0);
    return int((a + M_PI) / (2 * M_PI) * 48) % 2 == 0;
}

// A figure, 64 x 64: a ring with a dot in the middle.
bool figure_ink(int x, int y) {
    int dx = x - 32, dy = y - 32, r2 = dx * dx + dy * dy;
    return (r2 < 31 * 31 && r2 > 22 * 22) || r2 < 8 * 8;
}

Pictures make_pictures() {
    return {MakePicture(216, 208, target_ink), MakePicture(640, 508, scroll_ink), MakePicture(320, 240, full_ink),
            MakePicture(64, 64, figure_ink)};
}

TRect shrunk(TRect r, int by) {
    TRect o;
    InflateRect(r, o, int16_t(-by), int16_t(-by));
    return o;
}

void patterns() {
    SetPattern(PatternPtr(3));
    FillCurrent(ScreenRect);
    const int frames[][2] = {{20, 5}, {40, 4}, {60, 6}, {80, 7}};
    for (auto [by, pattern] : frames) {
        SetPattern(PatternPtr(pattern));
        FillCurrent(shrunk(ScreenRect, by));
    }
    WaitReadKey();
}

// Returns the size of the saved area.
uint16_t scrolling(const PictureRec& p) {
    TRect r = shrunk(ScreenRect, 10);
    uint16_t size;
    platform::FarPtr saved = SaveUnder(r, size);
    uint16_t sx = 0, sy = 0;
    ViewBitmap(p.PicPtr, p.XDim, p.YDim, sx, sy, r, MODE_INVERSE, PLANES_BOTH);
    while (sx < p.XDim - RectWidth(r) || sy < p.YDim - RectHeight(r)) {
        BusyWait(30000);
        sx = uint16_t(sx + 20), sy = uint16_t(sy + 40);
        ViewBitmap(p.PicPtr, p.XDim, p.YDim, sx, sy, r, MODE_INVERSE, PLANES_BOTH);
    }
    WaitReadKey();
    RestoreImage(saved);
    FreeMem(saved);
    WaitReadKey();
    return size;
}

void figures(const PictureRec& figure, double a) {
    for (int i = 0; i < 5; i++)
        PutImage(figure, int16_t(128 - std::trunc(140 * std::sin(a + i * 1.256))),
                 int16_t(88 - std::trunc(100 * std::cos(a + i * 1.256))), MODE_TOGGLE, PLANES_BOTH);
}

void circling(const Pictures& p) {
    PutImage(p.full, 0, 0, MODE_INVERSE, PLANES_BOTH);
    while (!KeyPressed()) {
        for (double a = 0; a < 6.28; a += 0.25) {
            figures(p.figure, a);
            if (a < 3.14) BusyWait(30000);
            figures(p.figure, a);
        }
    }
    ReadKey();
}

void text_windows(uint16_t saved_size) {
    TRect r{30, 60, int16_t(ScreenRect.x2 - 30), int16_t(ScreenRect.y2 - 60)};
    SetRoute(fw::system::ROUTE_LCD);
    PTTYWin w = NewTtyWin(r, 0, 1);
    for (int i = 0; i < 7; i++)
        dos::printf("Scrolling Text window\nIndependent text output\nTTY input and output focus\n");
    dos::printf("window took %u bytes\n", unsigned(saved_size));
    CursorOn();
    dos::printf("Type something> ");
    std::string line = dos::read_line();
    dos::printf("You typed: %s\n", line.c_str());
    std::string answer;
    TtyQuery(100, 20, 20, 1, "Pop up query? ", answer, 1);
    DisposeTtyWin(w);
    BusyWait(60000);
    PTTYWin last = NewTtyWin(shrunk(ScreenRect, 20), 0, 1);
    dos::printf("Press any key to close window ");
    WaitReadKey();
    SetRoute(fw::system::ROUTE_LCD);
    DisposeTtyWin(last);
    CursorOff();
}

}  // namespace

int winplay_main(const platform::Args&) {
    GfxInit();
    SelectLcdConsole();
    Pictures p = make_pictures();
    patterns();
    PutImage(p.target, 50, 15, MODE_NORMAL, PLANES_BOTH);
    WaitReadKey();
    uint16_t saved = scrolling(p.scroll);
    circling(p);
    text_windows(saved);
    WaitReadKey();
    GfxDone();
    return 0;
}
