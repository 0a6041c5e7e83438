#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/card/flash_chip.h"

int romlevel_main(const platform::Args&);

using kit_test::TestMachine;

namespace {

struct LevelCase {
    const char* name;
    std::string model;
    std::vector<std::pair<std::string, std::string>> settings;
    platform::Args args;
    std::string out;
};

class Romlevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(Romlevel, PrintsOrRefuses) {
    const auto& c = GetParam();
    TestMachine m(c.model, c.settings);
    auto r = m.run(romlevel_main, c.args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
}

const std::string REFUSED = "\nROMLEVEL only works on VORN BIOS's\n";

INSTANTIATE_TEST_SUITE_P(
    Table, Romlevel,
    ::testing::Values(
        LevelCase{"qb10_2_1_3", "QB10", {{"bios.major", "2"}, {"bios.minor", "1"}, {"bios.letter", "3"}}, {},
                  "\nVORNQB10 BIOS Revision 2.1d\n"},
        LevelCase{"default_qb20", "QB20", {}, {}, "\nVORNQB20 BIOS Revision 1.2a\n"},
        // above 9: the character after '9', not two digits
        LevelCase{"major_10_minor_12", "QB10", {{"bios.major", "10"}, {"bios.minor", "12"}, {"bios.letter", "25"}},
                  {}, "\nVORNQB10 BIOS Revision :.<z\n"},
        LevelCase{"vorn_and_spaces", "QB10", {{"signature", "VORN"}}, {}, "\nVORN     BIOS Revision 1.2a\n"},
        LevelCase{"arguments_ignored", "QB10", {}, {"x", "/?"}, "\nVORNQB10 BIOS Revision 1.2a\n"},
        LevelCase{"pc", "PC", {}, {}, REFUSED},
        LevelCase{"lower_case_vorn", "QB10", {{"signature", "vornQB10"}}, {}, REFUSED},
        LevelCase{"vor_only", "QB10", {{"signature", "VORXQB10"}}, {}, REFUSED}),
    [](const auto& info) { return std::string(info.param.name); });

// The bytes come from the flash chip as it stands, not from the card's profile.
TEST(RomlevelFlash, ReadsTheChip) {
    TestMachine m;
    auto& flash = *m->device<platform::FlashChip>();
    m->mem_write(0xF5555, 0xAA);
    m->mem_write(0xF2AAA, 0x55);
    m->mem_write(0xF5555, 0xA0);
    const std::string page = std::string("VORNQB10") + std::string(10, '\0') + std::string("\x07\x03\x02", 3);
    for (uint32_t i = 0; i < 128; i++) m->mem_write(0xFFF00 + i, i < page.size() ? uint8_t(page[i]) : 0xFF);
    while (flash.mode() != platform::FlashChip::Mode::Read) m->mem_read(0xFFF7F);
    auto r = m.run(romlevel_main);
    EXPECT_EQ(r.out, "\nVORNQB10 BIOS Revision 7.3c\n");
    EXPECT_EQ(m->profile().bios_major, 1);
}

TEST(RomlevelExe, DefaultCard) {
    std::string card = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", card, "--model", "3T51"}).code, 0);
    auto r = kit_test::run_exe("romlevel", {"ignored"}, {{"VORN_CARD", card}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "\nVORN3T51 BIOS Revision 1.2a\n");
}

}  // namespace
