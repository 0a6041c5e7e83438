// The example program of docs/graphics.md: the docs show it as it is built,
// and it runs on the virtual card as the docs say.
#include <gtest/gtest.h>

#include "lcdgfx_support.h"
#include "platform/card/card_firmware.h"

int lcdhello_main(const platform::Args&);

using kit_test::TestMachine;
using lcdgfx_test::firmware;
using lcdgfx_test::lcd;
using lcdgfx_test::FwCall;
using lcdgfx_test::FwRecorder;

namespace {

TEST(Example, TheDocsShowTheProgramAsBuilt) {
    std::string doc = kit_test::read_file(std::string(SOURCE_DIR) + "/docs/graphics.md");
    std::string program = kit_test::read_file(std::string(SOURCE_DIR) + "/examples/lcdhello/lcdhello.cpp");
    // The opening fence, the whole program and the closing fence have to appear as one unbroken
    // run, so a single changed character on either side fails.
    EXPECT_NE(doc.find("```cpp\n" + program + "```\n"), std::string::npos);
}

TEST(Example, RunsOnTheCard) {
    TestMachine m("QB20");
    FwRecorder rec(m);
    std::vector<uint8_t> before_window;
    platform::Lcd at_popup;
    int waits = 0;
    // The hook runs once the firmware call has returned. The empty() test keeps the pixels from
    // the first 81:1A only, and the second 87:04 with route 3 marks the wait for the second key,
    // when the LCD is copied.
    rec.after = [&](const FwCall& c) {
        if (c.code() == "81:1A" && before_window.empty()) before_window = lcd(m).pixels();
        if (c.code() == "87:04" && c.in[2] == 3 && ++waits == 2) at_popup = lcd(m);
    };
    auto r = m.run(lcdhello_main, {}, "{wait:20}a{wait:20}b");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.stopped;
    EXPECT_NE(firmware(m).console().transcript().find("Hello from the card!\r\nGraphics revision 5\r\n"),
              std::string::npos);
    lcdgfx_test::expect_golden(at_popup, "lcdhello");
    EXPECT_TRUE(lcd(m).pixels() == before_window);
    // The route is 0 again, although GfxInit switches it to 2.
    EXPECT_EQ(firmware(m).route, 0);
}

}  // namespace
