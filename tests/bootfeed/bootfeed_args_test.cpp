// Many generated command lines through the fuzz entry: every one ends with a
// documented exit code and a proper message, never a crash or a hang.
#include <gtest/gtest.h>

#include <random>

#include "bootfeed_args_entry.h"

namespace {

// Arguments built like real ones: a switch and a value, or a file name, now
// and then with a stray byte.
std::string generated(std::mt19937& g) {
    static const char* const switches[] = {"/c", "/C", "-c", "/b", "-B", "/t", "-T", "/a", "/A",
                                           "/r", "/R", "/.", "/",  "-",  "/x", "/b1", "/c1"};
    static const char* const values[] = {"", "", "1", "2", "4", "5", "0", "9600", "115200", "2000", "57600",
                                         "ffff", "10000", "m", "b", "x", "99999999999", "-1", "7c0", "\xff", "%s%n"};
    static const char* const files[] = {"image.bin", "IMAGE.BIN", "empty.bin", "missing.bin", "c:\\image.bin"};
    std::string s;
    int args = int(g() % 5);
    for (int a = 0; a < args; a++) {
        if (a) s += '\0';
        if (g() % 3 == 0) s += files[g() % (sizeof files / sizeof *files)];
        else {
            s += switches[g() % (sizeof switches / sizeof *switches)];
            s += values[g() % (sizeof values / sizeof *values)];
        }
        if (g() % 10 == 0) s += char(1 + g() % 255);
    }
    return s;
}

TEST(BootfeedArgsFuzz, GeneratedCommandLines) {
    std::mt19937 g(20261231);
    for (int i = 0; i < 400; i++) {
        std::string in = generated(g);
        std::string why = bootfeed_args_one(reinterpret_cast<const uint8_t*>(in.data()), in.size());
        ASSERT_EQ(why, "") << "input " << i << ": " << testing::PrintToString(in);
    }
}

TEST(BootfeedArgsFuzz, RandomBytes) {
    std::mt19937 g(7);
    for (int i = 0; i < 200; i++) {
        std::string in(g() % 40, 0);
        for (auto& c : in) c = char(g());
        std::string why = bootfeed_args_one(reinterpret_cast<const uint8_t*>(in.data()), in.size());
        ASSERT_EQ(why, "") << "input " << i << ": " << testing::PrintToString(in);
    }
}

}  // namespace
