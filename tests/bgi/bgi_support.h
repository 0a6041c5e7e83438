// Test support for the BGI layer: a QB20 card with the driver file on its
// drive, graphics started inside a run, the screen as the layer and the LCD see it.
#pragma once

#include <string>
#include <vector>

#include "bgi/graph.h"
#include "kit_test.h"
#include "platform/card/lcd.h"

namespace bgi_test {

// A QB20 card (320 x 240) whose drive C: holds the driver file at `folder` ("" the root).
kit_test::TestMachine card(const std::string& folder = "");
// Inside a run: registers the driver and starts graphics; false (with a test
// failure) when it does not start. Graphics is closed again when the run's
// code leaves the scope of what start gave.
struct Graphics {
    bool ok = false;
    explicit operator bool() const { return ok; }
    ~Graphics();
};
Graphics start();
// Inside a run: every pixel of the screen as the layer reads it (GetPixel with the whole screen as view port).
std::vector<uint8_t> screen();
// After a run: the LCD as set (1, both planes) or clear (0) pixels.
std::vector<uint8_t> lcd_bits(kit_test::TestMachine& m);

}  // namespace bgi_test
