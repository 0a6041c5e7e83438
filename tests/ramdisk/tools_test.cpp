// Formatted units checked by the real tools: fsck.fat reads every one as a
// sound file system of the type it was given, and mtools copies a file onto
// it and back, at the partition's offset in the unit's image.
#include <gtest/gtest.h>

#include "ramdisk_fixture.h"

using namespace ramdisk_test;

namespace {

struct Unit {
    const char* what;
    unsigned sectors, heads, cylinders;
    bool optimized;
    int fat_bits;
};

class RealTools : public testing::TestWithParam<Unit> {};

TEST_P(RealTools, FsckAndMtoolsAgree) {
    const Unit& u = GetParam();
    auto img = formatted(u.sectors, u.heads, u.cylinders, u.optimized);
    std::string path = write_image(img);
    size_t offset = size_t(u.sectors) * 512;
    std::string at = path + "@@" + std::to_string(offset);

    std::string part = path + ".part";
    ASSERT_EQ(shell("dd if=" + path + " of=" + part + " bs=512 skip=" + std::to_string(u.sectors) + " status=none").first, 0);
    auto [code, out] = shell("fsck.fat -n -v " + part);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find(std::to_string(u.fat_bits) + " bit entries"), std::string::npos) << out;
    EXPECT_NE(out.find("0 files"), std::string::npos) << out;

    // A file over several clusters, onto the unit and back.
    std::string data;
    for (int i = 0; i < 20000; i++) data += char('A' + (i * 7 + i / 13) % 26);
    std::string dir = kit_test::temp_dir("mt");
    kit_test::write_file(dir + "/in.txt", data);
    auto put = shell("mcopy -i " + at + " " + dir + "/in.txt ::REPORT.TXT");
    ASSERT_EQ(put.first, 0) << put.second;
    auto list = shell("mdir -i " + at + " ::");
    EXPECT_EQ(list.first, 0) << list.second;
    EXPECT_NE(list.second.find("REPORT   TXT     20000"), std::string::npos) << list.second;
    auto get = shell("mcopy -i " + at + " ::REPORT.TXT " + dir + "/out.txt");
    ASSERT_EQ(get.first, 0) << get.second;
    EXPECT_EQ(kit_test::read_file(dir + "/out.txt"), data);
    ASSERT_EQ(shell("dd if=" + path + " of=" + part + " bs=512 skip=" + std::to_string(u.sectors) + " status=none").first, 0);
    auto after = shell("fsck.fat -n " + part);
    EXPECT_EQ(after.first, 0) << after.second;
    EXPECT_NE(after.second.find("1 files"), std::string::npos) << after.second;
}

INSTANTIATE_TEST_SUITE_P(
    Units, RealTools,
    testing::Values(Unit{"DosFat12", 16, 4, 8, false, 12}, Unit{"DosFat16", 16, 4, 512, false, 16},
                    Unit{"OptimizedFat12", 16, 4, 16, true, 12}, Unit{"OptimizedFat16", 1, 2, 8195, true, 16},
                    // estimates 4081 and 4092: FAT16 by the estimate, FAT12 by the clusters there are
                    Unit{"BandLow", 1, 2, 8171, true, 12}, Unit{"BandHigh", 1, 3, 5463, true, 12},
                    // a FAT sized from the estimate would be two entries short
                    Unit{"FatTwoEntriesShort", 16, 1, 174, false, 12}),
    kit_test::named([](const Unit& u) { return std::string(u.what); }));

}  // namespace
