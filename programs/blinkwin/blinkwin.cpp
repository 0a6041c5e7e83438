// blinkwin: the earlier, smaller tour: patterns, a picture, scrolling,
// figures in one plane or the other, figures moving once round, and a text
// window, each step ended by a key box. It does without the start-up checks.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "lcdgfx/picture.h"
#include "lcdgfx/ttywin.h"
#include "platform/dos.h"

namespace {

TRect shrunk(TRect r, int by) {
    TRect o;
    InflateRect(r, o, int16_t(-by), int16_t(-by));
    return o;
}

// A framed text window cols x rows cells of the TTY font at (x, y) with the
// text in it, until a key (which it reads and gives back); the screen under
// it comes back.
uint16_t key_box(int16_t x, int16_t y, int cols, int rows, std::string_view text, uint8_t style = 1) {
    int cw = TtyState.b[TTtyState::FONT], ch = TtyState.b[TTtyState::FONT + 1];
    PTTYWin w = NewTtyWin({x, y, int16_t(x + cols * cw + 8), int16_t(y + rows * ch + 8)}, style, 2);
    dos::out(text);
    CursorOn();
    uint16_t key = ReadKey();
    CursorOff();
    DisposeTtyWin(w);
    return key;
}

// A picture of 128 x 64: a diamond lattice with a circle.
bool screen_ink(int x, int y) {
    int dx = x - 64, dy = y - 32;
    return (x + y) % 16 == 0 || (x - y + 64) % 16 == 0 || std::abs(dx * dx + dy * dy - 600) < 60;
}

// 320 x 240 to scroll: waves.
bool waves_ink(int x, int y) { return std::abs(int(20 * std::sin(x / 17.0 + y / 40.0)) - (y % 40 - 20)) < 3; }

// 48 x 48: a square frame with its diagonals; 16 x 16: a small diamond.
bool big_ink(int x, int y) { return x < 3 || y < 3 || x > 44 || y > 44 || x == y || x == 47 - y; }
bool small_ink(int x, int y) { return std::abs(x - 8) + std::abs(y - 8) <= 7; }

void moving(const PictureRec& fig) {
    for (double a = 0; a < 6.28; a += 0.28) {
        auto draw = [&] {
            for (int i = 0; i < 5; i++)
                PutImage(fig, int16_t(48 - std::trunc(60 * std::sin(a + i * 1.256))),
                         int16_t(24 - std::trunc(30 * std::cos(a + i * 1.256))), MODE_TOGGLE, PLANES_BOTH);
        };
        draw();
        BusyWait(10000);
        draw();
    }
}

}  // namespace

int blinkwin_main(const platform::Args&) {
    GfxLoad();
    GetScreenRect(ScreenRect);
    GetTtyState(TtyState);
    CursorOff();
    PictureRec screen = MakePicture(128, 64, screen_ink), waves = MakePicture(320, 240, waves_ink),
               big = MakePicture(48, 48, big_ink), small = MakePicture(16, 16, small_ink);

    const int frames[][2] = {{0, 3}, {7, 5}, {14, 4}, {21, 6}};
    for (auto [by, pattern] : frames) {
        SetPattern(PatternPtr(pattern));
        FillCurrent(shrunk(ScreenRect, by));
    }
    BusyWait(100000);
    key_box(12, 20, 13, 1, "Press a key");

    PutImage(screen, 0, 0, MODE_INVERSE, PLANES_BOTH);
    BusyWait(100000);
    key_box(14, 29, 16, 1, "Press a key");

    uint16_t sx = 0, sy = 0;
    int16_t w = RectWidth(ScreenRect), h = RectHeight(ScreenRect);
    for (;;) {
        ViewBitmap(waves.PicPtr, waves.XDim, waves.YDim, sx, sy, ScreenRect, MODE_INVERSE, PLANES_BOTH);
        if (!(sy < waves.YDim - h || sx < waves.XDim - w)) break;
        BusyWait(20000);
        sx = uint16_t(sx + 15), sy = uint16_t(sy + 15);
    }

    uint16_t size;
    platform::FarPtr saved = SaveUnder(ScreenRect, size);
    PutImage(big, 5, 5, MODE_INVERSE, PLANE_2);
    PutImage(small, 70, 30, MODE_INVERSE, PLANE_1);
    PutImage(small, 77, 5, MODE_NORMAL, PLANE_2);
    key_box(3, 45, 18, 1, "Blinking Graphics", 0);
    RestoreImage(saved);
    FreeMem(saved);

    moving(small);

    PTTYWin text = NewTtyWin(shrunk(ScreenRect, 7), 0, 1);
    for (int i = 0; i < 7; i++)
        dos::printf("Scrolling Text window\nIndependent text output\nTTY input and output focus\n");
    key_box(10, 10, 13, 1, "Press a key");
    BusyWait(60000);
    DisposeTtyWin(text);

    key_box(0, 20, 18, 1, "Press key to exit", 0);
    TtyFullScreen();
    CursorOn();
    return 0;
}
