// What a fetch leaves behind, for pullfile and pullcard alike: the file
// arrives beside the local one and takes its place only when whole, so a
// fetch that fails keeps an existing file byte for byte; a new name is left
// as the transfer left it. Local names never write through a link out.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "kit_test.h"
#include "platform/lines/echo_file_server.h"
#include "platform/card/v40_scu.h"
#include "platform/machine/uart8250.h"

// Runs the two fetch programs against a file server model on the serial line and inspects the
// drive folder afterwards. A rig builds the machine that suits the program, connects the server to
// the port it uses and serves files from a temporary folder. The tests plant local files, links or
// line faults first, fetch, and then compare contents and the full list of names, so both damage
// to an old file and leftovers show up.
int pullfile_main(const platform::Args&);
int pullcard_main(const platform::Args&);

using kit_test::TestMachine;

namespace {

enum class Program { Pullfile, Pullcard };

struct Rig {
    Program program;
    TestMachine m;
    std::string served = kit_test::temp_dir("served");
    std::shared_ptr<platform::EchoFileServer> server;
    explicit Rig(Program p) : program(p), m(p == Program::Pullfile ? "PC" : "QB20") {
        m->trace().enable(false);
        server = std::make_shared<platform::EchoFileServer>(served, 9600, p == Program::Pullcard);
        // The server has to sit on the port the program will open: the first COM port of the PC
        // for pullfile, the V40Scu device of the card machine for pullcard.
        if (p == Program::Pullfile) platform::com_uart(*m, 1)->connect(server);
        else m->device<platform::V40Scu>()->connect(server);
        // The budget is a point on the machine's clock, not a duration, hence the addition of 120
        // simulated seconds to the present time. All fetches made with one rig share it.
        m->clock().set_budget_ns(m->clock().now_ns() + 120'000'000'000ULL);
    }
    platform::RunResult fetch(const std::string& remote, const std::string& local) {
        platform::Args args = {remote, local};
        // Only pullfile is told its port; 3F8 is the usual base address of the first COM port, the
        // one connected in the constructor.
        if (program == Program::Pullfile) args.push_back("3F8");
        auto r = m.run(program == Program::Pullfile ? pullfile_main : pullcard_main, args);
        // Simulated time moves on and the server gets a further turn after the program has ended,
        // so one fetch is not left half finished on the line when the same rig starts another.
        m->let_time_pass(100'000'000, 100'000'000);
        server->receive(m->clock().now_ns() + 1'000'000'000);
        return r;
    }
    // Names starting with a dot are skipped, and the rest are sorted because readdir promises no
    // order. A folder that cannot be opened gives an empty list.
    std::vector<std::string> drive_names() const {
        std::vector<std::string> v;
        if (DIR* d = opendir(m.drive.c_str())) {
            while (auto* e = readdir(d))
                if (e->d_name[0] != '.') v.push_back(e->d_name);
            closedir(d);
        }
        std::sort(v.begin(), v.end());
        return v;
    }
};

std::string data_of(size_t n) {
    std::string s(n, 0);
    // The first term repeats after 256 bytes; the second shifts the pattern by one every 251
    // bytes, so 1024-byte blocks differ. Byte 0 is 0, while byte 1024 is 7168 + 4, which is 4
    // modulo 256. A repeated or misplaced block therefore changes the result.
    for (size_t i = 0; i < n; i++) s[i] = char(i * 7 + i / 251);
    return s;
}

enum class Way { NoServer, NotAvailable, NoisyAfterFirstBlock };
// Indexed by the numeric value of Way, so both lists must keep the same order.
const char* const WAY_NAMES[] = {"NoServer", "NotAvailable", "NoisyAfterFirstBlock"};
struct FailCase {
    Program program;
    Way way;
    std::string new_name_left;  // what a new local name holds afterwards
};

class FailedFetch : public ::testing::TestWithParam<FailCase> {};

TEST_P(FailedFetch, KeepsAnExistingFileAndLeavesANewOneAsTheTransferDid) {
    const auto& c = GetParam();
    // Each failure is tried on a fresh rig with and without an old local file, since the two
    // outcomes differ.
    for (bool existing : {true, false}) {
        Rig rig(c.program);
        kit_test::write_file(rig.served + "/DATA.BIN", data_of(3000));
        std::string old = "old contents\r\nof the local file\r\n";
        if (existing) kit_test::write_file(rig.m.drive_path("LOCAL.BIN"), old);
        if (c.way == Way::NoServer) rig.server->faults.silent = true;
        if (c.way == Way::NoisyAfterFirstBlock)
            for (int n = 2; n < 40; n++) rig.server->faults.drop.insert(n);  // nothing after block 1
        auto r = rig.fetch(c.way == Way::NotAvailable ? "NOPE.BIN" : "DATA.BIN", "LOCAL.BIN");
        EXPECT_EQ(r.exit_code, 2) << r.out << r.stopped;
        EXPECT_EQ(kit_test::read_file(rig.m.drive_path("LOCAL.BIN")), existing ? old : c.new_name_left);
        // LOCAL.BIN must be listed even when the name was new, so an empty wanted content means an
        // empty file, not a missing one. A temporary file left over would add a second name.
        EXPECT_EQ(rig.drive_names(), std::vector<std::string>{"LOCAL.BIN"}) << "nothing else is left behind";
    }
}

// The noisy rows expect data_of(1024), the first block of the 3000 bytes served. This works
// because each byte depends only on its own index, so a shorter run is a prefix of a longer one.
INSTANTIATE_TEST_SUITE_P(
    Ways, FailedFetch,
    ::testing::Values(FailCase{Program::Pullfile, Way::NoServer, ""}, FailCase{Program::Pullfile, Way::NotAvailable, ""},
                      FailCase{Program::Pullfile, Way::NoisyAfterFirstBlock, data_of(1024)},
                      FailCase{Program::Pullcard, Way::NoServer, ""}, FailCase{Program::Pullcard, Way::NotAvailable, ""},
                      FailCase{Program::Pullcard, Way::NoisyAfterFirstBlock, data_of(1024)}),
    kit_test::named([](const FailCase& c) {
        return std::vector<std::string>{c.program == Program::Pullfile ? "pullfile" : "pullcard", WAY_NAMES[int(c.way)]};
    }));

class Fetch : public ::testing::TestWithParam<Program> {};

// A successful fetch replaces the old file; temporary files that ended runs
// left beside it go, a live process's stays.
TEST_P(Fetch, ReplacesTheOldFileAndClearsWhatEndedRunsLeft) {
    Rig rig(GetParam());
    kit_test::write_file(rig.served + "/DATA.BIN", data_of(3000));
    kit_test::write_file(rig.m.drive_path("LOCAL.BIN"), "old");
    // Forking a child that ends at once yields a process number known to have ended. The wait is
    // needed because an unreaped child still counts as an existing process, and _exit keeps the
    // child from running the test program's own exit handlers.
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    // Process 1 exists for as long as the system runs, so its number stands for a writer that is
    // still alive.
    std::string stale = "LOCAL.BIN.new." + std::to_string(dead), live = "LOCAL.BIN.new.1";
    kit_test::write_file(rig.m.drive_path(stale), "partial");
    kit_test::write_file(rig.m.drive_path(live), "being written");
    // The lower-case name must find the existing LOCAL.BIN; a second file in lower case would show
    // in the list below.
    auto r = rig.fetch("DATA.BIN", "local.bin");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(kit_test::read_file(rig.m.drive_path("LOCAL.BIN")), data_of(3000));
    EXPECT_EQ(rig.drive_names(), (std::vector<std::string>{"LOCAL.BIN", live}));
}

// Local names are resolved beneath the drive: a link out is replaced, never written through.
TEST_P(Fetch, LocalNamesNeverWriteOutsideTheDrive) {
    for (const char* local : {"FILELINK.TXT", "CHAIN.TXT", "DANGLEOUT.TXT", "DIRLINK\\SECRET.TXT", "RELOUT\\NEW.TXT"}) {
        // A new rig and new links for each name, because a fetch may replace the link it was
        // given.
        Rig rig(GetParam());
        kit_test::PlantedLinks links(rig.m.drive);
        kit_test::write_file(rig.served + "/A.TXT", "fetched");
        rig.fetch("A.TXT", local);
        EXPECT_EQ(links.outside_now(), links.outside_before) << local;
    }
}

// The file server model finds the names asked of it beneath its folder, links included.
TEST_P(Fetch, RemoteNamesAreServedOnlyFromInsideTheFolder) {
    Rig rig(GetParam());
    kit_test::PlantedLinks links(rig.served);
    for (const char* remote : {"FILELINK.TXT", "DIRLINK\\SECRET.TXT", "RELOUT\\SECRET.TXT", "CHAIN.TXT", "SUB\\HOP.TXT",
                               "DANGLEOUT.TXT", "DANGLING.TXT"}) {
        auto r = rig.fetch(remote, "GOT.TXT");
        EXPECT_EQ(r.exit_code, 2) << remote;
        EXPECT_EQ(kit_test::read_file(rig.m.drive_path("GOT.TXT")), "") << remote;
    }
    // The counterpart to the refusals: a link whose target stays inside the folder is served, in
    // lower case too, so links as such are not what is refused.
    auto r = rig.fetch("sublink\\b.txt", "GOT.TXT");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(kit_test::read_file(rig.m.drive_path("GOT.TXT")), "sub b");
    EXPECT_EQ(links.outside_now(), links.outside_before);
}

INSTANTIATE_TEST_SUITE_P(Programs, Fetch, ::testing::Values(Program::Pullfile, Program::Pullcard),
                         kit_test::named([](Program p) { return p == Program::Pullfile ? "pullfile" : "pullcard"; }));

}  // namespace
