#include <gtest/gtest.h>

#include <random>

#include "romburn_input.h"

namespace {

// Many generated argument sets, files and answers through the fuzz entry point.
TEST(RomburnInputs, GeneratedRunsKeepTheirPromises) {
    std::mt19937 gen(20261231);
    for (int n = 0; n < 1000; n++) {
        std::vector<uint8_t> input(48 + gen() % 64);
        for (auto& b : input) b = uint8_t(gen());
        std::string broken = romburn_one_input(input.data(), input.size());
        ASSERT_EQ(broken, "") << "input " << n;
    }
}

// Inputs that pick an accepted burn, so the write path is checked too:
// F000:0000 (known 4, 9), 256 bytes (known 4), answer y, with and without R.
TEST(RomburnInputs, AcceptedBurns) {
    for (uint8_t reboot : {0, 1}) {
        std::vector<uint8_t> input{4, 9, 4, 0, reboot};
        for (int i = 0; i < 256; i++) input.push_back(uint8_t(i * 31));
        EXPECT_EQ(romburn_one_input(input.data(), input.size()), "");
    }
}

}  // namespace
