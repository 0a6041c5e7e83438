#include "wintour/text_windows.h"

#include "lcdgfx/ttywin.h"
#include "platform/dos.h"

namespace {

PTTYWin open_window(TRect r, int font, uint8_t frame) {
    SelectTtyFont(font);
    return NewTtyWin(r, 0, frame);
}

void lines(std::string_view text, int times) {
    for (int i = 0; i < times; i++) dos::printf("%.*s\n", int(text.size()), text.data());
}

void read_line() { dos::read_line(); }

}  // namespace

void TextWindowTour(const FirstWindow& first) {
    TRect r1 = ScreenRect, r2, r3, r4;
    first.choose_font();
    PTTYWin w1 = NewTtyWin(r1, 0, 2);
    lines(first.line, 5);
    dos::printf("Graphic BIOS rev is %u\n", unsigned(GfxRevision()));
    ReadKey();

    InflateRect(r1, r2, -20, -20);
    PTTYWin w2 = open_window(r2, 0, 1);
    lines("This is window 2 (small font)", 4);
    read_line();

    InflateRect(r2, r3, -20, -20);
    PTTYWin w3 = open_window(r3, 1, 2);
    lines("This is window 3", 3);
    read_line();

    InflateRect(r3, r4, -20, -20);
    PTTYWin w4 = open_window(r4, 1, 2);
    lines("This is window 4", 3);
    read_line();

    DisposeTtyWin(w4);
    lines("Back to window 3", 1);
    read_line();
    DisposeTtyWin(w3);
    lines("Back to window 2", 1);
    read_line();
    DisposeTtyWin(w2);
    lines("Back to window 1", 1);
    read_line();
    DisposeTtyWin(w1);
}
