// RAMdisk units as the card's DOS drives: lettered at a reset, their files
// read and written through the DOS model, and what that leaves on the unit
// checked by fsck.fat and mtools, both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "platform/boards/ramdisk_drives.h"
#include "platform/dos.h"
#include "platform/fat/fat_volume.h"
#include "ramdisk_fixture.h"

using namespace ramdisk_test;
namespace fat = platform::fat;

namespace {

struct DriveCard {
    explicit DriveCard(const Settings& s = {}) : c(s) {}

    // chipdisk with these switches, then a reset, as DOS letters the drives at start-up.
    void make(const std::vector<std::string>& args) {
        auto r = c.run(platform::Args(args.begin(), args.end()));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        c.m->reset();
    }
    platform::Dos& dos() { return c.m->dos(); }
    bool has(char letter) { return dos().drives().count(letter) && dos().drives().at(letter).fat; }

    // Runs DOS calls as a program does.
    template <class F>
    void on_card(F f) {
        auto r = c.m.run([&] { f(); });
        ASSERT_EQ(r.stopped, "");
    }
    // A file written through the drive: 0, or the DOS error of the step that failed.
    int put(const std::string& name, const std::string& data, size_t chunk = 4096) {
        int error = 0;
        on_card([&] {
            int h = dos().create(name, false);
            if (h < 0) {
                error = dos().last_error();
                return;
            }
            for (size_t at = 0; at < data.size() && !error; at += chunk) {
                uint32_t n = uint32_t(std::min(chunk, data.size() - at));
                if (dos().write(h, reinterpret_cast<const uint8_t*>(data.data() + at), n) != long(n)) error = dos().last_error();
            }
            dos().close(h);
        });
        return error;
    }
    std::string get(const std::string& name, int* error = nullptr) {
        std::string out;
        on_card([&] {
            int h = dos().open(name, 0, false);
            if (h < 0) {
                if (error) *error = dos().last_error();
                return;
            }
            uint8_t buf[3000];
            for (long n; (n = dos().read(h, buf, sizeof buf)) > 0;) out.append(reinterpret_cast<char*>(buf), size_t(n));
            dos().close(h);
        });
        return out;
    }

    // The unit's partition as a file for the host's tools.
    std::string partition_file() {
        auto img = c.image();
        fat::ImageSectors whole(img);
        long start = fat::partition_start(whole);
        EXPECT_GT(start, 0);
        std::vector<uint8_t> part(img.begin() + start * 512, img.end());
        return write_image(part, "part.img");
    }
    // A partition file the host's tools changed, back on the unit; then a reset.
    void put_back(const std::string& path) {
        auto img = c.image();
        fat::ImageSectors whole(img);
        long start = fat::partition_start(whole);
        std::string p = kit_test::read_file(path);
        ASSERT_EQ(p.size(), img.size() - size_t(start) * 512);
        std::copy(p.begin(), p.end(), img.begin() + start * 512);
        auto& r = c.rom();
        r.write_unit(r.units().back(), img);
        c.m->reset();
    }
    std::vector<platform::RamdiskDrives::Report> report() { return c.m->device<platform::RamdiskDrives>()->report(); }

    Card c;
};

std::string pattern(size_t n, unsigned seed) {
    std::string s(n, 0);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& ch : s) {
        x = x * 1103515245 + 12345;
        ch = char(x >> 16);
    }
    return s;
}

// fsck.fat -n finds nothing to mend.
void expect_clean(const std::string& part) {
    auto f = shell("fsck.fat -n " + part);
    EXPECT_EQ(f.first, 0) << f.second;
}

struct Layout {
    std::string name;
    std::vector<std::string> chipdisk;
    int bits;
};

