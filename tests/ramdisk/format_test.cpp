// The DOS format of a new unit: the geometry rules, the two sectors and the
// FATs byte by byte, what is written and what is not, and the write and
// geometry failures.
#include <gtest/gtest.h>

#include <cstring>

#include "ramdisk/format.h"
#include "ramdisk_fixture.h"

extern const unsigned char partition_loader_image[];
extern const unsigned char boot_loader_image[];

using namespace ramdisk_test;

namespace {

const std::string MADE = "\nInitializing new unit...\nNew unit successfully initialized.";
const std::string DONE = "\n\nFunction complete.\n";

std::vector<uint8_t> bytes(const std::vector<uint8_t>& img, size_t at, size_t n) {
    return std::vector<uint8_t>(img.begin() + long(at), img.begin() + long(at + n));
}

// The worked example: 16 sectors a track, 4 heads, 16 cylinders.
TEST(Format, WorkedExample) {
    struct Case {
        const char* sw;
        uint8_t cluster;
        uint16_t entries;
    };
    for (const Case& k : {Case{"/fo", 4, 128}, Case{"/f", 8, 512}, Case{"/fD", 8, 512}}) {
        Card c(one_type(16, 4, 16));
        auto r = c.run({"/c0", "/n1", "/d0", k.sw});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, BANNER + MADE + "\nFormatting..." + DONE);
        auto img = c.image();
        ASSERT_EQ(img.size(), 1024u * 512);
        // Partition sector: the loader, one entry, three empty ones, the signature.
        EXPECT_EQ(bytes(img, 0, 0x1BE), bytes(std::vector<uint8_t>(partition_loader_image, partition_loader_image + 512), 0, 0x1BE));
        EXPECT_EQ(bytes(img, 0x1BE, 16), (std::vector<uint8_t>{0x80, 0x01, 0x01, 0x00, 0x01, 0x03, 0x10, 0x0F, 0x10,
                                                                0x00, 0x00, 0x00, 0xF0, 0x03, 0x00, 0x00}));
        EXPECT_EQ(bytes(img, 0x1CE, 48), std::vector<uint8_t>(48, 0));
        EXPECT_EQ(get16(img, 0x1FE), 0xAA55);
        // Boot sector at sector 16.
        size_t b = 16 * 512;
        EXPECT_EQ(bytes(img, b, 3), (std::vector<uint8_t>{0xEB, 0x3C, 0x90}));
        EXPECT_EQ(std::string(img.begin() + long(b) + 3, img.begin() + long(b) + 11), "FOOBAR! ");
        EXPECT_EQ(get16(img, b + 0x0B), 512);
        EXPECT_EQ(img[b + 0x0D], k.cluster);
        EXPECT_EQ(get16(img, b + 0x0E), 1);
        EXPECT_EQ(img[b + 0x10], 2);
        EXPECT_EQ(get16(img, b + 0x11), k.entries);
        EXPECT_EQ(get16(img, b + 0x13), 1008);
        EXPECT_EQ(img[b + 0x15], 0xF8);
        EXPECT_EQ(get16(img, b + 0x16), 1);
        EXPECT_EQ(get16(img, b + 0x18), 16);
        EXPECT_EQ(get16(img, b + 0x1A), 4);
        EXPECT_EQ(get32(img, b + 0x1C), 16u);
        EXPECT_EQ(get32(img, b + 0x20), 0u);
        EXPECT_EQ(bytes(img, b + 0x24, 3), (std::vector<uint8_t>{0x80, 0x00, 0x29}));
        EXPECT_NEAR(double(get32(img, b + 0x27)), double(time(nullptr)), 86400.0 + 60);
        EXPECT_EQ(std::string(img.begin() + long(b) + 0x2B, img.begin() + long(b) + 0x3E), "NO NAME    FAT12   ");
        EXPECT_EQ(bytes(img, b + 0x3E, 512 - 0x3E), bytes(std::vector<uint8_t>(boot_loader_image, boot_loader_image + 512), 0x3E, 512 - 0x3E));
        // The FATs at 17 and 18; nothing else is written.
        for (size_t fat : {17u, 18u}) {
            std::vector<uint8_t> want(512, 0);
            want[0] = 0xF8, want[1] = want[2] = 0xFF;
            EXPECT_EQ(bytes(img, fat * 512, 512), want) << fat;
        }
        EXPECT_EQ(c.rom().writes(), 4u);
        std::vector<uint8_t> rest(img.begin() + 19 * 512, img.end()), gap(img.begin() + 512, img.begin() + 16 * 512);
        EXPECT_EQ(rest, std::vector<uint8_t>(rest.size(), 0));
        EXPECT_EQ(gap, std::vector<uint8_t>(gap.size(), 0));
    }
}

