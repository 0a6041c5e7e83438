// adbars: the card's eight analog inputs, its supply voltage and its
// temperature as live bar graphs in a titled box, until a key is pressed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "firmware/fw.h"
#include "lcdgfx/meters.h"

namespace {

constexpr int INPUTS = 8, BARS = 10;
constexpr double FULL_SCALE_V = 3.75;

// One reading of the converter, or of the temperature sensor; a failed call
// leaves the block's word as it was.
uint16_t raw_reading(int bar) {
    if (bar == BARS) {
        fw_block b(fw::system::TEMPERATURE);
        SystemCall(b.ptr());
        return b.getw(2);
    }
    fw_block b(fw::system::AD_READ);
    b.set(2, 0);
    b.set(3, uint8_t(bar - 1));
    SystemCall(b.ptr());
    return b.getw(4);
}

// The scales: millivolts on the inputs, millivolts of the supply, tenths of a degree.
constexpr int16_t INPUT_MIN = 0, INPUT_MAX = 4000, SUPPLY_MIN = 4000, SUPPLY_MAX = 6000, TEMP_MIN = 100,
                  TEMP_MAX = 600;

// A reading past its bar's scale shows as a full or an empty bar: a bar graph
// given a value outside its range would paint past its box.
int16_t rounded(double v, int16_t lo, int16_t hi) { return int16_t(std::clamp(std::trunc(v + 0.5), double(lo), double(hi))); }

// The value a bar shows for a reading: millivolts on the inputs, millivolts of
// the supply behind its 1:3 divider, tenths of a degree from the sensor
// (0.65 V at 0 degrees, 2.2 mV less a degree), each within its bar's range.
int16_t bar_value(int bar, uint16_t raw) {
    double volts = FULL_SCALE_V * raw / 65535;
    if (bar <= INPUTS) return rounded(volts * 1000, INPUT_MIN, INPUT_MAX);
    if (bar == INPUTS + 1) return rounded(volts * 3000, SUPPLY_MIN, SUPPLY_MAX);
    return rounded((0.65 - volts) / 0.0022 * 10, TEMP_MIN, TEMP_MAX);
}

TRect narrowed(TRect r) {
    TRect o;
    InflateRect(r, o, -2, 0);
    return o;
}

}  // namespace

int adbars_main(const platform::Args&) {
    GfxInit();
    SelectLcdConsole();
    SelectGfxFont(0);
    SelectGfxFont(1);
    PTitldBx t = NewTitledBox(ScreenRect, "A-D Readings", SIDE_TOP, 1);
    SelectGfxFont(0);

    TRect body, inner, left, right, cell;
    GetBody(t, body);
    InflateRect(body, inner, -6, -6);
    inner.y1 = int16_t(inner.y1 + CharH());
    inner.x2 = int16_t(inner.x2 - 3 * CharW());

    PBargrph bar[BARS + 1];
    ColumnCell(inner, left, 4, 1, 3);
    for (int k = 1; k <= INPUTS; k++) {
        ColumnCell(left, cell, 10, uint16_t(k), uint16_t(k));
        cell = narrowed(cell);
        bar[k] = NewBarUp(cell, INPUT_MIN, INPUT_MAX, 500, true);
        TitleAt(cell, SIDE_TOP, 1, "C" + std::to_string(k - 1));
    }
    for (uint16_t k = 0; k <= 8; k++) {
        std::string v = std::to_string(k / 2) + "." + (k % 2 ? "5" : "0") + "V";
        BarLabel(bar[INPUTS], k, v);
    }

    ColumnCell(inner, right, 4, 4, 4);
    ColumnCell(right, cell, 3, 1, 1);
    cell = narrowed(cell);
    bar[9] = NewBarUp(cell, SUPPLY_MIN, SUPPLY_MAX, 200, true);
    for (uint16_t k = 0; k <= 10; k++) {
        int tenths = 40 + 2 * k;
        BarLabel(bar[9], k, std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "V");
    }
    TitleAt(cell, SIDE_TOP, 1, "VCC");

    ColumnCell(right, cell, 3, 3, 3);
    cell = narrowed(cell);
    bar[10] = NewBarUp(cell, TEMP_MIN, TEMP_MAX, 50, true);
    for (uint16_t k = 0; k <= 10; k++) BarLabel(bar[10], k, std::to_string(10 + 5 * k) + "C");
    TitleAt(cell, SIDE_TOP, 1, "Temp");

    HighlightTitle(t);
    while (!KeyPressed())
        for (int k = 1; k <= BARS; k++) SetBarGraph(bar[k], bar_value(k, raw_reading(k)));
    ReadKey();
    DisposeTitledBox(t);
    GfxDone();
    return 0;
}
