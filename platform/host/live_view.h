// The LCD shown live in the host terminal while a program runs. Each terminal
// cell shows 2 x 4 pixels as a braille pattern, or 1 x 2 as a half block; the
// shades take the colours of lcd.png where the terminal has colour. Only the
// rows of cells that changed are written again.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/lcd_frame.h"
#include "platform/machine/device.h"
#include "platform/machine/video.h"

namespace platform {

class Machine;

enum class ViewStyle { BRAILLE, HALF };
enum class ViewColours { NONE, PALETTE256, TRUE };
// NO_COLOR set: none; COLORTERM truecolor or 24bit: 24-bit colour; else the 256-colour palette.
ViewColours view_colours_from_environment();

// Frames into terminal text: the pure part of the view.
class TermRenderer {
public:
    // Braille may be scaled down: each dot then stands for `scale` x `scale`
    // pixels, set when any of them is (no pixel is lost, however thin).
    TermRenderer(ViewStyle style, ViewColours colours, int scale = 1)
        : style_(style), colours_(colours), scale_(style == ViewStyle::BRAILLE && scale > 1 ? scale : 1) {}
    ViewStyle style() const { return style_; }
    int scale() const { return scale_; }
    int cols_for(int width) const {
        return style_ == ViewStyle::BRAILLE ? (width + 2 * scale_ - 1) / (2 * scale_) : width;
    }
    int rows_for(int height) const {
        return style_ == ViewStyle::BRAILLE ? (height + 4 * scale_ - 1) / (4 * scale_) : (height + 1) / 2;
    }
    // The smallest scale of braille at which a width x height LCD takes at most cols x rows cells (0: none up to 16).
    static int braille_scale_to_fit(int width, int height, int cols, int rows);

    // One row of cells as terminal text (colours, then reset).
    std::string row(const LcdFrame& f, int cell_row, bool blink_shown) const;
    // The rows that differ from what was last drawn, each after a cursor move
    // to its line (`top` is the terminal line of cell row 0, counted from 1).
    std::string update(const LcdFrame& f, bool blink_shown, int top);
    void forget() { drawn_.clear(); }  // the next update draws every row

private:
    std::string colour(const Rgb& c, bool background) const;
    ViewStyle style_;
    ViewColours colours_;
    int scale_ = 1;
    std::vector<std::string> drawn_;
};

// Where the view writes, and how big the terminal is.
class Terminal {
public:
    virtual ~Terminal() = default;
    virtual void write(const std::string& bytes) = 0;
    virtual bool size(int& cols, int& rows) = 0;
    // The window in pixels, where the terminal says it.
    virtual bool pixel_size(int& /*width*/, int& /*height*/) { return false; }
    // Asks the terminal what it can do (its answer comes in with the keys); whether it said it
    // draws sixel images.
    virtual void ask_graphics() {}
    virtual bool speaks_sixel() { return false; }
};
std::shared_ptr<Terminal> host_terminal();  // standard output

// The view itself: looks at the LCD about 30 times a second of wall time once
// a program has changed it, in the terminal's alternate screen with the LCD on
// top and the video display's text in the lines below it. When the run ends the
// alternate screen goes, and the last picture and the text written meanwhile
// are left on the terminal.
class LiveView : public TimedDevice {
public:
    // AUTO: half blocks when they fit, else braille, else braille scaled to fit;
    // SCALED: braille at the smallest scale that fits (1 where the full size does);
    // SIXEL: the true pixels as a sixel image, each a square of whole terminal pixels.
    // AUTO asks the terminal (ask_graphics) and takes sixel once it says it has it.
    enum class Style { AUTO, BRAILLE, HALF, SCALED, SIXEL };
    struct Options {
        std::string program;  // names the "too small" note
        Style style = Style::AUTO;
        ViewColours colours = ViewColours::PALETTE256;
        uint64_t wall_interval_ns = 33'000'000;  // at most ~30 pictures a second
        bool ask_graphics = false;               // AUTO: ask the terminal whether it draws pixels
    };
    // Lines the text below the LCD needs at least.
    static constexpr int MIN_TEXT_ROWS = 3;
    LiveView(Machine& m, std::shared_ptr<Terminal> term, std::shared_ptr<VideoSink> text_sink, Options o);
    ~LiveView() override;
    std::string name() const override { return "live view"; }

    // The video display's output, to install as the machine's video sink.
    std::shared_ptr<VideoSink> sink();
    void advance(uint64_t now_ns) override;
    // The run has ended: leave the alternate screen, keep the picture and text.
    void finish();
    // Looks at the LCD now, whatever the wall clock says (tests).
    void look(uint64_t now_ns);

private:
    class Sink;
    bool start(const LcdFrame& f);
    bool start_renderer(const LcdFrame& f);  // false (and the note, once) when the terminal is too small
    void stop(bool keep_picture);
    void redraw_text();
    Machine& m_;
    std::shared_ptr<Terminal> term_;
    std::shared_ptr<VideoSink> text_;
    std::shared_ptr<Sink> sink_;
    Options opt_;
    std::unique_ptr<TermRenderer> r_;
    LcdFrame first_, last_, last_lit_;  // last_lit_: the last picture that was not blank
    bool have_lit_ = false;
    static bool blank(const LcdFrame& f);
    bool have_first_ = false, active_ = false, told_too_small_ = false, finished_ = false;
    bool asked_ = false;
    int sixel_scale_ = 0, sixel_rows_ = 0;  // the sixel image's scale and its height in lines (0: no sixel)
    std::string sixel_drawn_;
    bool start_sixel(const LcdFrame& f);
    std::string scaled_note() const;
    int cols_ = 0, rows_ = 0, text_top_ = 0;
    uint64_t next_wall_ns_ = 0;
    std::string since_start_;  // text written while the view was up (its last 64 KB)
};

}  // namespace platform
