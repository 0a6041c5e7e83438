// The BGI graphics layer of the card LCD: the graphics kernel with its
// user-installable driver "VORNLCD".
//
// The layer draws into a picture of the LCD that it keeps in the program,
// one byte a pixel, and after each operation hands the rows that changed to
// the card's graphics firmware with one bitmap copy (int 10h, AH = 81h,
// function 0Dh) from a buffer on the far heap. So the LCD always shows what
// has been drawn, and no operation costs more than one firmware call.
//
// Colours on the monochrome LCD: 0 is a clear pixel, every other colour a set
// one (both planes: dark). GetMaxColor is 1.
//
// Coordinates are pixels; drawing operations take view-port coordinates
// and clip to the view port when clipping is on (always to the screen).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- Results (GraphResult) ---------------------------------------------------
constexpr int grOk = 0;
constexpr int grNoInitGraph = -1;      // graphics is not on
constexpr int grNoFirmware = -2;       // the card has no LCD graphics firmware
constexpr int grFileNotFound = -3;     // the driver file is not on the driver path
constexpr int grInvalidDriver = -4;    // the file found is not the driver, or the driver number is unknown
constexpr int grNoLoadMem = -5;        // no memory for the screen buffer
constexpr int grNoFloodMem = -7;       // a flood fill ran out of room
constexpr int grInvalidMode = -10;     // the driver has no such mode
constexpr int grError = -11;           // a bad argument (a name, a style, a polygon)
constexpr int grInvalidFont = -13;     // no such font
constexpr int grFirmwareFailed = -20;  // the firmware refused a call

// ---- Drivers and modes ---------------------------------------------------------
constexpr int Detect = 0;
constexpr int FirstUserDriver = 10;  // InstallUserDriver numbers drivers from here
constexpr int VornLcdMode = 0;       // the driver's one mode: the whole LCD, two colours

// ---- Line styles and widths ------------------------------------------------------
constexpr int SolidLn = 0, DottedLn = 1, CenterLn = 2, DashedLn = 3, UserBitLn = 4;
constexpr int NormWidth = 1, ThickWidth = 3;

// ---- Fill styles -----------------------------------------------------------------
constexpr int EmptyFill = 0, SolidFill = 1, LineFill = 2, LtSlashFill = 3, SlashFill = 4, BkSlashFill = 5,
              LtBkSlashFill = 6, HatchFill = 7, XHatchFill = 8, InterleaveFill = 9, WideDotFill = 10,
              CloseDotFill = 11, UserFill = 12;
using FillPatternType = uint8_t[8];
// The 8 x 8 pattern of each predefined style, one byte a row, most significant bit leftmost.
extern const uint8_t FillPatterns[12][8];

// ---- Write modes (lines, and PutImage's operations) ------------------------------
constexpr int CopyPut = 0, XORPut = 1, OrPut = 2, AndPut = 3, NotPut = 4;
constexpr int NormalPut = CopyPut;

// ---- Fonts and text --------------------------------------------------------------
constexpr int DefaultFont = 0, TriplexFont = 1, SmallFont = 2, SansSerifFont = 3, GothicFont = 4;
constexpr int HorizDir = 0, VertDir = 1;
constexpr int UserCharSize = 0;
constexpr int LeftText = 0, CenterText = 1, RightText = 2;
constexpr int BottomText = 0, TopText = 2;

// ---- Colours (the LCD has two) ---------------------------------------------------
constexpr int Black = 0, White = 1;

// ---- Records ---------------------------------------------------------------------
struct ViewPortType {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool Clip = true;
};
struct LineSettingsType {
    int LineStyle = SolidLn;
    uint16_t Pattern = 0xFFFF;
    int Thickness = NormWidth;
};
struct FillSettingsType {
    int Pattern = SolidFill;
    int Color = 1;
};
struct TextSettingsType {
    int Font = DefaultFont, Direction = HorizDir, CharSize = 1, Horiz = LeftText, Vert = TopText;
};
struct PaletteType {
    int Size = 2;
    int Colors[16] = {0, 1};
};
struct ArcCoordsType {
    int X = 0, Y = 0, XStart = 0, YStart = 0, XEnd = 0, YEnd = 0;
};
struct PointType {
    int X = 0, Y = 0;
};

