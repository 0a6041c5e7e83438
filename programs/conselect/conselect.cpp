// conselect: chooses the card's console, the serial port (Alt+F3) or the LCD
// with the keyboard (Alt+F1); Alt+F5 confirms. The choice stays in force
// after the program has ended.
#include <cstdint>
#include <cstring>

#include "firmware/fw.h"
#include "lcdgfx/picture.h"
#include "lcdgfx/ttywin.h"
#include "platform/dos.h"

namespace {

constexpr uint8_t ALT_F1 = 0x68, ALT_F3 = 0x6A, ALT_F5 = 0x6C;

// The run-time's key reader: an extended key comes as a zero character,
// its scan code at the next call.
struct Keys {
    int pending = -1;
    uint8_t read() {
        if (pending >= 0) {
            uint8_t scan = uint8_t(pending);
            pending = -1;
            return scan;
        }
        uint16_t k = ReadKey();
        if ((k & 0xFF) == 0) pending = k >> 8;
        return uint8_t(k);
    }
};

// 3 x 5 letters for the key caps, a row a digit, most significant of 3 bits leftmost.
struct Glyph {
    char c;
    uint8_t rows[5];
};
constexpr Glyph GLYPHS[] = {
    {'A', {2, 5, 7, 5, 5}}, {'L', {4, 4, 4, 4, 7}}, {'T', {7, 2, 2, 2, 2}}, {'F', {7, 4, 6, 4, 4}},
    {'1', {2, 6, 2, 2, 7}}, {'3', {7, 1, 3, 1, 7}}, {'5', {7, 4, 7, 1, 7}}, {'C', {3, 4, 4, 4, 3}},
    {'D', {6, 5, 5, 5, 6}}, {'S', {3, 4, 2, 1, 6}}, {'E', {7, 4, 6, 4, 7}}, {'R', {6, 5, 6, 5, 5}},
    {'I', {7, 2, 2, 2, 7}}, {'O', {2, 5, 5, 5, 2}}, {'N', {5, 7, 7, 7, 5}}, {'+', {0, 2, 7, 2, 0}},
    {'K', {5, 5, 6, 5, 5}}, {'B', {6, 5, 6, 5, 6}},
};
constexpr int DOT = 2;  // pixels a dot of a letter

bool letter_ink(const char* s, int x, int y) {
    if (x < 0 || y < 0) return false;
    int cell = 4 * DOT, i = x / cell, gx = (x % cell) / DOT, gy = y / DOT;
    if (i >= int(strlen(s)) || gx > 2 || gy > 4) return false;
    for (const Glyph& g : GLYPHS)
        if (g.c == s[i]) return (g.rows[gy] >> (2 - gx)) & 1;
    return false;
}

// Three key caps with what they do under them.
bool picture_ink(int x, int y) {
    static const char* const CAP[] = {"ALT F1", "ALT F3", "ALT F5"};
    static const char* const DOES[] = {"LCD+KB", "SERIAL", "DONE"};
    if (x == 0 || y == 0 || x == 319 || y == 59) return true;
    int k = x / 106, cx = x - k * 106 - 13, cy = y - 6;
    if (k > 2) return false;
    if (cx >= 0 && cx < 80 && cy >= 0 && cy < 28) {  // the cap, a raised edge below and right
        bool edge = cx == 0 || cy == 0 || cx == 79 || cy == 27 || cx == 78 || cy == 26;
        return edge || letter_ink(CAP[k], cx - 16, cy - 9);
    }
    return letter_ink(DOES[k], x - k * 106 - 13 - 16, y - 42);
}

void say(const char* text) { dos::printf("\r%s", text); }

}  // namespace

int conselect_main(const platform::Args&) {
    GfxInit();
    if (GetRoute() == fw::system::ROUTE_VIDEO) {
        dos::printf("Using Video out... aborting SelectIO\n");
        return 2;
    }
    SetRoute(fw::system::ROUTE_LCD);
    SelectLcdConsole();

    TRect upper, lower;
    SplitDown(ScreenRect, upper, lower, uint16_t(RectHeight(ScreenRect) - 60));
    PictureRec picture = MakePicture(320, 60, picture_ink);
    PutImage(picture, 0, lower.y1, MODE_INVERSE, PLANES_BOTH);
    NewTtyWin(upper, 1, 1);  // left open: the screen stays as the choice left it

    say(" Select console I/O");
    bool serial = false;
    Keys keys;
    for (;;) {
        if (keys.read() != 0) continue;  // ordinary keys do nothing
        uint8_t scan = keys.read();
        if (scan == ALT_F5) break;
        if (scan == ALT_F3) say(" Console = Serial  "), serial = true;
        if (scan == ALT_F1) say(" Console = LCD + KB"), serial = false;
    }

    if (serial) {
        SetTtyWindow(ScreenRect);
        fw_block b(fw::graphics::HAND_OVER);
        VideoCall(b.ptr());
        SetRoute(fw::system::ROUTE_SERIAL);
        SetConsole(fw::system::INPUT_SERIAL, 0x00);
    } else {
        SetRoute(fw::system::ROUTE_LCD);
        SetConsole(fw::system::INPUT_KEYBOARD, 0x00);
        SetTtyWindow(ScreenRect);
        CursorOn();
    }
    return 0;
}
