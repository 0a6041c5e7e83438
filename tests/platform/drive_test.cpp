// A card's drive is a folder, and no name reaches outside it: links planted in
// the folder are resolved beneath it, by the kernel and by the walk alike, for
// every way a program reaches a file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "kit_test.h"
#include "platform/dos.h"
#include "platform/host/drive_root.h"

using namespace platform;
using kit_test::TestMachine;

namespace {

std::string err() { return "e" + std::to_string(dos::last_error()); }

std::string read_all(const std::string& name) {
    int h = dos::open(name, dos::OpenMode::Read);
    if (h < 0) return err();
    char buf[64];
    long n = dos::read(h, buf, sizeof buf);
    dos::close(h);
    return std::string(buf, size_t(std::max(n, 0L)));
}

// What each way of reaching a name gives, on a fresh drive each time:
// read (its contents or the DOS error), create, delete, rename it to GOT.TXT,
// rename IN.TXT to it (0 when done).
std::string name;
std::string outcome;
int try_all(const Args&) {
    outcome = "read " + read_all(name);
    return 0;
}
int try_create(const Args&) {
    int h = dos::create(name);
    outcome = h < 0 ? err() : "0";
    if (h >= 0) dos::write(h, "new", 3), dos::close(h);
    return 0;
}
int try_remove(const Args&) {
    outcome = dos::remove(name) == 0 ? "0" : err();
    return 0;
}
int try_rename_from(const Args&) {
    outcome = dos::replace(name, "GOT.TXT") == 0 ? "0" : err();
    return 0;
}
int try_rename_to(const Args&) {
    outcome = dos::replace("IN.TXT", name) == 0 ? "0" : err();
    return 0;
}

struct LinkCase {
    const char* name;
    const char* expect;  // read, create, delete, rename from, rename to
};

class Links : public ::testing::TestWithParam<std::tuple<LinkCase, DriveRoot::Method>> {
protected:
    void SetUp() override { DriveRoot::set_method(std::get<1>(GetParam())); }
    void TearDown() override { DriveRoot::set_method(DriveRoot::host_method()); }
};

TEST_P(Links, NoWayLeadsOutOfTheDrive) {
    const LinkCase& c = std::get<0>(GetParam());
    std::string got;
    for (ProgramMain op : {try_all, try_create, try_remove, try_rename_from, try_rename_to}) {
        TestMachine m;
        kit_test::PlantedLinks links(m.drive);
        name = c.name;
        outcome.clear();
        m.run(op);
        got += (got.empty() ? "" : ", ") + outcome;
        EXPECT_EQ(links.outside_now(), links.outside_before) << c.name << ": " << outcome;
    }
    EXPECT_EQ(got, c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Links,
    ::testing::Combine(
        ::testing::Values(
            LinkCase{"IN.TXT", "read inside, 0, 0, 0, 0"}, LinkCase{"in.txt", "read inside, 0, 0, 0, 0"},
            LinkCase{"SUB\\B.TXT", "read sub b, 0, 0, 0, 0"},
            // links that stay inside work; deleting or renaming one deals with the link itself
            LinkCase{"INLINK.TXT", "read sub b, 0, 0, 0, 0"}, LinkCase{"SUBLINK\\B.TXT", "read sub b, 0, 0, 0, 0"},
            LinkCase{"DANGLING.TXT", "read e2, 0, 0, 0, 0"},
            // a link that leads out is access denied as the name, path not found as a folder on the way
            LinkCase{"FILELINK.TXT", "read e5, e5, 0, 0, 0"}, LinkCase{"CHAIN.TXT", "read e5, e5, 0, 0, 0"},
            LinkCase{"DANGLEOUT.TXT", "read e5, e5, 0, 0, 0"},
            LinkCase{"DIRLINK\\SECRET.TXT", "read e3, e3, e3, e3, e3"},
            LinkCase{"DIRLINK\\NEW.TXT", "read e3, e3, e3, e3, e3"},
            LinkCase{"RELOUT\\SECRET.TXT", "read e3, e3, e3, e3, e3"},
            LinkCase{"SUB\\HOP.TXT", "read e5, e5, 0, 0, 0"}),
        ::testing::Values(DriveRoot::Method::Kernel, DriveRoot::Method::Walk)),
    kit_test::named([](const std::tuple<LinkCase, DriveRoot::Method>& p) {
        return std::vector<std::string>{std::get<0>(p).name,
                                        std::get<1>(p) == DriveRoot::Method::Kernel ? "kernel" : "walk"};
    }));

// A directory search lists what can be reached: the links that stay inside, never one that leads out.
TEST(DriveSearch, ListsOnlyWhatStaysInside) {
    for (auto method : {DriveRoot::Method::Kernel, DriveRoot::Method::Walk}) {
        DriveRoot::set_method(method);
        std::string drive = kit_test::temp_dir("drive");
        kit_test::PlantedLinks links(drive);
        DriveRoot root(drive);
        std::vector<DriveEntry> entries;
        int error = 0;
        ASSERT_TRUE(root.search({}, entries, &error));
        std::vector<std::string> names;
        for (auto& e : entries) names.push_back(e.folder ? e.name + "\\" : e.name + "=" + std::to_string(e.size));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"IN.TXT=6", "INLINK.TXT=5", "SUBLINK\\", "SUB\\"})) << int(method);
        for (const char* folder : {"DIRLINK", "RELOUT"}) {
            EXPECT_FALSE(root.search({folder}, entries, &error)) << folder;
            EXPECT_EQ(error, dos_error::PATH_NOT_FOUND);
        }
        ASSERT_TRUE(root.search({"sublink"}, entries, &error));
        ASSERT_EQ(entries.size(), 1u);  // HOP.TXT leads out: left out
        EXPECT_EQ(entries[0].name, "B.TXT");
    }
    DriveRoot::set_method(DriveRoot::host_method());
}

// A program's temporary file is made new: a link planted under its name (one
// that stays inside the drive, so it would be followed) is replaced, and the
// file it points at keeps its contents.
int make_temp(const Args&) {
    std::string temp;
    int h = dos::create_temp("NEW.TXT", temp);
    outcome = h < 0 ? err() : temp;
    if (h >= 0) dos::write(h, "fresh", 5), dos::close(h);
    return 0;
}

TEST(DriveTemp, APlantedLinkIsReplacedNotWrittenThrough) {
    for (auto method : {DriveRoot::Method::Kernel, DriveRoot::Method::Walk}) {
        DriveRoot::set_method(method);
        TestMachine m;
        kit_test::PlantedLinks links(m.drive);
        std::string planted = m.drive + "/NEW.TXT.new." + std::to_string(getpid());
        ASSERT_EQ(symlink("IN.TXT", planted.c_str()), 0);
        outcome.clear();
        m.run(make_temp);
        EXPECT_EQ(outcome, "NEW.TXT.new." + std::to_string(getpid())) << int(method);
        EXPECT_EQ(kit_test::read_file(m.drive + "/IN.TXT"), "inside") << int(method);
        struct stat st;
        ASSERT_EQ(lstat(planted.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(kit_test::read_file(planted), "fresh");
        EXPECT_EQ(links.outside_now(), links.outside_before);
    }
    DriveRoot::set_method(DriveRoot::host_method());
}

}  // namespace
