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
// The operation succeeded.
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
// The driver number that asks InitGraph to find the driver itself.
constexpr int Detect = 0;
constexpr int FirstUserDriver = 10;  // InstallUserDriver numbers drivers from here
constexpr int VornLcdMode = 0;       // the driver's one mode: the whole LCD, two colours

// ---- Line styles and widths ------------------------------------------------------
//@{
// The line styles; UserBitLn draws the 16-bit pattern of SetLineStyle.
constexpr int SolidLn = 0, DottedLn = 1, CenterLn = 2, DashedLn = 3, UserBitLn = 4;
//@}
//@{
// The line widths in pixels.
constexpr int NormWidth = 1, ThickWidth = 3;
//@}

// ---- Fill styles -----------------------------------------------------------------
//@{
// The fill styles; UserFill fills with the pattern of SetFillPattern.
constexpr int EmptyFill = 0, SolidFill = 1, LineFill = 2, LtSlashFill = 3, SlashFill = 4, BkSlashFill = 5,
              LtBkSlashFill = 6, HatchFill = 7, XHatchFill = 8, InterleaveFill = 9, WideDotFill = 10,
              CloseDotFill = 11, UserFill = 12;
//@}
// An 8 x 8 fill pattern, one byte a row.
using FillPatternType = uint8_t[8];
// The 8 x 8 pattern of each predefined style, one byte a row, most significant bit leftmost.
extern const uint8_t FillPatterns[12][8];

// ---- Write modes (lines, and PutImage's operations) ------------------------------
//@{
// The write modes: copy, exclusive or, or, and, and the inverse copy.
constexpr int CopyPut = 0, XORPut = 1, OrPut = 2, AndPut = 3, NotPut = 4;
//@}
// The plain copy.
constexpr int NormalPut = CopyPut;

// ---- Fonts and text --------------------------------------------------------------
//@{
// The fonts: the 8 x 8 bit-mapped one and the four stroke fonts.
constexpr int DefaultFont = 0, TriplexFont = 1, SmallFont = 2, SansSerifFont = 3, GothicFont = 4;
//@}
//@{
// The text directions: left to right, and bottom to top.
constexpr int HorizDir = 0, VertDir = 1;
//@}
// The character size that SetUserCharSize's factors rule.
constexpr int UserCharSize = 0;
//@{
// The horizontal justifications.
constexpr int LeftText = 0, CenterText = 1, RightText = 2;
//@}
//@{
// The vertical justifications.
constexpr int BottomText = 0, TopText = 2;
//@}

// ---- Colours (the LCD has two) ---------------------------------------------------
//@{
// The two colours: a clear pixel and a set one.
constexpr int Black = 0, White = 1;
//@}

// ---- Records ---------------------------------------------------------------------
// The view port: its corners on the screen and whether drawing is clipped to it.
struct ViewPortType {
    //@{
    // The corners, in screen coordinates.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    //@}
    bool Clip = true;  // whether drawing clips to it
};
// The line style, its user pattern and its width.
struct LineSettingsType {
    int LineStyle = SolidLn;  // one of SolidLn .. UserBitLn
    uint16_t Pattern = 0xFFFF;  // the user pattern, bit 15 first
    int Thickness = NormWidth;  // NormWidth or ThickWidth
};
// The fill style and its colour.
struct FillSettingsType {
    int Pattern = SolidFill;  // one of EmptyFill .. UserFill
    int Color = 1;  // the fill colour
};
// The text font, direction, size and justification.
struct TextSettingsType {
    //@{
    // The font, the direction, the size and the two justifications.
    int Font = DefaultFont, Direction = HorizDir, CharSize = 1, Horiz = LeftText, Vert = TopText;
//@}
};
// The palette: how many colours and the colour of each entry.
struct PaletteType {
    int Size = 2;  // the number of entries
    int Colors[16] = {0, 1};  // the colour of each
};
// Where the last arc was drawn: its centre and its two end points.
struct ArcCoordsType {
    //@{
    // The centre, the start point and the end point.
    int X = 0, Y = 0, XStart = 0, YStart = 0, XEnd = 0, YEnd = 0;
//@}
};
// A point of a polygon.
struct PointType {
    //@{
    // The column and the row.
    int X = 0, Y = 0;
//@}
};

// ---- Start and end ---------------------------------------------------------------
// Installs a driver by its name ("VORNLCD"): the number InitGraph is to be given.
int InstallUserDriver(const std::string& name, void* detect);
// Starts graphics: loads the driver file from the folder `path`, clears the LCD and sets
// the defaults; on failure GraphResult says why.
void InitGraph(int& driver, int& mode, const std::string& path);
int GraphResult();  // the last result, which it then sets back to grOk
// The message of a result code.
std::string GraphErrorMsg(int code);
// Ends graphics: the console route, input selection and cursor put back.
void CloseGraph();
// Takes the LCD again after RestoreCrtMode, from a cleared screen with the defaults.
void SetGraphMode(int mode);
// Hands the LCD back to the text console (its window cleared), the route as it was.
void RestoreCrtMode();
// The current mode.
int GetGraphMode();
// The driver's name.
std::string GetDriverName();
// The name of a mode.
std::string GetModeName(int mode);
// The lowest and highest mode of a driver.
void GetModeRange(int driver, int& lo, int& hi);
// Whether graphics is on.
bool GraphActive();