const Layout LAYOUTS[] = {
    {"fat12_dos", {"/c0", "/n2", "/d0", "/f"}, 12},
    {"fat12_optimized", {"/c0", "/n2", "/d0", "/fo"}, 12},
    {"fat16_dos", {"/c0", "/n4", "/d2", "/f"}, 16},
    {"fat16_optimized", {"/c0", "/n3", "/d2", "/fo"}, 16},
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class EachLayout : public testing::TestWithParam<Layout> {};

// Files and folders written through D: are what fsck.fat and mtools find;
// files mtools writes are read through D:, byte for byte.
TEST_P(EachLayout, WritesAreWhatMtoolsReads) {
    DriveCard d;
    ASSERT_NO_FATAL_FAILURE(d.make(GetParam().chipdisk));
    ASSERT_TRUE(d.has('D'));
    EXPECT_EQ(d.dos().drives().at('D').fat->fat_bits(), GetParam().bits);
    EXPECT_FALSE(d.dos().drives().at('D').fat->read_only()) << d.dos().drives().at('D').fat->note();

    std::string big = pattern(150000, 1), small = "hello from the card\r\n";
    ASSERT_EQ(d.put("D:\\HELLO.TXT", small), 0);
    int made = -1;
    d.on_card([&] { made = d.dos().make_folder("d:\\data"); });
    ASSERT_EQ(made, 0) << d.dos().last_error();
    ASSERT_EQ(d.put("d:\\Data\\Big.Bin", big, 1000), 0);
    EXPECT_EQ(d.get("D:\\DATA\\BIG.BIN"), big);

    std::string part = d.partition_file();
    expect_clean(part);
    EXPECT_EQ(shell("mtype -i " + part + " ::HELLO.TXT").second, small);
    std::string out = kit_test::temp_dir("out") + "/big.bin";
    ASSERT_EQ(shell("mcopy -i " + part + " ::DATA/BIG.BIN " + out).first, 0);
    EXPECT_EQ(kit_test::read_file(out), big);
    auto dir = shell("mdir -i " + part + " ::DATA");
    EXPECT_NE(dir.second.find("BIG      BIN    150000"), std::string::npos) << dir.second;

    // And the other way: mtools writes, the drive reads.
    std::string host = kit_test::temp_dir("in") + "/from.dat";
    std::string mine = pattern(30000, 2);
    kit_test::write_file(host, mine);
    ASSERT_EQ(shell("mmd -i " + part + " ::HOST && mcopy -i " + part + " " + host + " ::HOST/FROM.DAT").first, 0);
    ASSERT_NO_FATAL_FAILURE(d.put_back(part));
    EXPECT_EQ(d.get("D:\\HOST\\FROM.DAT"), mine);
    EXPECT_EQ(d.get("D:\\HELLO.TXT"), small);
    EXPECT_FALSE(d.dos().drives().at('D').fat->read_only()) << d.dos().drives().at('D').fat->note();
}

// A file made of clusters scattered between others (written and deleted in
// turn) reads back whole, through the drive and through mtools.
TEST_P(EachLayout, FragmentedFile) {
    DriveCard d;
    ASSERT_NO_FATAL_FAILURE(d.make(GetParam().chipdisk));
    uint32_t cb = d.dos().drives().at('D').fat->cluster_bytes();
    for (int i = 0; i < 12; i++) ASSERT_EQ(d.put("D:\\F" + std::to_string(i) + ".DAT", pattern(cb, 10 + i)), 0);
    for (int i = 0; i < 12; i += 2) d.on_card([&] { EXPECT_EQ(d.dos().remove("D:\\F" + std::to_string(i) + ".DAT"), 0); });
    // Grows a cluster at a time, into the holes and past them.
    std::string frag = pattern(cb * 9 + 17, 99);
    ASSERT_EQ(d.put("D:\\FRAG.DAT", frag, cb), 0);
    EXPECT_EQ(d.get("D:\\FRAG.DAT"), frag);
    // Rewritten in the middle, across clusters.
    std::string patch = pattern(cb + 100, 7);
    d.on_card([&] {
        int h = d.dos().open("D:\\FRAG.DAT", 2, false);
        ASSERT_GE(h, 0);
        EXPECT_EQ(d.dos().seek(h, long(cb) - 50, 0), long(cb) - 50);
        EXPECT_EQ(d.dos().write(h, reinterpret_cast<const uint8_t*>(patch.data()), uint32_t(patch.size())), long(patch.size()));
        d.dos().close(h);
    });
    frag.replace(cb - 50, patch.size(), patch);
    EXPECT_EQ(d.get("D:\\FRAG.DAT"), frag);
    std::string part = d.partition_file();
    expect_clean(part);
    std::string out = kit_test::temp_dir("out") + "/frag.dat";
    ASSERT_EQ(shell("mcopy -i " + part + " ::FRAG.DAT " + out).first, 0);
    EXPECT_EQ(kit_test::read_file(out), frag);
    auto frags = shell("fsck.fat -n -v " + part);
    EXPECT_EQ(frags.first, 0) << frags.second;
}

// A folder with more entries than one cluster holds grows by clusters; fsck
// and mdir see every entry.
TEST_P(EachLayout, FolderPastOneCluster) {
    DriveCard d;
    ASSERT_NO_FATAL_FAILURE(d.make(GetParam().chipdisk));
    uint32_t per_cluster = d.dos().drives().at('D').fat->cluster_bytes() / 32;
    d.on_card([&] { ASSERT_EQ(d.dos().make_folder("D:\\MANY"), 0); });
    int n = int(per_cluster) + 10;
    for (int i = 0; i < n; i++) ASSERT_EQ(d.put("D:\\MANY\\N" + std::to_string(i) + ".TXT", i == n - 1 ? "last" : ""), 0) << i;
    EXPECT_EQ(d.get("D:\\MANY\\N" + std::to_string(n - 1) + ".TXT"), "last");
    std::string part = d.partition_file();
    expect_clean(part);
    auto dir = shell("mdir -b -i " + part + " ::MANY");
    EXPECT_EQ(std::count(dir.second.begin(), dir.second.end(), '\n'), n) << dir.second;
}

// A write that does not fit is "disk full" (39) and leaves the file as it
// was; the file system stays whole and the space is the drive's to use again.
TEST_P(EachLayout, FullDisk) {
    DriveCard d;
    ASSERT_NO_FATAL_FAILURE(d.make(GetParam().chipdisk));
    auto& v = *d.dos().drives().at('D').fat;
    uint64_t free_before = v.free_bytes();
    std::string chunk = pattern(v.total_bytes() / 7 + 1000, 5);
    int error = 0, files = 0;
    while (!error && files < 20) error = d.put("D:\\FILL" + std::to_string(files++) + ".DAT", chunk, chunk.size());
    EXPECT_EQ(error, 39);
    EXPECT_EQ(files, 7);
    EXPECT_LT(v.free_bytes(), chunk.size());
    // What fits still goes in, to the last cluster.
    ASSERT_EQ(d.put("D:\\REST.DAT", pattern(v.free_bytes(), 6)), 0);
    EXPECT_EQ(v.free_bytes(), 0u);
    EXPECT_EQ(d.put("D:\\MORE.DAT", "x"), 39);
    std::string part = d.partition_file();
    expect_clean(part);
    // The file that did not fit is there, empty.
    EXPECT_EQ(shell("mdir -i " + part + " ::FILL" + std::to_string(files - 1) + ".DAT").first, 0);
    for (int i = 0; i < files; i++) d.on_card([&] { d.dos().remove("D:\\FILL" + std::to_string(i) + ".DAT"); });
    d.on_card([&] { d.dos().remove("D:\\REST.DAT"), d.dos().remove("D:\\MORE.DAT"); });
    EXPECT_EQ(v.free_bytes(), free_before);
    expect_clean(d.partition_file());
}

INSTANTIATE_TEST_SUITE_P(Units, EachLayout, testing::ValuesIn(LAYOUTS), kit_test::named([](const Layout& l) { return l.name; }));

// Every character DOS allows in a name, any case on the way in, upper case on
// the disk; what DOS does not allow is refused.
TEST(Drives, NamesAsDosHasThem) {
    DriveCard d;
    ASSERT_NO_FATAL_FAILURE(d.make({"/c0", "/n2", "/d0", "/f"}));
    const char* names[] = {"!#$%&'().-@^", "_`{}~AZ0.9", "az.x", "\xE5\x80\xFF.\xA0"};
    for (const char* n : names) ASSERT_EQ(d.put(std::string("D:\\") + n, n), 0) << n;
    EXPECT_EQ(d.get("D:\\AZ.X"), "az.x");
    EXPECT_EQ(d.get("D:\\!#$%&'()"), "");  // no such file: that name has an extension
    EXPECT_EQ(d.get("D:\\!#$%&'().-@^"), "!#$%&'().-@^");
    // A longer name is cut to 8.3 as DOS cuts it.
    ASSERT_EQ(d.put("D:\\LONGFILENAME.TEXT", "cut"), 0);
    EXPECT_EQ(d.get("D:\\LONGFILE.TEX"), "cut");
    for (const char* bad : {"A+B.TXT", "A B", "A.B.C", "A*", "X?.TXT", "[X]", ".TXT", "A;1", "A,B", "A=B", "A<B", "A|B", "A\"B"}) {
        EXPECT_EQ(d.put(std::string("D:\\") + bad, "x"), 3) << bad;
    }
    std::string part = d.partition_file();
    expect_clean(part);
    auto dir = shell("mdir -b -i " + part + " ::");
    EXPECT_NE(dir.second.find("::/!#$%&'().-@^"), std::string::npos) << dir.second;
    EXPECT_NE(dir.second.find("::/_`{}~AZ0.9"), std::string::npos) << dir.second;
    EXPECT_NE(dir.second.find("::/AZ.X"), std::string::npos) << dir.second;
    EXPECT_NE(dir.second.find("::/LONGFILE.TEX"), std::string::npos) << dir.second;
    // The name that starts with E5h is kept as 05h, as DOS keeps it, and reads back.
    EXPECT_EQ(d.get("D:\\\xE5\x80\xFF.\xA0"), "\xE5\x80\xFF.\xA0");
}

// The drives answer what C: answers with the same error codes.
TEST(Drives, ErrorsAreThoseOfDriveC) {
    DriveCard d;
    ASSERT_NO_FATAL_FAILURE(d.make({"/c0", "/n2", "/d0", "/f"}));
    for (char drive : {'C', 'D'}) {
        std::string at = std::string(1, drive) + ":\\";
        SCOPED_TRACE(at);
        d.on_card([&] {
            auto& dos = d.dos();
            EXPECT_EQ(dos.open(at + "MISSING.TXT", 0, false), -1);
            EXPECT_EQ(dos.last_error(), 2);
            EXPECT_EQ(dos.open(at + "NOFOLDER\\A.TXT", 0, false), -1);
            EXPECT_EQ(dos.last_error(), 3);
            EXPECT_EQ(dos.create(at + "NOFOLDER\\A.TXT", false), -1);
            EXPECT_EQ(dos.last_error(), 3);
            EXPECT_EQ(dos.remove(at + "MISSING.TXT"), -1);
            EXPECT_EQ(dos.last_error(), 2);
            EXPECT_EQ(dos.read(77, nullptr, 1), -1);
            EXPECT_EQ(dos.last_error(), 6);
            int h = dos.create(at + "A.TXT", false);
            ASSERT_GE(h, 0);
            EXPECT_EQ(dos.write(h, reinterpret_cast<const uint8_t*>("abc\n"), 4), 4);
            EXPECT_EQ(dos.seek(h, -1, 0), -1);
            EXPECT_EQ(dos.last_error(), 25);
            EXPECT_EQ(dos.seek(h, 0, 2), 4);
            EXPECT_EQ(dos.length(h), 4);
            dos.close(h);
            // Read-only opens refuse writes; text mode turns CR LF into LF.
            h = dos.open(at + "a.txt", 0, true);
            ASSERT_GE(h, 0);
            EXPECT_EQ(dos.write(h, reinterpret_cast<const uint8_t*>("x"), 1), -1);
            EXPECT_EQ(dos.last_error(), 5);
            dos.close(h);
            h = dos.create(at + "T.TXT", true);
            dos.write(h, reinterpret_cast<const uint8_t*>("a\nb\n"), 4);
            dos.close(h);
            h = dos.open(at + "T.TXT", 0, false);
            uint8_t raw[16] = {};
            EXPECT_EQ(dos.read(h, raw, 16), 6);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 6), "a\r\nb\r\n");
            dos.close(h);
            // Replacing: a temporary file put in place in one step.
            std::string temp;
            h = dos.create_temp(at + "A.TXT", false, &temp);
            ASSERT_GE(h, 0);
            dos.write(h, reinterpret_cast<const uint8_t*>("new"), 3);
            dos.close(h);
            EXPECT_EQ(dos.replace(temp, at + "A.TXT"), 0) << dos.last_error();
            h = dos.open(at + "A.TXT", 0, false);
            EXPECT_EQ(dos.length(h), 3);
            dos.close(h);
            EXPECT_EQ(dos.open(temp, 0, false), -1);
        });
    }
    d.on_card([&] {
        EXPECT_EQ(d.dos().replace("D:\\A.TXT", "C:\\A.TXT"), -1);
        EXPECT_EQ(d.dos().last_error(), 17);
        EXPECT_EQ(d.dos().open("Q:\\A.TXT", 0, false), -1);
        EXPECT_EQ(d.dos().last_error(), 3);
    });
    expect_clean(d.partition_file());
}

