// bgitour: a guided tour of the BGI graphics layer on the card LCD. It
// registers the LCD's driver "VORNLCD", starts graphics, reports the graphics
// state and plays its demonstrations, each in a framed window with a title
// and a status line, pausing for a key after each.
#include <cmath>
#include <string>
#include <vector>

#include "bgi/graph.h"
#include "platform/dos.h"

namespace {

// Filled in by Initialize once graphics are up. MaxX and MaxY are the last valid coordinates, one
// less than the number of pixels.
int GraphDriver, GraphMode, MaxX, MaxY, MaxColor;

// ---- Random choices: the C library's sample generator, seeded from the clock ----
uint32_t seed = 1;
// Takes bits 16 to 30 of the new seed and reduces them to 0..n-1. From seed 1 the next seed is
// 1103527590, its upper bits give 16838, and Random(12) returns 2. For n of zero or less the
// result is 0, but the seed still moves on.
int Random(int n) {
    seed = seed * 1103515245u + 12345u;
    return n > 0 ? int((seed >> 16) & 0x7FFF) % n : 0;
}

// The BIOS tick count, through int 1Ah function 0.
uint32_t Ticks() {
    // Function 0 returns the count in two halves, the high word in CX and the low word in DX.
    platform::Regs r;
    r.ax = 0x0000;
    platform::int86x(0x1A, r);
    return uint32_t(r.cx) << 16 | r.dx;
}

// Virtual time from the program's start, in ticks: the same in every run of the same key script.
uint32_t start_ticks;

// Waits by elapsed ticks and gives up early when a key is waiting. The key is not read here, so it
// is still there for the loop that called and for the pause after it.
void Delay(uint32_t ticks) {
    uint32_t from = Ticks();
    while (Ticks() - from < ticks && !dos::kbhit()) {
    }
}

// Only looks, without taking the key. A key that stops an animation is therefore also the one its
// closing WaitToGo reads, and a single press moves the tour on.
bool KeyPressed() { return dos::kbhit(); }

// A random point of a w x h area (x drawn first: the order is part of a repeatable run).
PointType RandomPoint(int w, int h) {
    int x = Random(w);
    int y = Random(h);
    return {x, y};
}

// Closes graphics on every way out, as the chained exit routine does.
bool graphics_on;
// Works by scope: dos::exit throws, so the destructor of the object in main runs on that path too.
// The constructor clears the flag because a global would keep its value if main were run again in
// the same process.
struct ExitProc {
    ExitProc() { graphics_on = false; }
    ~ExitProc() {
        // graphics_on is still true after main's own CloseGraph, so GraphActive is asked as well
        // to avoid closing a second time.
        if (graphics_on && GraphActive()) CloseGraph();
    }
};

// ---- The screen frame -----------------------------------------------------------

void DrawBorder() {
    ViewPortType vp;
    GetViewSettings(vp);
    SetColor(MaxColor);
    SetLineStyle(SolidLn, 0, NormWidth);
    // Coordinates count from the view port's corner, so the frame runs from 0, 0 to the
    // differences of its edges, not to the edges themselves.
    Rectangle(0, 0, vp.x2 - vp.x1, vp.y2 - vp.y1);
}

// Clears the screen, writes the title and draws the frame, then leaves the view port just inside
// that frame. The drawing that follows is relative to this inner area and clipped to it. With text
// 8 high, the frame starts at row 12 and the inner area at row 13.
void MainWindow(const std::string& title) {
    ClearDevice();
    SetColor(MaxColor);
    // The title needs the whole screen as view port, since the last window may have left a smaller
    // one.
    SetViewPort(0, 0, MaxX, MaxY, true);
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetTextJustify(CenterText, TopText);
    int h = TextHeight("H");
    OutTextXY(MaxX / 2, 2, title);
    SetViewPort(0, h + 4, MaxX, MaxY - (h + 4), true);
    DrawBorder();
    // One pixel smaller than the frame on each side, so a demonstration cannot paint over its
    // border.
    SetViewPort(1, h + 5, MaxX - 1, MaxY - (h + 5), true);
}

// Leaves the default font, centred text, solid lines and an empty fill behind. A demonstration
// therefore has to choose its own settings after this call, not before it.
void StatusLine(const std::string& msg) {
    SetViewPort(0, 0, MaxX, MaxY, true);
    SetColor(MaxColor);
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetTextJustify(CenterText, TopText);
    SetLineStyle(SolidLn, 0, NormWidth);
    SetFillStyle(EmptyFill, 0);
    int h = TextHeight("H") + 4;
    // The empty fill wipes out the previous message before the new one is written.
    Bar(0, MaxY - h, MaxX, MaxY);
    Rectangle(0, MaxY - h, MaxX, MaxY);
    OutTextXY(MaxX / 2, MaxY - h + 3, msg);
    // The same inner area that MainWindow left: with text 8 high, h is 12 here and both calls end
    // at row MaxY - 13.
    SetViewPort(1, TextHeight("H") + 5, MaxX - 1, MaxY - h - 1, true);
}

// A key at a pause (an extended key read as its second code); Esc ends the tour.
void PauseKey() {
    int ch = dos::getch();
    if (ch == 0) ch = dos::getch();
    // The exit is an exception, so the ExitProc in main closes graphics on the way out.
    if (ch == 27) dos::exit(0);
}

// Its message replaces the demonstration's own status line. The screen is cleared only after the
// key, so the picture stays up during the pause.
void WaitToGo() {
    StatusLine("Esc aborts or press a key...");
    PauseKey();
    ClearDevice();
}

// ---- Start ---------------------------------------------------------------------

void Initialize() {
    // A negative driver number is an error code, which GraphErrorMsg can turn into text.
    GraphDriver = InstallUserDriver("VORNLCD", nullptr);
    if (GraphDriver < 0) {
        dos::printf("Error Registering driver %s\n", GraphErrorMsg(GraphDriver).c_str());
        dos::exit(1);
    }
    dos::printf("Driver loaded OK\n");
    // Console output already goes through the BIOS and DOS; the exit routine is the ExitProc in main.
    std::string path;
    // Only a driver file that was not found leads to another try, with a path typed by the user.
    // Any other error ends the program.
    for (;;) {
        // Each try starts from mode 0 again, whatever the last one left in the variable.
        GraphMode = 0;
        InitGraph(GraphDriver, GraphMode, path);
        int err = GraphResult();
        if (err == grOk) break;
        dos::printf("Graphics error: %s\n", GraphErrorMsg(err).c_str());
        if (err != grFileNotFound) dos::exit(1);
        dos::printf("Enter full path to BGI driver or type <Ctrl-Break> to quit:\n");
        path = dos::read_line();
    }
    // Set only after InitGraph has succeeded, so an exit from the loop above does not try to close
    // graphics.
    graphics_on = true;
    dos::printf("Graph Driver Installed!\n");
    seed = Ticks() - start_ticks;
    MaxColor = GetMaxColor();
    MaxX = GetMaxX();
    MaxY = GetMaxY();
}

// ---- The status report -------------------------------------------------------------

std::string Int(int v) { return std::to_string(v); }

void ReportStatus() {
    // The name tables are indexed directly by the numbers the settings calls return, so their
    // order has to follow the values of the BGI constants.
    static const char* const LineStyles[] = {"SolidLn", "DottedLn", "CenterLn", "DashedLn", "UserBitLn"};
    static const char* const FillStyles[] = {"EmptyFill",  "SolidFill",      "LineFill",    "LtSlashFill",
                                             "SlashFill",  "BkSlashFill",    "LtBkSlashFill", "HatchFill",
                                             "XHatchFill", "InterleaveFill", "WideDotFill", "CloseDotFill",
                                             "UserFill"};
    static const char* const Fonts[] = {"DefaultFont", "TriplexFont", "SmallFont", "SansSerifFont", "GothicFont"};
    static const char* const Dirs[] = {"HorizDir", "VertDir"};
    static const char* const HJust[] = {"LeftText", "CenterText", "RightText"};
    static const char* const VJust[] = {"BottomText", "CenterText", "TopText"};

    // The figures are those InitGraph left, read before the window takes the view port.
    ViewPortType vp;
    LineSettingsType ls;
    FillSettingsType fs;
    TextSettingsType ts;
    PaletteType pal;
    GetViewSettings(vp);
    GetLineSettings(ls);
    GetFillSettings(fs);
    GetTextSettings(ts);
    GetPalette(pal);
    int x = GetX(), y = GetY(), color = GetColor();

    MainWindow("Status report after InitGraph");
    // MainWindow leaves text centred, and the report lines are to start at a fixed left edge.
    SetTextJustify(LeftText, TopText);
    int row = 4, h = TextHeight("H") + 2;
    // Shares row by reference, so each call moves the next line down. With text 8 high the rows
    // are 4, 14, 24 and so on, and the eighteenth line is at 174.
    auto Report = [&](const std::string& s) {
        OutTextXY(6, row, s);
        row += h;
    };
    Report("Graphics device    : " + GetDriverName());
    Report("Graphics mode      : " + GetModeName(GetGraphMode()));
    Report("Screen resolution  : (0, 0, " + Int(GetMaxX()) + ", " + Int(GetMaxY()) + ")");
    Report("Current view port  : (" + Int(vp.x1) + ", " + Int(vp.y1) + ", " + Int(vp.x2) + ", " + Int(vp.y2) + ")");
    Report(std::string("Clipping           : ") + (vp.Clip ? "ON" : "OFF"));
    Report("Current position   : (" + Int(x) + ", " + Int(y) + ")");
    Report("Palette entries    : " + Int(pal.Size));
    Report("GetMaxColor        : " + Int(GetMaxColor()));
    Report("Current color      : " + Int(color));
    Report(std::string("Line style         : ") + LineStyles[ls.LineStyle]);
    Report(std::string("Line thickness     : ") + (ls.Thickness == NormWidth ? "NormWidth" : "ThickWidth"));
    Report(std::string("Current fill style : ") + FillStyles[fs.Pattern]);
    Report("Current fill color : " + Int(fs.Color));
    Report(std::string("Current font       : ") + Fonts[ts.Font]);
    Report(std::string("Text direction     : ") + Dirs[ts.Direction]);
    Report("Character size     : " + Int(ts.CharSize));
    Report(std::string("Horizontal justify : ") + HJust[ts.Horiz]);
    Report(std::string("Vertical justify   : ") + VJust[ts.Vert]);
    WaitToGo();
}

// ---- The demonstrations ---------------------------------------------------------------

// The inside of the frame, in view-port coordinates.
int Width() {
    // The difference of the edges is the last valid x, not the pixel count: a view port from 1 to
    // 318 gives 317, and x runs from 0 to 317. Height works the same way for y.
    ViewPortType vp;
    GetViewSettings(vp);
    return vp.x2 - vp.x1;
}
int Height() {
    ViewPortType vp;
    GetViewSettings(vp);
    return vp.y2 - vp.y1;
}

void AspectRatioPlay() {
    MainWindow("Aspect ratio (corrected circles)");
    StatusLine("Circles drawn with GetAspectRatio");
    uint16_t xasp, yasp;
    // Read first so that the driver's own ratio can be put back after the second circle.
    GetAspectRatio(xasp, yasp);
    int cx = Width() / 2, cy = Height() / 2, r = Height() / 2 - 10;
    Circle(cx, cy, r);
    Line(cx - r, cy, cx + r, cy);
    Line(cx, cy - r, cx, cy + r);
    SetAspectRatio(xasp, uint16_t(yasp * 2));  // twice as tall pixels: the circle comes out half as tall
    Circle(cx, cy, r);
    // Without this the circles and arcs of the later demonstrations would be distorted too.
    SetAspectRatio(xasp, yasp);
    WaitToGo();
}

void FillEllipsePlay() {
    MainWindow("FillEllipse demonstration");
    StatusLine("Random filled ellipses");
    int w = Width(), h = Height();
    for (int i = 0; i < 24 && !KeyPressed(); i++) {
        // Gives 0 to 11, the predefined styles, and leaves out UserFill, which would need a
        // pattern set first.
        SetFillStyle(Random(12), MaxColor);
        SetColor(MaxColor);
        PointType c = RandomPoint(w, h), r = RandomPoint(w / 8, h / 8);
        // The 6 added to each radius keeps the ellipses visible. For a width of 317 the horizontal
        // radius lies between 6 and 44.
        FillEllipse(c.X, c.Y, 6 + r.X, 6 + r.Y);
        Delay(1);
    }
    WaitToGo();
}

void SectorPlay() {
    // Six boundaries make five slices, each starting where the last one ended. They run from 0 to
    // 360, so together they close the ellipse.
    static const int Angles[] = {0, 50, 120, 200, 290, 360};
    MainWindow("Sector demonstration");
    StatusLine("Elliptical pie slices");
    int cx = Width() / 2, cy = Height() / 2, rx = Width() / 3, ry = Height() / 3;
    for (int i = 0; i < 5; i++) {
        // The added 1 skips EmptyFill, which would leave a slice blank.
        SetFillStyle(i + 1, MaxColor);
        Sector(cx, cy, Angles[i], Angles[i + 1], rx, ry);
    }
    WaitToGo();
}

void WriteModePlay() {
    MainWindow("SetWriteMode / XORPut demonstration");
    StatusLine("Lines in XORPut: a second pass takes them away");
    int w = Width(), h = Height();
    SetFillStyle(CloseDotFill, MaxColor);
    Bar(w / 4, h / 4, 3 * w / 4, 3 * h / 4);
    SetWriteMode(XORPut);
    // In XOR mode the second pass cancels the first, and the third draws the lines again. An odd
    // number of passes leaves them on the screen.
    for (int pass = 0; pass < 3; pass++) {
        for (int i = 0; i < w; i += 8) Line(i, 0, w - i, h);
        Delay(2);
    }
    // Back to plain drawing, or the rectangle below and the lines of later demonstrations would
    // invert what they cross.
    SetWriteMode(CopyPut);
    Rectangle(w / 4, h / 4, 3 * w / 4, 3 * h / 4);
    WaitToGo();
}

void ColorPlay() {
    MainWindow("Color demonstration");
    StatusLine("The colors of the LCD: 0 clear, 1 set");
    // Dividing by two more than the highest color leaves a margin at both ends. With MaxColor 1
    // and a width of 317, bw is 105 and the bars are centred at 105 and 210.
    int w = Width(), h = Height(), bw = w / (MaxColor + 2);
    for (int c = 0; c <= MaxColor; c++) {
        SetFillStyle(SolidFill, c);
        SetColor(MaxColor);
        Bar((c + 1) * bw - bw / 2, h / 4, (c + 1) * bw + bw / 2, 3 * h / 4);
        // The outline is in the set color, so the bar in color 0 can be seen as well.
        Rectangle((c + 1) * bw - bw / 2, h / 4, (c + 1) * bw + bw / 2, 3 * h / 4);
        SetTextJustify(CenterText, TopText);
        OutTextXY((c + 1) * bw, 3 * h / 4 + 4, "Color " + Int(c));
    }
    WaitToGo();
}

void PalettePlay() {
    MainWindow("Palette demonstration");
    StatusLine("Palette entries changed one by one");
    PaletteType p;
    GetDefaultPalette(p);
    // Gives each entry the default color from the opposite end: with 16 entries, entry 0 takes the
    // color of entry 15. The array p itself is not changed, so the next call can restore
    // everything from it.
    for (int i = 0; i < p.Size; i++) SetPalette(i, p.Colors[p.Size - 1 - i]);
    SetAllPalette(p);
    WaitToGo();
}

void PutPixelPlay() {
    MainWindow("PutPixel / GetPixel demonstration");
    StatusLine("Random dots, then taken away again");
    int w = Width(), h = Height();
    // Putting this seed back later makes Random repeat the same points, so they need not be
    // stored.
    uint32_t keep = seed;
    for (int i = 0; i < 600; i++) {
        // Together with the 1 added below, x runs from 1 to w - 1 and y from 1 to h - 1, which
        // keeps the dots off the first row and column.
        PointType p = RandomPoint(w - 1, h - 1);
        PutPixel(1 + p.X, 1 + p.Y, MaxColor);
    }
    Delay(4);
    seed = keep;  // the same dots again, cleared
    for (int i = 0; i < 400; i++) {
        PointType p = RandomPoint(w - 1, h - 1);
        if (GetPixel(1 + p.X, 1 + p.Y) == MaxColor) PutPixel(1 + p.X, 1 + p.Y, 0);
    }
    WaitToGo();
}

void PutImagePlay() {
    MainWindow("GetImage / PutImage demonstration");
    StatusLine("A saucer flies over the stars");
    int w = Width(), h = Height();
    for (int i = 0; i < 120; i++) {
        PointType p = RandomPoint(w, h);
        PutPixel(p.X, p.Y, MaxColor);
    }
    // The saucer, drawn once at the top left, taken into an image and cleared again.
    int r = 12, cx = r + 2, cy = r / 3 + 4;
    SetColor(MaxColor);
    SetFillStyle(SolidFill, MaxColor);
    FillEllipse(cx, cy, r, r / 3);
    Ellipse(cx, cy - 4, 190, 357, r, r / 3);
    Line(cx + 7, cy - 6, cx + 10, cy - 12);
    Line(cx - 7, cy - 6, cx - 10, cy - 12);
    std::vector<uint8_t> saucer;
    GetImage(cx - r, cy - 12, cx + r, cy + r / 3 + 1, saucer);
    PutImage(cx - r, cy - 12, saucer, XORPut);
    int x = w / 2, y = h / 2;
    PutImage(x, y, saucer, XORPut);
    for (int step = 0; step < 60 && !KeyPressed(); step++) {
        Delay(1);
        PutImage(x, y, saucer, XORPut);  // away: the stars under it come back
        // Less 8 and 5 below, this is a step of -8 to 8 across and -5 to 5 down. It is drawn only
        // after the saucer was erased, since erasing needs the old position.
        PointType d = RandomPoint(17, 11);
        // The image is 2 * r + 1 = 25 pixels wide, so with w at 317 the furthest x is 292 and its
        // last column falls on 316.
        x = std::max(0, std::min(w - 2 * r - 1, x + d.X - 8));
        y = std::max(0, std::min(h - 2 * r, y + d.Y - 5));
        PutImage(x, y, saucer, XORPut);
    }
    WaitToGo();
}

void RandBarPlay() {
    MainWindow("Random Bars");
    StatusLine("Bars of random fill styles");
    int w = Width(), h = Height();
    for (int i = 0; i < 30 && !KeyPressed(); i++) {
        SetFillStyle(Random(12), MaxColor);
        // The first point is a corner and the second a size, so a bar may reach past the edge,
        // where the view port clips it.
        PointType a = RandomPoint(w, h), size = RandomPoint(w / 4, h / 4);
        // With depth 0 and no top this is a flat bar with an outline.
        Bar3D(a.X, a.Y, a.X + size.X, a.Y + size.Y, 0, false);
        Delay(1);
    }
    WaitToGo();
}

void BarPlay() {
    static const int Heights[] = {40, 60, 80, 100, 70, 50, 90, 30};
    MainWindow("Bar / Rectangle demonstration");
    StatusLine("A bar chart");
    // Leaves 20 pixels at each side for the axes. With w at 317, bw is 34, the last bar starts at
    // 262 and ends at 290, short of the axis end at 297.
    int w = Width(), h = Height(), bw = (w - 40) / 8;
    Line(20, h - 10, w - 20, h - 10);
    Line(20, h - 10, 20, 10);
    for (int i = 0; i < 8; i++) {
        // Starts at 1 so that no bar gets EmptyFill; the eight bars use styles 1 to 8.
        SetFillStyle(i % 11 + 1, MaxColor);
        int x = 24 + i * bw;
        Bar(x, h - 10 - Heights[i], x + bw - 6, h - 10);
        Rectangle(x, h - 10 - Heights[i], x + bw - 6, h - 10);
    }
    WaitToGo();
}

void Bar3DPlay() {
    static const int Heights[] = {50, 90, 70, 110, 60};
    MainWindow("Bar3D / Rectangle demonstration");
    StatusLine("Bars in three dimensions");
    int w = Width(), h = Height(), bw = (w - 60) / 5;
    for (int i = 0; i < 5; i++) {
        SetFillStyle(i + 7, MaxColor);
        // Each bar is bw - 10 wide and the next one starts bw + 4 further on, which leaves 14
        // pixels for the depth of 8 and a gap.
        int x = 20 + i * (bw + 4);
        Bar3D(x, h - 20 - Heights[i], x + bw - 10, h - 20, 8, true);
    }
    WaitToGo();
}

void ArcPlay() {
    MainWindow("Arc / GetArcCoords demonstration");
    StatusLine("Arcs joined to their centre");
    int cx = Width() / 2, cy = Height() / 2;
    ArcCoordsType ac;
    for (int r = 10; r < Height() / 2; r += 12) {
        // Each arc spans 120 degrees and starts at three times its radius, so the arcs turn as
        // they grow: radius 10 runs from 30 to 150 degrees, radius 22 from 66 to 186.
        Arc(cx, cy, r * 3, r * 3 + 120, r);
        // Reports on the last arc drawn, so it has to come straight after Arc.
        GetArcCoords(ac);
        Line(ac.X, ac.Y, ac.XStart, ac.YStart);
        Line(ac.X, ac.Y, ac.XEnd, ac.YEnd);
    }
    WaitToGo();
}

void CirclePlay() {
    MainWindow("Circle demonstration");
    StatusLine("Circles at random places");
    int w = Width(), h = Height();
    for (int i = 0; i < 30 && !KeyPressed(); i++) {
        PointType c = RandomPoint(w, h);
        // Radii run from 4 to 3 + h / 5. The centre is drawn from the generator before the radius.
        Circle(c.X, c.Y, 4 + Random(h / 5));
        Delay(1);
    }
    WaitToGo();
}

void PieChartPlay() {
    MainWindow("PieSlice / GetAspectRatio demonstration");
    StatusLine("A pie chart");
    int cx = Width() / 2, cy = Height() / 2 + 8, r = Height() / 3;
    SetTextStyle(TriplexFont, HorizDir, 2);
    SetTextJustify(CenterText, TopText);
    OutTextXY(Width() / 2, 4, "This is a pie chart!");
    SetTextStyle(SmallFont, HorizDir, 2);
    struct Slice {
        int from, to, fill;
        const char* label;
    };
    // The angles join up from 0 to 360, and each label is the slice's share of the circle: 225 -
    // 90 = 135 degrees is 37.5 %.
    static const Slice Slices[] = {{0, 90, SolidFill, "25 %"},
                                   {90, 225, HatchFill, "37.5 %"},
                                   {225, 270, LtSlashFill, "12.5 %"},
                                   {270, 360, XHatchFill, "25 %"}};
    for (const auto& s : Slices) {
        SetFillStyle(s.fill, MaxColor);
        int grow = &s == &Slices[0] ? 10 : 0;  // the first slice drawn out of the pie
        // The middle angle of the slice in radians, used both to push the slice outward and to
        // place its label.
        double mid = (s.from + s.to) / 2.0 * 3.14159265 / 180;
        // Screen y grows downward, so the sine is negated. The first slice has its middle at 45
        // degrees and moves 7 pixels right and 7 up; for the others grow is 0 and they stay in
        // place.
        int ox = int(std::lround(grow * std::cos(mid))), oy = -int(std::lround(grow * std::sin(mid)));
        PieSlice(cx + ox, cy + oy, s.from, s.to, r);
        int lx = cx + ox + int(std::lround((r + 16) * std::cos(mid)));
        int ly = cy + oy - int(std::lround((r + 12) * std::sin(mid)));
        // Makes the label run away from the pie: left-justified on the right half, right-justified
        // on the left half. The slice from 90 to 225 has its middle at 157.5 degrees, where the
        // cosine is negative, so its text ends at the point.
        SetTextJustify(std::cos(mid) >= 0 ? LeftText : RightText, CenterText);
        OutTextXY(lx, ly, s.label);
    }
    WaitToGo();
}

void LineToPlay() {
    MainWindow("MoveTo, LineTo demonstration");
    StatusLine("Every corner of a polygon joined to every other");
    int n = 11, cx = Width() / 2, cy = Height() / 2, r = Height() / 2 - 6;
    std::vector<PointType> p(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        p[size_t(i)] = {cx + int(std::lround(r * std::cos(i * 2 * 3.14159265 / n))),
                        cy - int(std::lround(r * std::sin(i * 2 * 3.14159265 / n)))};
    // j starts after i, so each pair of corners is joined once: 11 corners give 55 lines.
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            // LineTo moves the current position to its end point, so each line has to go back to
            // corner i first.
            MoveTo(p[size_t(i)].X, p[size_t(i)].Y);
            LineTo(p[size_t(j)].X, p[size_t(j)].Y);
        }
    WaitToGo();
}

void LineRelPlay() {
    MainWindow("LineRel / MoveRel demonstration");
    StatusLine("A star drawn with relative moves, then filled");
    int cx = Width() / 2, cy = Height() / 2;
    // The steps add up to 0 in x and in y, so the outline ends where it began. A change that
    // breaks this leaves a gap through which the flood fill would run out.
    static const PointType Steps[] = {{30, -70}, {30, 70}, {70, 0}, {-55, 40}, {25, 70},
                                      {-70, -40}, {-70, 40}, {25, -70}, {-55, -40}, {70, 0}};
    MoveTo(cx - 30, cy - 30);  // the star's middle at (cx, cy)
    for (const auto& s : Steps) LineRel(s.X, s.Y);
    SetFillStyle(WideDotFill, MaxColor);
    // The fill starts at the star's middle and stops at MaxColor, the color its outline was drawn
    // in.
    FloodFill(cx, cy, MaxColor);
    WaitToGo();
}

void LineStylePlay() {
    static const char* const Names[] = {"SolidLn", "DottedLn", "CenterLn", "DashedLn"};
    MainWindow("Pre-defined line styles");
    StatusLine("Normal and thick lines of each style");
    int w = Width();
    // Has to follow StatusLine, which leaves text centred.
    SetTextJustify(LeftText, CenterText);
    for (int s = 0; s < 4; s++) {
        // Each style takes 44 rows: the normal line at y, the thick one 14 lower, and the name
        // halfway between them.
        int y = 14 + s * 44;
        SetLineStyle(s, 0, NormWidth);
        Line(110, y, w - 10, y);
        SetLineStyle(s, 0, ThickWidth);
        Line(110, y + 14, w - 10, y + 14);
        SetLineStyle(SolidLn, 0, NormWidth);
        OutTextXY(10, y + 7, Names[s]);
    }
    SetLineStyle(SolidLn, 0, NormWidth);
    WaitToGo();
}

void UserLineStylePlay() {
    MainWindow("User defined line styles");
    StatusLine("Sixteen-bit patterns, one a line");
    int w = Width(), h = Height();
    uint16_t style = 0;
    for (int x = 8; x < w - 4; x += 6) {
        // Shifts one new bit in for each column, a 0 in every third one, so each line has a longer
        // pattern than the last: 0001, 0003, 0006, 000D, 001B. The cast drops the bits that move
        // past the sixteenth.
        style = uint16_t(style << 1 | ((x / 6) % 3 == 0 ? 0 : 1));
        SetLineStyle(UserBitLn, style, NormWidth);
        Line(x, 8, x, h - 8);
    }
    SetLineStyle(SolidLn, 0, NormWidth);
    WaitToGo();
}

void CharSetPlay() {
    MainWindow("Default font character set");
    StatusLine("Codes 0 to 255 in the 8 x 8 font");
    SetTextJustify(LeftText, TopText);
    for (int c = 0; c < 256; c++) {
        // A grid of 32 columns by 8 rows: code 65 is in column 1 of row 2 and is drawn at 25, 36.
        int col = c % 32, row = c / 32;
        // A string built with a length of one, so code 0 is passed as a character and does not end
        // the text.
        OutTextXY(16 + col * 9, 12 + row * 12, std::string(1, char(c)));
    }
    int y = 12 + 8 * 12 + 6;
    static const char* const Names[] = {"Default", "Triplex", "Small", "Sans serif", "Gothic"};
    // The font number is also the index into Names, so the two orders have to agree. The default
    // font is left out here because the grid above already shows it.
    for (int f = TriplexFont; f <= GothicFont; f++) {
        SetTextStyle(f, HorizDir, f == SmallFont ? 4 : 2);
        OutTextXY(16, y, std::string(Names[f]) + " ABC abc 123");
        // Measured after the font was chosen, so the next sample clears the height of this one.
        y += TextHeight("H") + 6;
    }
    // Puts the default font back, since the loop ends with the Gothic one selected.
    SetTextStyle(DefaultFont, HorizDir, 1);
    WaitToGo();
}

void TextJustifyPlay() {
    static const char* const HNames[] = {"LeftText", "CenterText", "RightText"};
    static const char* const VNames[] = {"BottomText", "CenterText", "TopText"};
    MainWindow("SetTextJustify demonstration");
    StatusLine("Text placed on the crossing points");
    int w = Width(), h = Height();
    SetTextStyle(SansSerifFont, HorizDir, 2);
    for (int hj = 0; hj < 3; hj++)
        for (int vj = 0; vj < 3; vj++) {
            // The centres of a grid of three by three cells. For w at 317 the columns are at 52,
            // 157 and 263.
            int x = w / 6 + hj * w / 3, y = h / 6 + vj * h / 3;
            SetLineStyle(DottedLn, 0, NormWidth);
            Line(x - 20, y, x + 20, y);
            Line(x, y - 12, x, y + 12);
            // The vertical constants count from bottom to top while vj counts rows downward, so 2
            // - vj gives the top row TopText.
            SetTextJustify(hj, 2 - vj);
            // The label is the first letter of each setting: LT for LeftText with TopText in the
            // first cell.
            OutTextXY(x, y, std::string(HNames[hj]).substr(0, 1) + VNames[2 - vj][0]);
        }
    SetLineStyle(SolidLn, 0, NormWidth);
    SetTextStyle(TriplexFont, VertDir, 2);
    SetTextJustify(CenterText, CenterText);
    OutTextXY(w - 14, h / 2, "Vertical");
    SetTextStyle(DefaultFont, HorizDir, 1);
    WaitToGo();
}

void UserCharSizePlay() {
    MainWindow("SetUserCharSize demonstration");
    StatusLine("One text at user character sizes");
    int w = Width();
    SetTextJustify(CenterText, TopText);
    int y = 6;
    // Each row is a multiplier and divisor for the width, then the same for the height: 3, 2, 1, 1
    // is one and a half times as wide at normal height.
    static const int Sizes[][4] = {{1, 2, 1, 2}, {1, 1, 1, 1}, {3, 2, 1, 1}, {1, 1, 2, 1}, {2, 1, 3, 2}};
    for (const auto& s : Sizes) {
        SetTextStyle(TriplexFont, HorizDir, 1);
        // Comes after SetTextStyle, which sets a size of its own that this one then replaces.
        SetUserCharSize(s[0], s[1], s[2], s[3]);
        OutTextXY(w / 2, y, "User size");
        y += TextHeight("H") + 10;
    }
    SetTextStyle(DefaultFont, HorizDir, 1);
    WaitToGo();
}

void CrtModePlay() {
    MainWindow("SetGraphMode / RestoreCrtMode demo");
    StatusLine("Esc aborts or press a key...");
    SetTextJustify(CenterText, CenterText);
    OutTextXY(Width() / 2, Height() / 2 - 10, "Now you are in graphics mode");
    OutTextXY(Width() / 2, Height() / 2 + 10, "Press any key for text mode...");
    PauseKey();  // the status line says Esc aborts, as at every pause
    RestoreCrtMode();
    dos::printf("Now you are in text mode.\n\nPress any key to go back to graphics...\n");
    PauseKey();
    // Switching the mode on again clears the screen and brings the BGI settings back to their
    // defaults, so the window and the text justification are set up again below.
    SetGraphMode(GetGraphMode());
    MainWindow("SetGraphMode / RestoreCrtMode demo");
    SetTextJustify(CenterText, CenterText);
    OutTextXY(Width() / 2, Height() / 2, "Back in graphics mode...");
    WaitToGo();
}

void FillStylePlay() {
    static const char* const Names[] = {"Empty", "Solid",     "Line",  "LtSlash",   "Slash",   "BkSlash",
                                        "LtBkSl", "Hatch",    "XHatch", "Interleave", "WideDot", "CloseDot"};
    MainWindow("Pre-defined fill styles");
    StatusLine("SetFillStyle: the twelve styles");
    int w = Width(), h = Height(), bw = w / 4, bh = h / 3;
    SetTextJustify(CenterText, TopText);
    for (int s = 0; s < 12; s++) {
        // Four columns and three rows: style 5 goes to column 1 of row 1. The bar is made 18 rows
        // shorter than its cell to leave room for the name underneath.
        int x = (s % 4) * bw + 6, y = (s / 4) * bh + 4;
        SetFillStyle(s, MaxColor);
        Bar(x, y, x + bw - 12, y + bh - 18);
        // Without the outline the first sample, drawn in the empty style, would not be visible.
        Rectangle(x, y, x + bw - 12, y + bh - 18);
        OutTextXY(x + (bw - 12) / 2, y + bh - 15, Names[s]);
    }
    WaitToGo();
}

void FillPatternPlay() {
    // SetFillPattern takes eight bytes for each pattern, one for each row of an 8 by 8 cell.
    static const uint8_t Patterns[6][8] = {
        {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, {0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC},
        {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}, {0x00, 0x10, 0x28, 0x44, 0x28, 0x10, 0x00, 0x00},
        {0x00, 0x70, 0x20, 0x27, 0x25, 0x27, 0x04, 0x04}, {0x00, 0x7E, 0x42, 0x5A, 0x5A, 0x42, 0x7E, 0x00}};
    MainWindow("User defined fill styles");
    StatusLine("SetFillPattern: patterns of the program's own");
    int w = Width(), h = Height(), bw = w / 3, bh = h / 2;
    for (int s = 0; s < 6; s++) {
        // Three columns and two rows, so pattern 4 is in the middle of the lower row.
        int x = (s % 3) * bw + 8, y = (s / 3) * bh + 8;
        SetFillPattern(Patterns[s], MaxColor);
        Bar(x, y, x + bw - 16, y + bh - 16);
        Rectangle(x, y, x + bw - 16, y + bh - 16);
    }
    WaitToGo();
}

void PolyPlay() {
    MainWindow("FillPoly demonstration");
    StatusLine("Random polygons in random fill styles");
    int w = Width(), h = Height();
    for (int k = 0; k < 8 && !KeyPressed(); k++) {
        PointType p[6];
        for (auto& q : p) q = RandomPoint(w, h);
        // Gives 1 to 11, so a polygon gets neither the empty style nor the user pattern.
        SetFillStyle(Random(11) + 1, MaxColor);
        FillPoly(6, p);
        Delay(2);
    }
    WaitToGo();
}

void SayGoodbye() {
    MainWindow("");
    SetTextStyle(TriplexFont, HorizDir, 2);
    SetTextJustify(CenterText, CenterText);
    // Written before StatusLine is called, because that switches the text back to the default
    // font.
    OutTextXY(Width() / 2, Height() / 2, "That's all folks!");
    StatusLine("Press any key to quit...");
    while (!KeyPressed()) Delay(1);
}

}  // namespace

int bgitour_main(const platform::Args&) {
    // Taken before anything else, because Initialize subtracts it to get the seed.
    start_ticks = Ticks();
    // Declared before Initialize so that it covers the exits made there as well as those at the
    // pauses.
    ExitProc closes_graphics;
    Initialize();
    ReportStatus();
    AspectRatioPlay();
    FillEllipsePlay();
    SectorPlay();
    WriteModePlay();
    ColorPlay();
    // In the BGI numbering these are the EGA, EGA64 and VGA drivers. With any other driver number
    // the palette demonstration is left out.
    if (GraphDriver == 3 || GraphDriver == 4 || GraphDriver == 9) PalettePlay();
    PutPixelPlay();
    PutImagePlay();
    RandBarPlay();
    BarPlay();
    Bar3DPlay();
    ArcPlay();
    CirclePlay();
    PieChartPlay();
    LineToPlay();
    LineRelPlay();
    LineStylePlay();
    UserLineStylePlay();
    CharSetPlay();
    TextJustifyPlay();
    UserCharSizePlay();
    CrtModePlay();
    FillStylePlay();
    FillPatternPlay();
    PolyPlay();
    SayGoodbye();
    // The normal end closes graphics itself; the destructor of closes_graphics then asks
    // GraphActive before it does anything.
    CloseGraph();
    return 0;
}
