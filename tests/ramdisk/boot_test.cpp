// The two loaders run: a formatted unit's image boots as the hard disk of a
// PC in qemu, and what the loaders print is read off its text screen.
#include <gtest/gtest.h>

#include <cstring>

#include "qemu_pc.h"
#include "ramdisk_fixture.h"

using namespace ramdisk_test;

namespace {

// The worked example in DOS-compatible format: boot sector at 16, FATs at
// 17 and 18, root directory from 19, data from 51.
std::vector<uint8_t> unit() { return formatted(16, 4, 16, false); }

std::string boot(const std::vector<uint8_t>& img, const std::string& want) {
    QemuPc pc(write_image(img));
    return pc.screen_when(want);
}

TEST(Boot, NoSystemOnDisk) {
    std::string s = boot(unit(), "Press Esc to Reboot");
    EXPECT_NE(s.find("No System on Disk\nPress Esc to Reboot\n"), std::string::npos) << s;
}

struct Fault {
    const char* what;
    size_t at;
    uint8_t value;
    std::string message;
};

class BootFaults : public testing::TestWithParam<Fault> {};

TEST_P(BootFaults, PrintTheirMessage) {
    const Fault& k = GetParam();
    auto img = unit();
    img[k.at] = k.value;
    std::string s = boot(img, k.message);
    EXPECT_NE(s.find(k.message), std::string::npos) << s;
    EXPECT_EQ(s.find("No System"), std::string::npos) << s;
}

INSTANTIATE_TEST_SUITE_P(Loaders, BootFaults,
                         testing::Values(Fault{"TwoActiveEntries", 0x1CE, 0x80, "Invalid partition table"},
                                         Fault{"BadIndicatorFirst", 0x1BE, 0x12, "Invalid partition table"},
                                         Fault{"NoActiveEntry", 0x1BE, 0x00, "\nNo bootable partitions!"},
                                         Fault{"CylinderBeyondTheDisk", 0x1C1, 200, "Error loading ROM-DOS"},
                                         Fault{"BootSectorWithoutSignature", 16 * 512 + 0x1FE, 0x00, "Missing ROM-DOS"}),
                         kit_test::named([](const Fault& f) { return std::string(f.what); }));

// With the root directory sector left to the loader (0 at 1E8h), the system
// file named in the first entry is read to 0070:0000 and started, with the
// boot drive in the interrupt 21h vector.
TEST(Boot, StartsTheSystemFile) {
    auto img = unit();
    size_t boot_at = 16 * 512;
    img[boot_at + 0x1EA] = 0;
    img[boot_at + 0x1EB] = 0;
    img[boot_at + 0x1F0] = 2;  // two sectors: the message is on the second
    memcpy(&img[19 * 512], "IBMBIO  COM", 11);
    // push cs; pop ds; mov si,0212h; print DS:SI with int 10h function 0Eh; hang
    const uint8_t code[] = {0x0E, 0x1F, 0xBE, 0x00, 0x02, 0xAC, 0x08, 0xC0, 0x74, 0x06,
                            0xB4, 0x0E, 0xCD, 0x10, 0xEB, 0xF5, 0xEB, 0xFE};
    memcpy(&img[51 * 512], code, sizeof code);
    memcpy(&img[52 * 512], "SYSTEM STARTED", 15);
    QemuPc pc(write_image(img));
    std::string s = pc.screen_when("SYSTEM STARTED");
    EXPECT_NE(s.find("SYSTEM STARTED"), std::string::npos) << s;
    auto v21 = pc.memory(0x84, 4);
    ASSERT_EQ(v21.size(), 4u);
    EXPECT_EQ(v21[0], 0x80);
    EXPECT_EQ(v21[2] | v21[3] << 8, 0xFFFF);
    // The root directory and data sectors the loader computed, kept in the copy at 0C00:0000.
    auto copy = pc.memory(0xC000 + 0x1EA, 6);
    EXPECT_EQ(copy, (std::vector<uint8_t>{19, 0, 51, 0, 0, 0}));
}

}  // namespace
