// Many generated set-up files through the same entry point as the fuzz
// target: every input ends with a result and a message, never a crash, a
// hang or a fault of the machine.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "setup_input.h"

namespace {

const std::vector<std::string> FRAGMENTS = {
    "lcd_display_type:", "pixels_per_line", "number_of_lines", "nybbles_per_line", "cl1_start_column",
    "cl1_end_column", "flm_start_offset", "flm_end_offset", "lcd_display_mode:", "number_of_planes",
    "display_reverse_video", "lcd_display_enable:", "lcd_display_contrast:", "lcd_temp_tweak:",
    "local_serial_baud:", "backlight_timeout:", "backlight_turn_on:", "always", "never", "key", "lcd_write",
    "key_or_lcd_write", "backlight_intensity:", "yes", "no", "on", "off", "0", "1", "20", "128", "9600",
    "115200", "65535", "65536", "0x1F", "ffh", "4294967296", "/", "\n", "\n", "\n", " ", "\t", "\\\n", "; note",
    "message: Hi", "Message :", "PIXEL", "12abc", "\r", "\x1A", "\xC3\xA9", "?", ":", "\\",
};

std::string generated(std::mt19937& rng) {
    std::string s;
    int parts = int(rng() % 40);
    for (int i = 0; i < parts; i++) {
        switch (rng() % 10) {
        case 0: {  // raw bytes
            int n = int(rng() % 8);
            for (int k = 0; k < n; k++) s += char(rng() & 0xFF);
            break;
        }
        case 1: s += std::string(size_t(90 + rng() % 20), rng() % 2 ? ' ' : ';'); break;  // near the token buffer
        default: s += FRAGMENTS[rng() % FRAGMENTS.size()]; break;
        }
        if (rng() % 3 == 0) s += ' ';
    }
    return s;
}

TEST(GeneratedInput, EveryInputEndsWithAResult) {
    std::mt19937 rng(20261231);
    int overflows = 0, accepted = 0;
    for (int i = 0; i < 1500; i++) {
        std::string in = generated(rng);
        auto o = setup_fuzz::parse_bytes(reinterpret_cast<const uint8_t*>(in.data()), in.size());
        ASSERT_TRUE(o.stopped.empty()) << "input " << i << ": " << o.stopped;
        ASSERT_TRUE(o.exit_code == 0 || o.exit_code == 1) << "input " << i << " exit " << o.exit_code;
        if (o.err.find("yylex: Token buffer overflow") != std::string::npos) {
            overflows++;
            EXPECT_EQ(o.exit_code, 1);
        }
        if (o.exit_code == 0) accepted++;
    }
    // the generator reaches both ends of the reader
    EXPECT_GT(overflows, 0);
    EXPECT_GT(accepted, 0);
}

// Files made only of well-formed simple statements, comments and messages are
// accepted without a word on standard error.
TEST(GeneratedInput, WellFormedFilesAreAccepted) {
    const std::vector<std::string> lines = {
        "lcd_display_enable: on", "LCD_Display_Enable: No", "lcd_display_contrast: 0x80",
        "lcd_temp_tweak: 3/4", "local_serial_baud: 19200", "backlight_timeout: 0Ah",
        "backlight_turn_on: key_or_lcd_write", "backlight_intensity: 65535", "; a comment",
        "message: Setting up", "", "   ", "lcd_display_mode: number_of_planes 1 \\",
    };
    std::mt19937 rng(7);
    for (int i = 0; i < 300; i++) {
        std::string in;
        int n = int(rng() % 12);
        for (int k = 0; k < n; k++) {
            const std::string& l = lines[rng() % lines.size()];
            if (l.back() == '\\') in += l + "\n   display_reverse_video off";
            else in += l;
            in += rng() % 4 ? "\n" : "\r\n";
        }
        auto o = setup_fuzz::parse_bytes(reinterpret_cast<const uint8_t*>(in.data()), in.size());
        // a second mode statement reports its parameters as redundant, and is still accepted
        std::string err = std::regex_replace(o.err, std::regex("\nLine [0-9]+: Redundant parameter ignored\\.\n"), "");
        EXPECT_EQ(o.exit_code, 0) << in << o.err;
        EXPECT_EQ(err, "") << in;
    }
}

}  // namespace