// The loader fields from 1E0h on, as the sector is written.
TEST(Format, BootLoaderFields) {
    auto img = formatted(16, 4, 16, false);
    size_t b = 16 * 512;
    EXPECT_EQ(bytes(img, b + 0x1E0, 32),
              (std::vector<uint8_t>{0x00, 0x00, 0x70, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00,
                                    0x00, 'I',  'B',  'M',  'B',  'I',  'O',  ' ',  ' ',  'C',  'O',  'M',  0x00, 0x80, 0x55, 0xAA}));
    const std::string msgs = "No System on Disk\r\nPress Esc to Reboot\r\n";
    EXPECT_EQ(std::string(img.begin() + long(b) + 0x1A3, img.begin() + long(b) + 0x1A3 + long(msgs.size()) + 21),
              msgs + std::string(1, '\0') + "Disk Boot Failure\r\n" + std::string(1, '\0'));
}

// A shape with the given partition sectors: some sectors a track, heads and
// cylinders whose product is that plus one track.
unit_geometry shape(uint32_t total, format_kind kind) {
    for (uint32_t s = 1; s <= 63; s++)
        for (uint32_t h = 1; h <= 255; h++)
            if ((total + s) % (s * h) == 0 && (total + s) / (s * h) <= 65535)
                return make_geometry(uint8_t(s), uint16_t(h), uint16_t((total + s) / (s * h)), 512, kind);
    throw std::logic_error("no shape for " + std::to_string(total));
}

struct Rule {
    uint32_t total;
    format_kind kind;
    uint8_t cluster;
    uint16_t entries;
};

TEST(Format, ClusterAndRootDirectoryRules) {
    const auto O = format_kind::optimized, D = format_kind::dos_compatible;
    for (const Rule& k : {Rule{256, O, 1, 128},      Rule{257, O, 2, 128},      Rule{512, O, 2, 128},
                          Rule{513, O, 4, 128},      Rule{2048, O, 4, 128},     Rule{2049, O, 4, 128},
                          Rule{8191, O, 4, 128},     Rule{8192, O, 4, 256},     Rule{262143, O, 4, 256},
                          Rule{262144, O, 8, 256},   Rule{524288, O, 16, 256},  Rule{1008, D, 8, 512},
                          Rule{0x7F7F, D, 8, 512},   Rule{0x7F80, D, 4, 512},   Rule{0x3FFBF, D, 4, 512},
                          Rule{0x3FFC0, D, 8, 512},  Rule{0x7FF7F, D, 8, 512},  Rule{0x7FF80, D, 16, 512},
                          Rule{0xFFEFF, D, 16, 512}, Rule{0xFFF00, D, 32, 512}}) {
        unit_geometry g = shape(k.total, k.kind);
        EXPECT_EQ(g.partition_sectors, k.total);
        EXPECT_EQ(g.sectors_per_cluster, k.cluster) << k.total;
        EXPECT_EQ(g.root_entries, k.entries) << k.total;
    }
}

struct Fats {
    uint32_t total;
    format_kind kind;
    uint16_t estimate;
    bool fat16;
    uint16_t fat_sectors;
    uint32_t clusters;
};

