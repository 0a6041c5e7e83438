// The layer's state and the pixel work every operation shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bgi/graph.h"
#include "firmware/fw.h"
#include "platform/platform.h"

namespace bgi {

struct Rect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    bool empty() const { return x2 < x1 || y2 < y1; }
};

struct State {
    bool active = false;   // InitGraph succeeded and CloseGraph has not been called
    bool crt = false;      // RestoreCrtMode gave the LCD back to the text console
    int driver = 0, mode = 0;
    int result = grOk;
    int w = 0, h = 0;
    std::vector<uint8_t> pix;  // one byte a pixel: 0 clear, 1 set
    platform::FarPtr buf;      // the packed picture the firmware copies from
    uint16_t stride = 0;
    Rect dirty;
    std::vector<uint8_t> font8;  // 256 glyphs of 8 rows, most significant bit leftmost

    ViewPortType vp;
    int color = 1, bk = 0, write_mode = CopyPut;
    LineSettingsType line;
    FillSettingsType fill;
    uint8_t user_fill[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    TextSettingsType text;
    int multx = 1, divx = 1, multy = 1, divy = 1;
    int cpx = 0, cpy = 0;
    ArcCoordsType arc;
    uint16_t xasp = 10000, yasp = 10000;
    PaletteType palette;

    fw_console_state console;
    uint8_t cursor = 0;      // the text cursor's state before graphics took the LCD
    std::string driver_dir;  // where the driver file was found, with its separator
    std::vector<std::string> log;
    int log_handle = -1;
};

State& S();
// Sets the result that GraphResult gives next.
void fail(int code);
// True when graphics is on; otherwise the result is grNoInitGraph.
bool on();

// The rectangle drawing may touch, in screen coordinates.
Rect clip_rect();
// One pixel in screen coordinates, clipped, combined with the write mode's operation.
void plot(int x, int y, int v, int op = CopyPut);
int pixel(int x, int y);  // screen coordinates; 0 off the screen
// The fill pattern's value at a screen pixel.
int fill_value(int x, int y);
// Sends the rows changed since the last flush to the LCD.
void flush();

// Keeps a string that OutText or OutTextXY drew, in the log and its file.
void log_text(const std::string& s);

// Shapes shared between the files.
void line_abs(int x1, int y1, int x2, int y2);  // screen coordinates, line style and write mode
void fill_span(int y, int xa, int xb);          // screen coordinates, fill style
std::vector<PointType> ellipse_outline(int rx, int ry);  // offsets from the centre

inline int bit(int c) { return c != 0 ? 1 : 0; }

}  // namespace bgi
