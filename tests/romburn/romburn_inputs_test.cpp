#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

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

// D000:0000 on the default card is its RAMdisk ROM: the first page cannot
// complete there, romburn says "Foo!" and ends with 2, and the entry calls
// that a kept promise. Typed segment "D000" (alphabet 19, 0, 0, 0), offset
// "0", 128 bytes, answer y.
TEST(RomburnInputs, BurnIntoTheRamdiskRomFailsItsVerification) {
    for (uint8_t fill : {0x00, 0x5A, 0xFF}) {
        std::vector<uint8_t> input{0xC0, 4, 19, 0, 0, 0, 9, 2, 0, 0};
        for (int i = 0; i < 128; i++) input.push_back(uint8_t(fill ^ i));
        EXPECT_EQ(romburn_one_input(input.data(), input.size()), "") << int(fill);
    }
}

// The entry's drive folder lives as long as the process and no longer: this
// test program, started again for the accepted burns with its own TMPDIR,
// leaves that folder empty.
TEST(RomburnInputs, DriveFolderGoesWithTheProcess) {
    char tmpl[] = "/tmp/romburn_inputs_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("TMPDIR", tmpl, 1);
        execl("/proc/self/exe", "romburn_test", "--gtest_filter=RomburnInputs.AcceptedBurns", (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmpl));
    std::filesystem::remove_all(tmpl);
}

}  // namespace