// Folders, attributes, times, free space and searches.
TEST(Drives, FoldersAttributesTimesAndSearches) {
    DriveCard d;
    ASSERT_NO_FATAL_FAILURE(d.make({"/c0", "/n2", "/d0", "/f"}));
    auto& dos = d.dos();
    ASSERT_EQ(d.put("D:\\ONE.TXT", "1"), 0);
    ASSERT_EQ(d.put("D:\\TWO.DOC", "22"), 0);
    d.on_card([&] {
        ASSERT_EQ(dos.make_folder("D:\\SUB"), 0);
        EXPECT_EQ(dos.make_folder("D:\\SUB"), -1);
        EXPECT_EQ(dos.last_error(), 5);
        ASSERT_EQ(dos.change_folder("D:\\SUB"), 0);
        EXPECT_EQ(dos.current_folder('D'), "\\SUB");
        int h = dos.create("D:IN.TXT", false);  // in the drive's current folder
        ASSERT_GE(h, 0);
        platform::fat::Stamp s = platform::fat::Stamp::of(1995, 6, 6, 17, 22, 52);
        EXPECT_EQ(dos.set_stamp(h, s), 0);
        dos.close(h);
        EXPECT_EQ(dos.remove_folder("D:\\SUB"), -1);
        EXPECT_EQ(dos.last_error(), 16);  // the current folder
        EXPECT_EQ(dos.change_folder("D:\\"), 0);
        EXPECT_EQ(dos.remove_folder("D:\\SUB"), -1);
        EXPECT_EQ(dos.last_error(), 5);  // not empty
        EXPECT_EQ(dos.change_folder("D:\\NONE"), -1);
        EXPECT_EQ(dos.last_error(), 3);

        ASSERT_EQ(dos.set_attributes("D:\\ONE.TXT", platform::fat::attr::READ_ONLY | platform::fat::attr::HIDDEN), 0);
        EXPECT_EQ(dos.get_attributes("D:\\ONE.TXT"), platform::fat::attr::READ_ONLY | platform::fat::attr::HIDDEN);
        EXPECT_EQ(dos.open("D:\\ONE.TXT", 1, false), -1);
        EXPECT_EQ(dos.last_error(), 5);
        EXPECT_EQ(dos.remove("D:\\ONE.TXT"), -1);
        EXPECT_EQ(dos.last_error(), 5);
        EXPECT_EQ(dos.get_attributes("D:\\SUB"), platform::fat::attr::FOLDER);

        platform::FoundEntry e;
        std::vector<std::string> seen;
        for (int r = dos.find_first("D:\\*.*", 0, &e); r == 0; r = dos.find_next(&e)) seen.push_back(e.name);
        EXPECT_EQ(seen, (std::vector<std::string>{"TWO.DOC"}));  // hidden files and folders only when asked
        EXPECT_EQ(dos.last_error(), 18);
        seen.clear();
        for (int r = dos.find_first("D:\\*.*", 0x16, &e); r == 0; r = dos.find_next(&e)) seen.push_back(e.name);
        EXPECT_EQ(seen, (std::vector<std::string>{"ONE.TXT", "TWO.DOC", "SUB"}));
        ASSERT_EQ(dos.find_first("d:\\sub\\i?.*", 0, &e), 0);
        EXPECT_EQ(e.name, "IN.TXT");
        EXPECT_EQ(e.stamp.date, s.date);
        EXPECT_EQ(e.stamp.time, s.time);
        EXPECT_EQ(dos.find_first("D:\\*.XYZ", 0, &e), -1);

        uint64_t free = 0, total = 0;
        ASSERT_TRUE(dos.free_space('D', &free, &total));
        EXPECT_EQ(total, d.dos().drives().at('D').fat->total_bytes());
        EXPECT_EQ(free, total - 3 * d.dos().drives().at('D').fat->cluster_bytes());  // ONE, TWO, SUB; IN.TXT is empty
        EXPECT_EQ(dos.replace("D:\\TWO.DOC", "D:\\SUB\\TWO.DOC"), 0);
        EXPECT_EQ(dos.remove("D:\\SUB\\IN.TXT"), 0);
        EXPECT_EQ(dos.replace("D:\\SUB", "D:\\MOVED"), 0);
        // A folder moved to another folder: its ".." names the new parent.
        ASSERT_EQ(dos.make_folder("D:\\OUTER"), 0);
        ASSERT_EQ(dos.make_folder("D:\\OUTER\\INNER"), 0);
        ASSERT_EQ(dos.make_folder("D:\\MOVED\\DEEP"), 0);
        EXPECT_EQ(dos.replace("D:\\OUTER\\INNER", "D:\\INNER"), 0);
        EXPECT_EQ(dos.replace("D:\\MOVED\\DEEP", "D:\\OUTER\\DEEP"), 0);
        EXPECT_EQ(dos.replace("D:\\OUTER", "D:\\OUTER\\DEEP\\X"), -1);  // not into itself
        EXPECT_EQ(dos.last_error(), 5);
        EXPECT_EQ(dos.change_folder("D:\\OUTER\\DEEP\\.."), 0);
        EXPECT_EQ(dos.current_folder('D'), "\\OUTER");
    });
    std::string part = d.partition_file();
    expect_clean(part);
    auto dir = shell("mdir -i " + part + " ::MOVED");
    EXPECT_NE(dir.second.find("TWO      DOC"), std::string::npos) << dir.second;
    auto attrs = shell("mattrib -i " + part + " ::ONE.TXT");
    EXPECT_NE(attrs.second.find("R"), std::string::npos) << attrs.second;
}