// The estimate leaves out the FATs; the type is what DOS will count. From an
// estimate of 4081 (optimized: 16341 sectors) to 16388 sectors the true count
// stays below 4085, so those units are FAT12 with the FAT16 table size.
TEST(Format, FatTypeFollowsTheTrueClusterCount) {
    const auto O = format_kind::optimized, D = format_kind::dos_compatible;
    for (const Fats& k : {Fats{1008, O, 249, false, 1, 249}, Fats{1008, D, 121, false, 1, 121},
                          Fats{16337, O, 4080, false, 12, 4074}, Fats{16341, O, 4081, false, 16, 4073},
                          Fats{16388, O, 4092, false, 16, 4084}, Fats{16389, O, 4093, true, 16, 4085},
                          Fats{32752, D, 8179, true, 32, 8163},
                          // one FAT sector from the estimate would hold 339 of the 341 clusters
                          Fats{2768, D, 341, false, 2, 341}}) {
        fat_layout f = plan_fats(shape(k.total, k.kind));
        EXPECT_EQ(f.estimate, k.estimate) << k.total;
        EXPECT_EQ(f.fat16, k.fat16) << k.total;
        EXPECT_EQ(f.fat_sectors, k.fat_sectors) << k.total;
        EXPECT_EQ(f.clusters, k.clusters) << k.total;
    }
}

TEST(Format, TotalSectorFieldsAndPartitionEntry) {
    struct Case {
        uint8_t spt;
        uint16_t heads, cylinders;
        uint16_t small;
        uint32_t large;
        std::vector<uint8_t> entry;  // 1BEh to 1C5h
        uint8_t system;
    };
    for (const Case& k : {
             Case{1, 2, 32768, 65535, 0, {0x80, 1, 1, 0, 1, 1, 0xC1, 0xFF}, 6},
             Case{2, 1, 32769, 0, 65536, {0x80, 0, 1, 1, 6, 0, 0x02, 0x00}, 6},
             Case{16, 1, 64, 1008, 0, {0x80, 0, 1, 1, 1, 0, 0x10, 0x3F}, 1},  // one head: cylinder 1, head 0
             Case{16, 4, 1000, 63984, 0, {0x80, 1, 1, 0, 6, 3, 0xD0, 0xE7}, 4},
         }) {
        unit_geometry g = make_geometry(k.spt, k.heads, k.cylinders, 512, format_kind::optimized);
        fat_layout f = plan_fats(g);
        uint8_t part[512], boot[512];
        build_partition_sector(part, g, f);
        build_boot_sector(boot, g, f, 0x12345678);
        std::vector<uint8_t> p(part, part + 512), bs(boot, boot + 512);
        std::vector<uint8_t> want = k.entry;
        want[4] = f.fat16 ? 4 : 1;
        EXPECT_EQ(bytes(p, 0x1BE, 8), want) << k.cylinders;
        EXPECT_EQ(get32(p, 0x1C6), k.spt);
        EXPECT_EQ(get32(p, 0x1CA), g.partition_sectors);
        EXPECT_EQ(get16(bs, 0x13), k.small);
        EXPECT_EQ(get32(bs, 0x20), k.large);
        EXPECT_EQ(get32(bs, 0x27), 0x12345678u);
        EXPECT_EQ(std::string(boot + 0x36, boot + 0x3E), f.fat16 ? "FAT16   " : "FAT12   ");
    }
}

TEST(Format, Fat16StartBytes) {
    auto img = formatted(1, 2, 8195, true);  // 16389 partition sectors: FAT16
    size_t b = 512;                          // one sector a track: the boot sector is sector 1
    EXPECT_EQ(std::string(img.begin() + long(b) + 0x36, img.begin() + long(b) + 0x3E), "FAT16   ");
    EXPECT_EQ(img[0x1C2], 4);
    for (size_t fat : {2u, 18u}) {
        EXPECT_EQ(bytes(img, fat * 512, 5), (std::vector<uint8_t>{0xF8, 0xFF, 0xFF, 0xFF, 0x00})) << fat;
        EXPECT_EQ(bytes(img, fat * 512 + 512, 512), std::vector<uint8_t>(512, 0));
    }
}