// ---- Start and end ---------------------------------------------------------------
int InstallUserDriver(const std::string& name, void* detect);
void InitGraph(int& driver, int& mode, const std::string& path);
int GraphResult();  // the last result, which it then sets back to grOk
std::string GraphErrorMsg(int code);
void CloseGraph();
void SetGraphMode(int mode);
void RestoreCrtMode();
int GetGraphMode();
std::string GetDriverName();
std::string GetModeName(int mode);
void GetModeRange(int driver, int& lo, int& hi);
bool GraphActive();

// ---- The screen --------------------------------------------------------------------
int GetMaxX();
int GetMaxY();
int GetMaxColor();
int GetPaletteSize();
void GetPalette(PaletteType& p);
void GetDefaultPalette(PaletteType& p);
void SetPalette(int index, int color);
void SetAllPalette(const PaletteType& p);
void GetAspectRatio(uint16_t& xasp, uint16_t& yasp);
void SetAspectRatio(uint16_t xasp, uint16_t yasp);
void GraphDefaults();
void ClearDevice();
void SetViewPort(int x1, int y1, int x2, int y2, bool clip);
void GetViewSettings(ViewPortType& vp);
void ClearViewPort();

// ---- Colour and attributes ------------------------------------------------------
void SetColor(int color);
int GetColor();
void SetBkColor(int color);
int GetBkColor();
void SetWriteMode(int mode);
void SetLineStyle(int style, uint16_t pattern, int thickness);
void GetLineSettings(LineSettingsType& ls);
void SetFillStyle(int pattern, int color);
void SetFillPattern(const FillPatternType pattern, int color);
void GetFillSettings(FillSettingsType& fs);
void GetFillPattern(FillPatternType pattern);

// ---- Pixels and lines -------------------------------------------------------------
void PutPixel(int x, int y, int color);
int GetPixel(int x, int y);
int GetX();
int GetY();
void MoveTo(int x, int y);
void MoveRel(int dx, int dy);
void Line(int x1, int y1, int x2, int y2);
void LineTo(int x, int y);
void LineRel(int dx, int dy);

// ---- Figures ------------------------------------------------------------------------
void Rectangle(int x1, int y1, int x2, int y2);
void Bar(int x1, int y1, int x2, int y2);
void Bar3D(int x1, int y1, int x2, int y2, int depth, bool top);
void DrawPoly(int n, const PointType* points);
void FillPoly(int n, const PointType* points);
void Circle(int x, int y, int radius);
void Arc(int x, int y, int start_angle, int end_angle, int radius);
void GetArcCoords(ArcCoordsType& ac);
void Ellipse(int x, int y, int start_angle, int end_angle, int xradius, int yradius);
void FillEllipse(int x, int y, int xradius, int yradius);
void PieSlice(int x, int y, int start_angle, int end_angle, int radius);
void Sector(int x, int y, int start_angle, int end_angle, int xradius, int yradius);
void FloodFill(int x, int y, int border);

// ---- Images -------------------------------------------------------------------------
// An image: width - 1 and height - 1 as two words, then one byte a pixel, rows top to bottom.
uint32_t ImageSize(int x1, int y1, int x2, int y2);
void GetImage(int x1, int y1, int x2, int y2, std::vector<uint8_t>& bitmap);
void PutImage(int x, int y, const std::vector<uint8_t>& bitmap, int op);

// ---- Text ---------------------------------------------------------------------------
void OutText(const std::string& s);
void OutTextXY(int x, int y, const std::string& s);
void SetTextStyle(int font, int direction, int size);
void SetTextJustify(int horiz, int vert);
void SetUserCharSize(int multx, int divx, int multy, int divy);
void GetTextSettings(TextSettingsType& ts);
int TextWidth(const std::string& s);
int TextHeight(const std::string& s);

// ---- What the layer keeps beside the picture --------------------------------------
// Every string that OutText and OutTextXY drew since InitGraph, in order; the
// same lines go to the text log file BGITEXT.LOG in the driver's folder.
const std::vector<std::string>& TextLog();
// The driver file the layer loads, and what a valid one holds.
constexpr const char* DriverFileName = "VORNLCD.BGI";
std::string DriverFileImage();
