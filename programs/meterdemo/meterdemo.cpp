// meterdemo: stacked text windows, then four screens of meters in a titled
// box (upward bar graphs, across edge meters, across bar graphs, upward edge
// meters), each swinging at random until a key is pressed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "lcdgfx/meters.h"
#include "platform/dos.h"
#include "wintour/text_windows.h"

namespace {

constexpr int MAX_METERS = 50;

// The run-time's generator, never reseeded: its seed starts at 0.
struct Random {
    uint32_t seed = 0;
    int16_t operator()(uint16_t n) {
        seed = seed * 0x08088405u + 1;
        return int16_t((uint64_t(seed) * n) >> 32);
    }
};

enum Kind { BARS_UP, BARS_ACROSS, EDGES_UP, EDGES_ACROSS };

const char* const KIND_LINE[] = {" Vertical bar graphs", " Horizontal bar graphs", " Vertical edge meters",
                                 " Horizontal edge meters"};
const char* const SCALE[] = {"   0", " 100", " 200", " 300", " 400", " 500",
                             " 600", " 700", " 800", " 900", "1000"};

bool upward(Kind k) { return k == BARS_UP || k == EDGES_UP; }
bool bars(Kind k) { return k == BARS_UP || k == BARS_ACROSS; }

void set_meter(Kind k, platform::FarPtr m, int16_t v) {
    switch (k) {
    case BARS_UP: SetBarUp(m, v); break;
    case BARS_ACROSS: SetBarAcross(m, v); break;
    case EDGES_UP: SetEdgeUp(m, v); break;
    case EDGES_ACROSS: SetEdgeAcross(m, v); break;
    }
}

void meter_screen(uint8_t side, Kind kind, Random& random) {
    SelectGfxFont(0);
    TRect upper, lower;
    SplitDown(ScreenRect, upper, lower, uint16_t(RectHeight(ScreenRect) / 5 * 4));
    lower.y1 = int16_t(lower.y1 + 5);
    PTTYWin w = NewTtyWin(lower, 0, 1);
    SelectGfxFont(1);
    PTitldBx t = NewTitledBox(upper, "Foobars/S", side, 1);
    SelectGfxFont(0);

    TRect body;
    GetBody(t, body);
    int c = (upward(kind) ? RectWidth(body) : RectHeight(body)) / 22;
    int n = std::clamp(c - 2, 0, MAX_METERS);
    platform::FarPtr meter[MAX_METERS];
    double phase[MAX_METERS];
    for (int i = 1; i <= n; i++) {
        TRect cell, inner;
        InflateRect(body, cell, -6, -6);
        std::string caption = "M" + std::to_string(i);
        if (upward(kind)) {
            cell.y2 = int16_t(cell.y2 - CharH());
            ColumnCell(cell, inner, uint16_t(c), uint16_t(i), uint16_t(i));
            InflateRect(inner, cell, -2, 0);
            meter[i - 1] = bars(kind) ? platform::FarPtr(NewBarUp(cell, 0, 1000, 100, true)) : NewEdgeUp(cell, 0, 1000, 100);
            TitleAt(cell, SIDE_BOTTOM, 1, caption);
        } else {
            cell.x1 = int16_t(cell.x1 + CharW());
            RowCell(cell, inner, uint16_t(c), uint16_t(i), uint16_t(i));
            InflateRect(inner, cell, 0, -2);
            meter[i - 1] = bars(kind) ? platform::FarPtr(NewBarAcross(cell, 0, 1000, 100, true)) : NewEdgeAcross(cell, 0, 1000, 100);
            TitleAt(cell, SIDE_LEFT, 1, caption);
        }
        phase[i - 1] = 0;
    }
    for (uint16_t k = 0; n > 0 && k <= 10; k++)
        bars(kind) ? BarLabel(meter[n - 1], k, SCALE[k]) : EdgeLabel(meter[n - 1], k, SCALE[k]);

    SelectGfxFont(1);
    dos::printf("%d%s\n", n, KIND_LINE[kind]);
    HighlightTitle(t);
    while (!KeyPressed()) {
        for (int i = 0; i < n; i++) {
            phase[i] += (random(1000) - 500) / 30000.0;
            set_meter(kind, meter[i], int16_t(std::trunc((std::sin(phase[i]) + 1) * 500 + 0.5)));
        }
    }
    ReadKey();
    DisposeTitledBox(t);
    DisposeTtyWin(w);
}

}  // namespace

int meterdemo_main(const platform::Args&) {
    GfxInit();
    SelectLcdConsole();
    TextWindowTour({[] { SelectTtyFont(1); }, "This is window 1"});
    Random random;
    meter_screen(SIDE_TOP, BARS_UP, random);
    meter_screen(SIDE_BOTTOM, EDGES_ACROSS, random);
    meter_screen(SIDE_RIGHT, BARS_ACROSS, random);
    meter_screen(SIDE_LEFT, EDGES_UP, random);
    GfxDone();
    return 0;
}