// Failed sector writes are reported and the format goes on to its last
// sector, then ends with exit code 8 instead of reporting completion.
TEST(Format, FailedWritesEndWithExitCode8) {
    struct Case {
        std::string write_faults, function_faults;
        std::string err;
        uint32_t written;
    };
    for (const Case& k : {Case{"0:4,16:5,18:6", "",
                               "\n\aWrite protect violation during partition sector write."
                               "\n\aUndefined error during boot sector write."
                               "\n\aWrite failure during FAT sector write.\n",
                               1},
                          Case{"", "9:1",
                               "\n\aROM code doesn't understand function 9.\n"
                               "\n\aROM code doesn't understand function 9.\n"
                               "\n\aROM code doesn't understand function 9.\n"
                               "\n\aROM code doesn't understand function 9.\n\n",
                               0}}) {
        Card c({{"ramdisk.rom0.types", "T:16x4x16"},
                {"ramdisk.rom0.fault.write", k.write_faults.empty() ? "none" : k.write_faults},
                {"ramdisk.rom0.fault.function", k.function_faults.empty() ? "none" : k.function_faults}});
        auto r = c.run({"/c0", "/n1", "/d0", "/f"});
        EXPECT_EQ(r.exit_code, 8);
        EXPECT_EQ(r.out, BANNER + MADE + "\nFormatting...");
        EXPECT_EQ(r.err, k.err);
        EXPECT_EQ(c.rom().writes(), k.written);
    }
    // Another status is untrapped and ends the format at once.
    Card c({{"ramdisk.rom0.types", "T:16x4x16"}, {"ramdisk.rom0.fault.write", "16:9"}});
    auto r = c.run({"/c0", "/n1", "/d0", "/f"});
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(r.err, "\n\aUntrapped error code 9 returned by ROM function 9.\n");
    EXPECT_EQ(c.rom().writes(), 1u);
}

TEST(Format, GeometryFailures) {
    struct Case {
        Settings card;
        int code;
        std::string err;
    };
    for (const Case& k : {
             Case{{{"ramdisk.rom0.fault.function", "7:1"}}, 8, "\n\aROM code doesn't understand function 7.\n"},
             Case{{{"ramdisk.rom0.fault.function", "4:1"}}, 8, "\n\aROM code doesn't understand function 4.\n"},
             Case{{{"ramdisk.rom0.fault.function", "7:2"}}, 7, "\n\aUntrapped error code 2 returned by ROM function 7.\n"},
             Case{{{"ramdisk.rom0.fault.function", "4:6"}}, 7, "\n\aUntrapped error code 6 returned by ROM function 4.\n"},
             Case{one_type(16, 4, 16, "256"), 8, "\n\aUnits with 256-byte sectors can't be formatted.\n"},
             Case{one_type(16, 1, 2), 8, "\n\aA unit of 16 sectors is too small to be formatted.\n"},
         }) {
        Card c(k.card);
        auto r = c.run({"/c0", "/n1", "/d0", "/f"});
        EXPECT_EQ(r.exit_code, k.code) << k.err;
        EXPECT_EQ(r.err, k.err);
        EXPECT_EQ(r.out, BANNER + MADE);
        EXPECT_EQ(c.rom().writes(), 0u);
    }
}

// What a ROM's function 4 can describe and the partition entry and the BIOS
// parameter block cannot: more than 256 heads or 63 sectors a track, or more
// sectors than 32 bits count. Each is refused, never planned in wrapped figures.
TEST(Format, GeometryTheSectorsCannotHold) {
    struct Case {
        uint8_t spt;
        uint16_t heads, cylinders;
        unit_fit fit;
    };
    for (auto kind : {format_kind::dos_compatible, format_kind::optimized})
        for (const Case& k : {Case{255, 65535, 65535, unit_fit::too_many_heads}, Case{63, 65535, 65535, unit_fit::too_many_heads},
                              Case{64, 2, 100, unit_fit::too_many_sectors_per_track},
                              Case{63, 256, 65535, unit_fit::too_large}, Case{63, 256, 1000, unit_fit::too_large},
                              Case{63, 256, 16, unit_fit::fits}, Case{16, 128, 512, unit_fit::fits}}) {
            unit_geometry g = make_geometry(k.spt, k.heads, k.cylinders, 512, kind);
            EXPECT_EQ(int(check_fit(g, plan_fats(g))), int(k.fit)) << int(k.spt) << "x" << k.heads << "x" << k.cylinders;
        }
    unit_geometry g = make_geometry(255, 65535, 65535, 512, format_kind::optimized);
    EXPECT_TRUE(g.beyond_32_bits);
    g.heads = 255, g.sectors_per_track = 63;  // the sector count alone
    EXPECT_EQ(int(check_fit(g, plan_fats(g))), int(unit_fit::too_large));
}

}  // namespace