// ---- The screen --------------------------------------------------------------------
// The right-most column of the screen.
int GetMaxX();
// The bottom row of the screen.
int GetMaxY();
// The highest colour number (1).
int GetMaxColor();
// The number of palette entries.
int GetPaletteSize();
// The current palette.
void GetPalette(PaletteType& p);
// The palette InitGraph starts with.
void GetDefaultPalette(PaletteType& p);
// Sets one palette entry.
void SetPalette(int index, int color);
// Sets the whole palette.
void SetAllPalette(const PaletteType& p);
// The aspect ratio's two factors.
void GetAspectRatio(uint16_t& xasp, uint16_t& yasp);
// Sets the aspect ratio's two factors (circles follow it).
void SetAspectRatio(uint16_t xasp, uint16_t yasp);
// Every setting back to InitGraph's defaults, the pen at (0, 0).
void GraphDefaults();
// Clears the whole screen and puts the pen at (0, 0).
void ClearDevice();
// Sets the view port, clipped to it or not; the pen goes to its (0, 0).
void SetViewPort(int x1, int y1, int x2, int y2, bool clip);
// The view port.
void GetViewSettings(ViewPortType& vp);
// Clears the view port and puts the pen at its (0, 0).
void ClearViewPort();

// ---- Colour and attributes ------------------------------------------------------
// Sets the drawing colour.
void SetColor(int color);
// The drawing colour.
int GetColor();
// Sets the background colour.
void SetBkColor(int color);
// The background colour.
int GetBkColor();
// Sets how lines are drawn: CopyPut or XORPut.
void SetWriteMode(int mode);
// Sets the line style, its 16-bit user pattern and the width.
void SetLineStyle(int style, uint16_t pattern, int thickness);
// The line settings.
void GetLineSettings(LineSettingsType& ls);
// Sets a predefined fill style and the fill colour.
void SetFillStyle(int pattern, int color);
// Sets a fill pattern of the program's own and the fill colour (UserFill).
void SetFillPattern(const FillPatternType pattern, int color);
// The fill settings.
void GetFillSettings(FillSettingsType& fs);
// The user fill pattern.
void GetFillPattern(FillPatternType pattern);

// ---- Pixels and lines -------------------------------------------------------------
// Sets one pixel.
void PutPixel(int x, int y, int color);
// The colour of one pixel.
int GetPixel(int x, int y);
// The pen's column.
int GetX();
// The pen's row.
int GetY();
// Moves the pen to (x, y).
void MoveTo(int x, int y);
// Moves the pen by (dx, dy).
void MoveRel(int dx, int dy);
// A line between two points; the pen stays.
void Line(int x1, int y1, int x2, int y2);
// A line from the pen to (x, y), where the pen goes.
void LineTo(int x, int y);
// A line from the pen by (dx, dy), where the pen goes.
void LineRel(int dx, int dy);

// ---- Figures ------------------------------------------------------------------------
// The outline of a rectangle in the line style.
void Rectangle(int x1, int y1, int x2, int y2);
// A rectangle filled in the fill style, without outline.
void Bar(int x1, int y1, int x2, int y2);
// A filled bar with its outline and a depth of `depth` pixels to the right and 3/4 of it
// upwards, its top drawn when `top` is.
void Bar3D(int x1, int y1, int x2, int y2, int depth, bool top);
// The outline of a polygon of n points.
void DrawPoly(int n, const PointType* points);
// A polygon of n points filled, with its outline.
void FillPoly(int n, const PointType* points);
// A circle.
void Circle(int x, int y, int radius);
// An arc of a circle between two angles in degrees, counterclockwise from 3 o'clock.
void Arc(int x, int y, int start_angle, int end_angle, int radius);
// Where the last arc was drawn.
void GetArcCoords(ArcCoordsType& ac);
// An elliptic arc between two angles.
void Ellipse(int x, int y, int start_angle, int end_angle, int xradius, int yradius);
// A filled ellipse with its outline.
void FillEllipse(int x, int y, int xradius, int yradius);
// A filled pie slice of a circle, with its outline.
void PieSlice(int x, int y, int start_angle, int end_angle, int radius);
// A filled elliptic sector, with its outline.
void Sector(int x, int y, int start_angle, int end_angle, int xradius, int yradius);
// Fills the area around (x, y) up to pixels of the border colour.
void FloodFill(int x, int y, int border);

// ---- Images -------------------------------------------------------------------------
// An image: width - 1 and height - 1 as two words, then one byte a pixel, rows top to bottom.
uint32_t ImageSize(int x1, int y1, int x2, int y2);
// Copies the screen area into `bitmap` in the image form above.
void GetImage(int x1, int y1, int x2, int y2, std::vector<uint8_t>& bitmap);
// Draws an image at (x, y) with one of the write modes.
void PutImage(int x, int y, const std::vector<uint8_t>& bitmap, int op);

// ---- Text ---------------------------------------------------------------------------
// Draws text at the pen in the text style; the pen moves by its width for horizontal,
// left-justified text only.
void OutText(const std::string& s);
// Draws text at (x, y); the pen stays.
void OutTextXY(int x, int y, const std::string& s);
// Sets the text font, direction and size.
void SetTextStyle(int font, int direction, int size);
// Sets the horizontal and vertical justification.
void SetTextJustify(int horiz, int vert);
// Sets the factors of the stroke fonts' user character size.
void SetUserCharSize(int multx, int divx, int multy, int divy);
// The text settings.
void GetTextSettings(TextSettingsType& ts);
// The width in pixels of text in the current style.
int TextWidth(const std::string& s);
// The height in pixels of text in the current style.
int TextHeight(const std::string& s);

// ---- What the layer keeps beside the picture --------------------------------------
// Every string that OutText and OutTextXY drew since InitGraph, in order; the
// same lines go to the text log file BGITEXT.LOG in the driver's folder.
const std::vector<std::string>& TextLog();
// The driver file the layer loads, and what a valid one holds.
constexpr const char* DriverFileName = "VORNLCD.BGI";
// What a valid driver file holds.
std::string DriverFileImage();