// Files mtools gave long names keep them while the drive only reads them; a
// name the drive removes or renames takes its long-name entries with it.
TEST(Drives, LongNamesOthersWrote) {
    DriveCard d;
    ASSERT_NO_FATAL_FAILURE(d.make({"/c0", "/n2", "/d0", "/f"}));
    std::string part = d.partition_file(), host = kit_test::temp_dir("long");
    for (auto n : {"a long name.txt", "Another Long.Name", "keep me please.txt"}) kit_test::write_file(host + "/" + n, n);
    ASSERT_EQ(shell("cd " + host + " && mcopy -i " + part + " 'a long name.txt' 'Another Long.Name' 'keep me please.txt' :: && mmd -i " +
                    part + " '::Long Folder' && mcopy -i " + part + " 'a long name.txt' '::Long Folder/'")
                  .first,
              0);
    ASSERT_NO_FATAL_FAILURE(d.put_back(part));
    std::vector<fat::Entry> root;
    ASSERT_EQ(d.dos().drives().at('D').fat->list({}, root), 0);
    std::map<std::string, std::string> alias;  // first word of the long name -> 8.3 name
    for (auto& e : root) alias[e.name.substr(0, 3)] = e.name;
    ASSERT_TRUE(alias.count("ALO") && alias.count("ANO") && alias.count("KEE") && alias.count("LON")) << root.size();
    EXPECT_EQ(d.get("D:\\" + alias["KEE"]), "keep me please.txt");
    d.on_card([&] {
        EXPECT_EQ(d.dos().remove("D:\\" + alias["ALO"]), 0);
        EXPECT_EQ(d.dos().replace("D:\\" + alias["ANO"], "D:\\SHORT.NAM"), 0);
        EXPECT_EQ(d.dos().remove("D:\\" + alias["LON"] + "\\" + alias["ALO"]), 0);
        EXPECT_EQ(d.dos().remove_folder("D:\\" + alias["LON"]), 0);
    });
    part = d.partition_file();
    expect_clean(part);
    auto dir = shell("mdir -b -i " + part + " ::");
    EXPECT_EQ(dir.second, "::/SHORT.NAM\n::/keep me please.txt\n") << dir.second;
}

