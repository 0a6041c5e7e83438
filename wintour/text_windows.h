// The tour of stacked text windows that meterdemo and fontwin open: four
// windows, each 20 pixels inside the one before, then disposed in reverse
// order, each "Back to window" line printed in the window it uncovers.
#pragma once

#include <functional>
#include <string_view>

struct FirstWindow {
    std::function<void()> choose_font;  // the TTY font of window 1, chosen before it opens
    std::string_view line;              // its line, printed five times
};

void TextWindowTour(const FirstWindow& first);
