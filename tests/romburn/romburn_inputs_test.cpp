#include <gtest/gtest.h>

#include "romburn_input.h"

namespace {

// The fuzz entry point on inputs that pick accepted burns, so that its check
// of the written flash is exercised too: F000:0000 (known texts 4 and 9),
// 256 bytes (known size 4), answer y, without and with R.
TEST(RomburnInputs, AcceptedBurns) {
    for (uint8_t reboot : {0, 1}) {
        std::vector<uint8_t> input{4, 9, 4, 0, reboot};
        for (int i = 0; i < 256; i++) input.push_back(uint8_t(i * 31));
        EXPECT_EQ(romburn_one_input(input.data(), input.size()), "");
    }
}

}  // namespace