// A temporary file on a drive is an 8.3 name of its own, never a file that is there.
TEST(Drives, TemporaryFileTakesAFreeName) {
    DriveCard d;
    ASSERT_NO_FATAL_FAILURE(d.make({"/c0", "/n2", "/d0", "/f"}));
    ASSERT_EQ(d.put("D:\\REPORT.$$$", "mine"), 0);
    ASSERT_EQ(d.put("D:\\REPORT.TXT", "old"), 0);
    d.on_card([&] {
        std::string temp;
        int h = d.dos().create_temp("D:\\REPORT.TXT", false, &temp);
        ASSERT_GE(h, 0);
        EXPECT_EQ(temp, "D:\\REPORT.$$0");
        d.dos().write(h, reinterpret_cast<const uint8_t*>("new"), 3);
        d.dos().close(h);
        EXPECT_EQ(d.dos().replace(temp, "D:\\REPORT.TXT"), 0);
    });
    EXPECT_EQ(d.get("D:\\REPORT.$$$"), "mine");
    EXPECT_EQ(d.get("D:\\REPORT.TXT"), "new");
    expect_clean(d.partition_file());
}

// The same services as a program reaches them: through dos.h, and as int 21h
// functions with their names and entries in the program's memory.
TEST(Drives, ThroughTheSeamAndInt21) {
    DriveCard d;
    ASSERT_NO_FATAL_FAILURE(d.make({"/c0", "/n2", "/d0", "/f"}));
    auto r = d.c.m.run([&] {
        EXPECT_EQ(dos::mkdir("D:\\SEAM"), 0);
        EXPECT_EQ(dos::chdir("D:\\SEAM"), 0);
        int h = dos::create("D:NOTE.TXT", true);
        dos::write(h, "one\n", 4);
        dos::FileTime t{0x8B6A, 0x1EC6};
        EXPECT_EQ(dos::set_file_time(h, t), 0);
        dos::FileTime back{};
        EXPECT_EQ(dos::get_file_time(h, back), 0);
        EXPECT_EQ(back.date, t.date);
        dos::close(h);
        dos::FindEntry e;
        ASSERT_EQ(dos::find_first("D:\\SEAM\\*.TXT", 0, e), 0);
        EXPECT_EQ(e.name, "NOTE.TXT");
        EXPECT_EQ(e.size, 5u);
        EXPECT_EQ(dos::find_next(e), -1);
        EXPECT_EQ(dos::last_error(), 18);
        EXPECT_EQ(dos::set_attributes("D:\\SEAM\\NOTE.TXT", 1), 0);
        EXPECT_EQ(dos::get_attributes("D:\\SEAM\\NOTE.TXT"), 1);
        uint64_t free = 0, total = 0;
        EXPECT_TRUE(dos::disk_free('D', free, total));
        EXPECT_GT(total, free);
        EXPECT_EQ(dos::rmdir("D:\\SEAM"), -1);
        EXPECT_EQ(dos::last_error(), 16);
        EXPECT_EQ(dos::mkdir("C:\\X"), -1);  // a host folder drive makes no folders
        EXPECT_EQ(dos::last_error(), 5);

        // int 21h: names and the DTA in the program's memory.
        platform::FarPtr mem = platform::farmalloc(256);
        auto put = [&](const char* text) { platform::write_mem(mem, text, strlen(text) + 1); };
        platform::Regs q;
        q.ax = 0x1A00, q.ds = mem.seg, q.dx = uint16_t(mem.off + 128);
        platform::int86x(0x21, q);
        put("D:\\SEAM\\N*.*");
        q = {};
        q.ax = 0x4E00, q.cx = 0, q.ds = mem.seg, q.dx = mem.off;
        platform::int86x(0x21, q);
        EXPECT_FALSE(q.cf());
        char name[13] = {};
        platform::read_mem(mem + 128 + 0x1E, name, 12);
        EXPECT_STREQ(name, "NOTE.TXT");
        uint8_t attr = 0;
        platform::read_mem(mem + 128 + 0x15, &attr, 1);
        EXPECT_EQ(attr, 1);
        q.ax = 0x4F00;
        platform::int86x(0x21, q);
        EXPECT_TRUE(q.cf());
        EXPECT_EQ(q.ax, 18);
        put("D:\\NEW");
        q = {};
        q.ax = 0x3900, q.ds = mem.seg, q.dx = mem.off;
        platform::int86x(0x21, q);
        EXPECT_FALSE(q.cf());
        q.ax = 0x3900;
        platform::int86x(0x21, q);
        EXPECT_TRUE(q.cf());
        EXPECT_EQ(q.ax, 5);
        q = {};
        q.ax = 0x0E00, q.dx = 3;  // D: the current drive
        platform::int86x(0x21, q);
        EXPECT_EQ(q.al(), 4);     // A: to D:
        q.ax = 0x1900;
        platform::int86x(0x21, q);
        EXPECT_EQ(q.al(), 3);
        EXPECT_EQ(dos::get_attributes("NOTE.TXT"), 1);  // in the current folder of the current drive
        q = {};
        q.ax = 0x4700, q.dx = 4, q.ds = mem.seg, q.si = mem.off;  // drive D:
        platform::int86x(0x21, q);
        EXPECT_FALSE(q.cf());
        platform::read_mem(mem, name, 5);
        EXPECT_STREQ(name, "SEAM");
        q = {};
        q.ax = 0x3600, q.dx = 4;
        platform::int86x(0x21, q);
        EXPECT_TRUE(dos::disk_free(0 + 'D', free, total));
        EXPECT_EQ(uint64_t(q.ax) * q.cx * q.bx, free);
        q.ax = 0x3600, q.dx = 3;  // C: is a host folder
        platform::int86x(0x21, q);
        EXPECT_EQ(q.ax, 0xFFFF);
    });
    EXPECT_EQ(r.stopped, "");
    std::string part = d.partition_file();
    expect_clean(part);
    EXPECT_NE(shell("mdir -i " + part + " ::").second.find("NEW"), std::string::npos);
    EXPECT_EQ(shell("mtype -i " + part + " ::SEAM/NOTE.TXT").second, "one\r\n");
}

