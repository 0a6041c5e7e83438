// lcdhello: a framed text window over a pattern, a caption and a pop-up.
#include "lcdgfx/ttywin.h"
#include "platform/dos.h"

int lcdhello_main(const platform::Args&) {
    GfxInit();  // ends the program with exit code 2 on a card without graphics
    SelectLcdConsole();
    FillRect(ScreenRect, PatternPtr(2), MODE_NORMAL, PLANES_BOTH);
    TRect r;
    InflateRect(ScreenRect, r, -8, -10);
    TitleAt(r, SIDE_TOP, 1, "lcdhello");
    PTTYWin w = NewTtyWin(r, 0, 2);  // saves the screen under it
    dos::printf("Hello from the card!\n");  // standard output goes into the window
    dos::printf("Graphics revision %u\n", unsigned(GfxRevision()));
    WaitReadKey();
    PopUp("Goodbye,", "any key");
    DisposeTtyWin(w);  // the pattern and the caption come back
    GfxDone();
    return 0;
}
