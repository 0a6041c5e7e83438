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

// A unit's partition, read by fsck.fat and written to by mtools: the FAT type
// its boot sector names and every cluster there.
void expect_sound(Card& c, unsigned sectors_per_track, int fat_bits, const std::string& clusters) {
    std::string part = write_sparse_image(c, sectors_per_track, "part.img");
    auto [code, out] = shell("fsck.fat -n -v " + part);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find(std::to_string(fat_bits) + " bit entries"), std::string::npos) << out;
    EXPECT_NE(out.find(clusters + " data clusters"), std::string::npos) << out;
    std::string dir = kit_test::temp_dir("mt");
    kit_test::write_file(dir + "/in.txt", std::string(100000, 'v'));
    auto put = shell("mcopy -i " + part + " " + dir + "/in.txt ::BIG.TXT && mcopy -i " + part + " ::BIG.TXT " + dir + "/out.txt");
    ASSERT_EQ(put.first, 0) << put.second;
    EXPECT_EQ(kit_test::read_file(dir + "/out.txt"), std::string(100000, 'v'));
    auto after = shell("fsck.fat -n " + part);
    EXPECT_EQ(after.first, 0) << after.second;
}

// FAT16 holds at most 65524 clusters: a unit that has them is formatted (in
// either format: 32 sectors a cluster, or the optimized 64), one cluster more is
// refused before anything is written.
TEST(RealToolsAtTheLimits, Fat16HoldsAtMost65524Clusters) {
    struct Case {
        unsigned sectors, heads, cylinders;
        const char* format;
        std::string err;  // empty: formatted, with 65524 clusters
    };
    for (const Case& k : {Case{63, 4, 8323, "/fd", ""}, Case{63, 2, 33287, "/fo", ""},
                          Case{32, 8, 8193, "/fd", "\n\aA unit of 2097376 sectors is too large to be formatted.\n"},
                          Case{32, 4, 32767, "/fo", "\n\aA unit of 4194144 sectors is too large to be formatted.\n"}}) {
        SCOPED_TRACE(std::to_string(k.cylinders) + k.format);
        Card c(one_type(k.sectors, k.heads, k.cylinders));
        auto r = c.run({"/c0", "/n1", "/d0", k.format});
        if (!k.err.empty()) {
            EXPECT_EQ(r.exit_code, 8);
            EXPECT_EQ(r.err, k.err);
            EXPECT_EQ(r.out.find("Formatting"), std::string::npos);
            EXPECT_EQ(c.rom().writes(), 0u);
            continue;
        }
        ASSERT_EQ(r.exit_code, 0) << r.err;
        expect_sound(c, k.sectors, 16, "65524");
    }
}

// The largest units a ROM describes: 65535 cylinders of 256 heads and 63
// sectors (about 500 GB) are refused at once in both formats; of the card's
// 4M flash chips, 511 make a unit of 65408 cylinders (2 GB), which the
// optimized format makes FAT16 and the DOS-compatible one refuses; 512 chips
// are more cylinders than the ROM can give, and it builds no such unit.
TEST(RealToolsAtTheLimits, LargestUnits) {
    for (const char* format : {"/fd", "/fo"}) {
        Card c(one_type(63, 256, 65535));
        auto r = c.run({"/c0", "/n1", "/d0", format});
        EXPECT_EQ(r.exit_code, 8) << format;
        EXPECT_EQ(r.err, "\n\aA unit of 1056948417 sectors is too large to be formatted.\n");
        EXPECT_EQ(c.rom().writes(), 0u);
    }
    {
        Card c({{"ramdisk.rom0.chips", "600"}});
        auto r = c.run({"/c0", "/n511", "/d2", "/fo"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        expect_sound(c, 16, 16, "65399");
        r = c.run({"/c0", "/n511", "/d2", "/fd", "/y"});
        EXPECT_EQ(r.exit_code, 8);
        EXPECT_EQ(r.err, "\n\aA unit of 4186096 sectors is too large to be formatted.\n");
        for (const char* n : {"/n512", "/n600"}) {
            r = c.run({"/c0", n, "/d2", "/fo", "/y"});
            EXPECT_EQ(r.exit_code, 5) << n;
            EXPECT_EQ(r.err, "\n\a" + std::string(n + 2) + " is too many chip locations.\n");
        }
    }
}

}  // namespace
