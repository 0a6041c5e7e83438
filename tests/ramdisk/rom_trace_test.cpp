// The RAMdisk ROM's calls in the bus trace, and its faults for one chip and
// one device type.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/common/state.h"
#include "ramdisk_fixture.h"

using namespace ramdisk_test;

namespace {

std::vector<std::string> rom_lines(platform::Machine& m, const std::string& start) {
    std::vector<std::string> v;
    for (const auto& l : m.trace().lines())
        if (l.rfind(start, 0) == 0) v.push_back(l);
    return v;
}

// The bytes of the bracketed list number n of a line.
std::vector<int> list(const std::string& line, int n) {
    size_t at = 0;
    for (int i = 0; i <= n; i++) {
        at = line.find('[', at);
        if (at == std::string::npos) return {};
        at++;
    }
    std::istringstream in(line.substr(at, line.find(']', at) - at));
    std::vector<int> v;
    for (std::string t; in >> t;) v.push_back(std::stoi(t, nullptr, 16));
    return v;
}

TEST(RomTrace, EveryCallShowsItsBlockInAndOut) {
    Card c;
    auto r = c.run({"/c1", "/n2", "/d1", "/fd"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto checks = rom_lines(*c.m, "rom D000 check ");
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(checks[0], "rom D000 check ES:SI=0000:0000 -> AX=0001");

    auto f1 = rom_lines(*c.m, "rom D000 fn 01 ");
    ASSERT_EQ(f1.size(), 1u);
    EXPECT_EQ(list(f1[0], 1), (std::vector<int>{1, 0, 0, 0, 4, 0}));  // four chip locations

    // Function 3: its 28 bytes, then the chip table's two rows, chips 1 and 2, both good.
    auto f3 = rom_lines(*c.m, "rom D000 fn 03 ");
    ASSERT_EQ(f3.size(), 1u);
    auto in = list(f3[0], 0), out = list(f3[0], 1);
    ASSERT_EQ(in.size(), 28u);
    ASSERT_EQ(out.size(), 28u);
    EXPECT_EQ(in[4], 1);   // device type
    EXPECT_EQ(in[22], 2);  // chips
    EXPECT_EQ(out[2], 0);  // status
    EXPECT_NE(f3[0].find(" table "), std::string::npos);
    EXPECT_EQ(list(f3[0], 2), (std::vector<int>{1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(list(f3[0], 3), (std::vector<int>{1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}));

    ASSERT_EQ(rom_lines(*c.m, "rom D000 fn 07 ").size(), 1u);
    ASSERT_EQ(list(rom_lines(*c.m, "rom D000 fn 04 ")[0], 1).size(), 14u);

    // Function 9: each sector as it was written, the same as the unit holds.
    auto f9 = rom_lines(*c.m, "rom D000 fn 09 ");
    ASSERT_FALSE(f9.empty());
    auto image = c.image();
    auto first = list(f9[0], 0);
    ASSERT_EQ(first.size(), 15u);
    uint32_t sector = uint32_t(first[7] | first[8] << 8 | first[9] << 16 | first[10] << 24);
    auto data = list(f9[0], 2);
    ASSERT_EQ(data.size(), 512u);
    for (size_t i = 0; i < 512; i++) ASSERT_EQ(data[i], image[sector * 512 + i]) << i;
}

TEST(RomTrace, SectorsAsTheirCrcKeepTheTraceShort) {
    Card c;
    c.m->trace().show_sectors(false);
    ASSERT_EQ(c.run({"/c0", "/n1", "/d0", "/fd"}).exit_code, 0);
    auto f9 = rom_lines(*c.m, "rom D000 fn 09 ");
    ASSERT_FALSE(f9.empty());
    auto image = c.image();
    for (const auto& l : f9) {
        auto block = list(l, 0);
        uint32_t sector = uint32_t(block[7] | block[8] << 8 | block[9] << 16 | block[10] << 24);
        char want[32];
        snprintf(want, sizeof want, " crc32 %08X", unsigned(platform::crc32(image.data() + sector * 512, 512)));
        EXPECT_EQ(l.substr(l.size() - 15), want) << l;
        EXPECT_EQ(l.find('[', l.find(" data ")), std::string::npos) << "no bytes of the sector";
    }
}

TEST(RomTrace, VornTraceSectorsTakesOnlyOnOrOff) {
    std::string dir = kit_test::temp_dir("c") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    auto r = kit_test::run_exe("chipdisk", {"/l"}, {{"VORN_CARD", dir}, {"VORN_TRACE_SECTORS", "maybe"}});
    EXPECT_EQ(r.code, 122);
    EXPECT_NE(r.err.find("VORN_TRACE_SECTORS"), std::string::npos) << r.err;
}

TEST(RomFaults, FunctionTwoAnswersAStatusForOneChipAndOneType) {
    // Chip 1, type 1: "stop listing" (2); chip 1 type 0: "do not list" (3); other chips as they are.
    Card c({{"ramdisk.rom0.fault.chip1.type", "0:3,1:2"}});
    auto r = c.run({"/l", "/c1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("0 - 128K SRAM"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("1 - 512K SRAM"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("2 - 4M flash"), std::string::npos) << r.out;  // listing stopped at type 1
    auto other = c.run({"/l", "/c2"});
    EXPECT_NE(other.out.find("1 - 512K SRAM"), std::string::npos) << other.out;
    // An untrapped status for one type ends chipdisk with 7.
    Card u({{"ramdisk.rom0.fault.chip0.type", "2:9"}});
    auto bad = u.run({"/l", "/c0"});
    EXPECT_EQ(bad.exit_code, 7);
    EXPECT_NE(bad.err.find("Untrapped error code 9 returned by ROM function 2."), std::string::npos) << bad.err;
    // The setting round-trips and is cleared by none.
    auto entries = u.m->profile().ramdisk.entries();
    bool found = false;
    for (auto& [k, v] : entries) found |= k == "ramdisk.rom0.fault.chip0.type" && v == "2:9";
    EXPECT_TRUE(found);
    platform::RamdiskRoms roms;
    roms.set("rom0.fault.chip3.type", "1:5");
    roms.set("rom0.fault.chip3.type", "none");
    EXPECT_TRUE(roms.roms[0].type_status.empty());
    EXPECT_THROW(roms.set("rom0.fault.chipx.type", "1:5"), std::invalid_argument);
    EXPECT_THROW(roms.set("rom0.fault.chip3.type", "15"), std::invalid_argument);
}

}  // namespace
