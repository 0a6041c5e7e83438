// What the library tests share: library code run as a program on a test
// machine, the firmware calls it made with their blocks, and the LCD
// compared with a golden picture.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kit_test.h"
#include "lcdgfx/lcdgfx.h"
#include "platform/card/card_firmware.h"
#include "platform/card/lcd.h"

inline std::ostream& operator<<(std::ostream& os, const TRect& r) {
    return os << "(" << r.x1 << ", " << r.y1 << ", " << r.x2 << ", " << r.y2 << ")";
}

namespace lcdgfx_test {

// Runs body as the main function of a program on m (keys typed from a script);
// the run is stopped after a few virtual seconds if it waits for ever.
platform::RunResult run(kit_test::TestMachine& m, std::function<void()> body, const std::string& keys = "");

// One firmware call: the group (AH), the block's 32 bytes as they went in and came back.
struct FwCall {
    uint8_t group = 0, fn = 0;
    std::vector<uint8_t> in, out;
    int word(int i) const { return int16_t(in[i] | in[i + 1] << 8); }
    // A far pointer (offset, then segment) and a rectangle (x1, y1, x2, y2) in the block.
    platform::FarPtr far(int at) const { return {uint16_t(word(at + 2)), uint16_t(word(at))}; }
    std::vector<int> rect(int at) const { return {word(at), word(at + 2), word(at + 4), word(at + 6)}; }
    std::string code() const;  // "81:0C"
};

// Records every call of the graphics and system groups from now on.
struct FwRecorder {
    explicit FwRecorder(kit_test::TestMachine& m);
    std::vector<FwCall> calls;
    std::vector<std::string> codes() const;
    std::vector<FwCall> of(uint8_t group, uint8_t fn) const;
    // Called after each recorded call, while the program runs.
    std::function<void(const FwCall&)> after;
    void clear() { calls.clear(); }
};

// The firmware calls of body, run after GfxInit and setup.
std::vector<FwCall> calls_of(kit_test::TestMachine& m, const std::function<void()>& body,
                             const std::function<void()>& setup = {});

// The LCD as a PNG equals tests/lcdgfx/golden/NAME.png. A missing golden
// fails; the picture is then written beside the test binary to be looked at.
void expect_golden(const platform::Lcd& lcd, const std::string& name);

// The card's LCD and firmware.
platform::Lcd& lcd(kit_test::TestMachine& m);
platform::CardFirmware& firmware(kit_test::TestMachine& m);

// The pixels of the LCD as they are now.
std::vector<uint8_t> pixels(kit_test::TestMachine& m);

}  // namespace lcdgfx_test