// Letters at a reset: the usable ROMs in address order, each one's units by
// unit number; a unit without a file system is no drive, and says why.
TEST(Drives, LettersAfterAReset) {
    // The card's list names D000 first; by address the ROM at C800 is ROM number 0, for DOS
    // and chipdisk alike, and the one at D000 ROM number 1.
    DriveCard d(Settings{{"ramdisk.roms", "D000,C800"}});
    auto r = d.c.run({"/c0", "/n1", "/d0", "/f", "/r1", "/u3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = d.c.run({"/c1", "/n1", "/d0", "/r1", "/u1"});  // not formatted
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = d.c.run({"/c2", "/n1", "/d0", "/f", "/r1", "/u0"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = d.c.run({"/c0", "/n2", "/d0", "/f", "/r0"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(d.has('D'));  // not before a reset
    auto before = d.report();
    ASSERT_EQ(before.size(), 4u);
    EXPECT_NE(before[0].why.find("next"), std::string::npos);
    d.c.m->reset();
    // Each unit's letter, by segment and unit number ('-' for none).
    auto letters = [&] {
        std::map<std::string, char> out;
        for (auto& u : d.report()) out[kit_test::hex(u.segment, 4) + "/" + std::to_string(u.unit)] = u.letter ? u.letter : '-';
        return out;
    };
    EXPECT_EQ(letters(), (std::map<std::string, char>{{"C800/0", 'D'}, {"D000/0", 'E'}, {"D000/1", '-'}, {"D000/3", 'F'}}));
    for (auto& u : d.report()) {
        if (u.unit == 1) {
            EXPECT_NE(u.why.find("no file system"), std::string::npos) << u.why;
        }
    }
    EXPECT_TRUE(d.has('D') && d.has('E') && d.has('F'));
    EXPECT_FALSE(d.has('G'));
    // The letters last across runs: saved with the card, opened again on load.
    platform::State s;
    d.c.m->save(s);
    auto again = platform::make_machine(d.c.m->profile());
    again->load(s);
    EXPECT_TRUE(again->dos().drives().count('F') && again->dos().drives().at('F').fat);
    EXPECT_TRUE(again->dos().drives().count('E'));
    // A ROM whose check entry answers 0 presents no drives: the next reset letters without it.
    d.c.rom(1).config().check = false;
    d.c.m->reset();
    EXPECT_EQ(letters(), (std::map<std::string, char>{{"C800/0", '-'}, {"D000/0", 'D'}, {"D000/1", '-'}, {"D000/3", 'E'}}));
    for (auto& u : d.report()) {
        if (u.segment == 0xC800) {
            EXPECT_NE(u.why.find("not usable"), std::string::npos) << u.why;
        }
    }
    EXPECT_FALSE(d.has('F'));
}

// A unit whose tables do not add up opens read-only with a note, and nothing
// written through the drive changes it.
TEST(Drives, DamagedUnitIsReadOnly) {
    struct Damage {
        const char* what;
        std::function<void(std::vector<uint8_t>&, uint32_t)> spoil;  // the partition's bytes, its first FAT sector
        const char* note;
    };
    std::vector<Damage> cases = {
        {"second FAT differs", [](std::vector<uint8_t>& p, uint32_t) { p[2 * 512 + 10] ^= 0x55; }, "FATs differ"},
        {"cluster off the disk",
         [](std::vector<uint8_t>& p, uint32_t) {
             for (int k : {1, 2}) p[k * 512 + 3] = 0xF0, p[k * 512 + 4] = 0xFF;  // cluster 2 -> FF0h... in both copies
         },
         "leads off the disk"},
        {"size without clusters",
         [](std::vector<uint8_t>& p, uint32_t) {
             size_t root = 3 * 512;
             p[root + 32 * 1 + 28] = 0x40;  // the second entry's size, its cluster 0
         },
         "size"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        DriveCard d(one_type(16, 4, 8));
        ASSERT_NO_FATAL_FAILURE(d.make({"/c0", "/n1", "/d0", "/fo"}));
        ASSERT_EQ(d.put("D:\\A.TXT", "a"), 0);
        ASSERT_EQ(d.put("D:\\EMPTY.TXT", ""), 0);
        std::string part = d.partition_file();
        std::string bytes = kit_test::read_file(part);
        std::vector<uint8_t> p(bytes.begin(), bytes.end());
        ASSERT_EQ(p[0x16], 1);  // one sector per FAT: FATs at 1 and 2, the root at 3
        c.spoil(p, 1);
        kit_test::write_file(part, std::string(p.begin(), p.end()));
        ASSERT_NO_FATAL_FAILURE(d.put_back(part));
        ASSERT_TRUE(d.has('D'));
        auto& v = *d.dos().drives().at('D').fat;
        EXPECT_TRUE(v.read_only());
        EXPECT_NE(v.note().find(c.note), std::string::npos) << v.note();
        auto before = d.c.image();
        EXPECT_EQ(d.put("D:\\B.TXT", "b"), 19);
        d.on_card([&] {
            EXPECT_EQ(d.dos().remove("D:\\A.TXT"), -1);
            EXPECT_EQ(d.dos().last_error(), 19);
            EXPECT_EQ(d.dos().make_folder("D:\\X"), -1);
        });
        EXPECT_EQ(d.get("D:\\A.TXT"), "a");
        EXPECT_EQ(d.c.image(), before);
        auto rep = d.report();
        EXPECT_TRUE(rep.at(0).read_only);
    }
}

}  // namespace
