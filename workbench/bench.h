// The cards of a workbench page: what the page is sent of each (its LCD as it
// changes, its state, the output of a program the page started) and what the
// page asks of it (run a program, stop, reset, pause, go, pace, inputs, keys,
// keypad presses). A card is watched through its folder, as vcard watch does,
// so a program started elsewhere is seen and driven the same way.
#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/lcd_frame.h"
#include "workbench/web_server.h"

namespace workbench {

struct BenchOptions {
    std::vector<std::string> cards;     // card folders
    std::string program_dir;            // where the kit's programs are
    std::vector<std::string> programs;  // their names, as the page offers them
    int look_ms = 15;                   // how often the cards are looked at
};

class Bench {
public:
    // Throws platform::CardError for a folder that holds no card.
    Bench(boost::asio::io_context& io, WebServer& web, BenchOptions o);
    ~Bench();  // programs the page started are stopped
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // One look at every card: new pictures, runs started or ended.
    void look();
    // One request of the page: "CARD<tab>COMMAND<tab>ARGUMENT...". Gives the note for the page.
    std::string request(const std::string& text);
    // The PC panel's folder: VORN_LIVE for a PC program started elsewhere (its VORN_COMn=web
    // lines are the panel's panes), empty when there is no PC panel.
    std::string pc_folder() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The page's binary LCD message for rows [first, first + count) of a frame
// (little-endian): 1, the card, width, height, first row, row count (16-bit),
// flags (bit 0 inverted), 0, the six shades' colours under the frame's
// backlight (RGB), the cursor bar's x, y and width (16-bit, signed), the
// virtual time in ms (32-bit), then the rows' pixel bytes as the LCD holds them.
constexpr size_t LCD_HEADER = 40;
std::string lcd_message(int card, const platform::LcdFrame& f, int first, int count);
// The message that brings a page showing `sent` (null: nothing yet) to `now`: the rows from the
// first to the last that differ; empty when the picture is the same.
std::string lcd_update(int card, const platform::LcdFrame* sent, const platform::LcdFrame& now);

}  // namespace workbench
