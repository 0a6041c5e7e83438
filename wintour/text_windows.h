// The tour of stacked text windows that meterdemo and fontwin open: four
// windows, each 20 pixels inside the one before, then disposed in reverse
// order, each "Back to window" line printed in the window it uncovers.
#pragma once

#include <functional>
#include <string_view>

// What the first window of the tour shows.
struct FirstWindow {
    std::function<void()> choose_font;  // the TTY font of window 1, chosen before it opens
    std::string_view line;              // its line, printed five times
};

// Opens the four windows, each with its lines, and disposes of them again in reverse order.
void TextWindowTour(const FirstWindow& first);
