// What the tests of the graphics programs share: a program run on a card for
// a stretch of virtual time (the demonstrations run until a key), and the
// screens they show at a given point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lcdgfx_support.h"

namespace gfxprogs_test {

// Runs main on m with the key script; the run is stopped after `seconds` of
// virtual time if it has not ended by then.
platform::RunResult run_for(kit_test::TestMachine& m, platform::ProgramMain main, const std::string& keys,
                            double seconds);

// The keys that take meterdemo and fontwin through their text windows: a key
// for window 1, then Enter for each of the six lines read.
inline const std::string WINDOW_KEYS = "a{enter}{enter}{enter}{enter}{enter}{enter}";

// The LCD as it was at each BIOS key read (int 16h, AH = 00h), before the key is read.
struct LcdAtKeys {
    explicit LcdAtKeys(kit_test::TestMachine& m);
    std::vector<platform::Lcd> shots;
};

// A demonstration's screens after a fixed number of passes: the LCD as it
// was at the `passes`-th keyboard poll (int 16h, AH = 01h) after a key read
// (AH = 00h), one picture for each key read that had such a poll before it
// (the key that ends a screen's loop).
struct LcdAtPass {
    LcdAtPass(kit_test::TestMachine& m, int passes);
    std::vector<platform::Lcd> screens;

private:
    int polls_ = 0;
    std::optional<platform::Lcd> shot_;
};

// The rectangle of four words at byte `at` of a recorded call's block.
std::vector<int> rect_at(const lcdgfx_test::FwCall& c, int at);

// The text after the last carriage return or line end of the LCD console's transcript.
std::string last_line(kit_test::TestMachine& m);

}  // namespace gfxprogs_test
