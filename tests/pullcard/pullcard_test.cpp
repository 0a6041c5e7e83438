// pullcard on a V40 card against the echoed-link file server: its command
// line, the firmware settings it takes and gives back, the cursor and tones.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/lines/echo_file_server.h"
#include "platform/card/v40_scu.h"
#include "platform/machine/pit8254.h"
#include "serial/xfer.h"

// Runs pullcard_main on a simulated card and checks what it leaves behind: the fetched file, the
// screen text, the exit code, the firmware state and calls, and the tones. The in-process tests
// build a Rig, set up served files, firmware state or server faults, and only then call run, which
// also settles the serial line before results are read. A test that looks at firmware calls has to
// turn the trace on first, because Rig turns it off. The last test starts the real programs
// instead and joins them through environment variables.
int pullcard_main(const platform::Args&);

using kit_test::TestMachine;

namespace {

const std::string USAGE =
    "\nUSAGE: \nPULLCARD RF LF [BR] [Q]\nRF is remote file\nLF is local file\nBR is opt baud rate\nQ opt aborts server\n";

struct Rig {
    TestMachine m;
    std::string served = kit_test::temp_dir("served");
    // Members are initialised in the order they are declared, so served has to stay above server,
    // which is built on that folder.
    std::shared_ptr<platform::EchoFileServer> server = std::make_shared<platform::EchoFileServer>(served);
    explicit Rig(const std::string& model = "QB20") : m(model) {
        m->trace().enable(false);
        m->device<platform::V40Scu>()->connect(server);
        // The limit is 120 s of simulated time counted from the clock's present reading, so a
        // program that waits forever is stopped and the test still ends.
        m->clock().set_budget_ns(m->clock().now_ns() + 120'000'000'000ULL);
    }
    platform::RunResult run(const platform::Args& args) {
        auto r = m.run(pullcard_main, args);
        // Bytes still on their way out get 100 ms to reach the server, which is then told of a
        // time one second later so that it sees the line fall quiet. Without this the closing
        // packet could be absent when Rates reads received_kinds.back().
        m->let_time_pass(100'000'000, 100'000'000);
        server->receive(m->clock().now_ns() + 1'000'000'000);
        return r;
    }
    std::vector<std::pair<uint16_t, uint16_t>> tones() {
        // (divisor, delay length) of each tone: the length from its time at one bus cycle a read
        std::vector<std::pair<uint16_t, uint16_t>> v;
        // Milliseconds become nanoseconds, then port reads, then units of 1920 reads, and one unit
        // is taken off. A tone of 51 * 1920 = 97920 reads gives 50, the first length in SUCCESS. A
        // tone under half a unit would round to 0 and wrap to 65535.
        for (auto& t : m->device<platform::Pit8254>()->tones())
            v.push_back({t.divisor, uint16_t(std::lround(t.ms() * 1e6 / double(platform::cost::PORT) / 1920.0) - 1)});
        return v;
    }
    std::vector<std::string> fw_calls() {
        std::vector<std::string> v;
        // In a line such as "fw 81:09 at ..." the group and function stand at characters 3 to 7,
        // so the result holds "81:09". The order of the calls is kept, and the tests rely on it.
        for (auto& l : m->trace().lines())
            if (l.rfind("fw ", 0) == 0) v.push_back(l.substr(3, 5));
        return v;
    }
};

// A larger divisor gives a lower pitch. The whole list is compared, so the number of tones and
// their order count as well as their values.
const std::vector<std::pair<uint16_t, uint16_t>> SUCCESS = {{1000, 50}, {1200, 25}, {800, 50},
                                                             {1200, 25}, {1000, 50}, {800, 25}};
const std::vector<std::pair<uint16_t, uint16_t>> ERROR = {{800, 50}, {1200, 25}};

class Usage : public ::testing::TestWithParam<std::vector<std::string>> {};
// Route 1 is the route on which even a successful run plays tones and changes settings. Finding no
// tone and no firmware call there shows that bad arguments end the program before it touches the
// card.
TEST_P(Usage, PrintsTheUsageAndChangesNothing) {
    Rig rig;
    rig.m->device<platform::CardFirmware>()->route = 1;
    rig.m->trace().enable(true);
    auto r = rig.run(GetParam());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, USAGE);
    EXPECT_TRUE(rig.fw_calls().empty());
    EXPECT_TRUE(rig.tones().empty());
}
// A command line needs two names, and a rate just outside the limits, 1199 or 116001, is refused
// outright. That differs from 1300 in Rates, which is accepted and runs at 9600.
INSTANTIATE_TEST_SUITE_P(Lines, Usage,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"A"},
                                           std::vector<std::string>{"A", "B", "1199"},
                                           std::vector<std::string>{"A", "B", "116001"}),
                         kit_test::named([](const std::vector<std::string>& args) { return args; }));

TEST(Pullcard, SerialConsoleRouteIsTakenAndGivenBack) {
    Rig rig;
    auto* fw = rig.m->device<platform::CardFirmware>();
    fw->route = 1;
    // The two entries differ, so a restore that swapped them would fail the checks below.
    fw->console_sel[0] = 1, fw->console_sel[1] = 7;
    fw->scu_baud = 12;
    kit_test::write_file(rig.served + "/A.TXT", "card data");
    rig.m->trace().enable(true);
    auto r = rig.run({"A.TXT", "B.TXT", "19200"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(kit_test::read_file(rig.m.drive_path("B.TXT")), "card data");
    // The start mark, a spinner mark for the file information, one for the single block that nine
    // bytes need, then the closing text.
    EXPECT_EQ(r.out, "\rS\r/ \r- \rReceive OK\n");
    EXPECT_EQ(fw->route, 1);
    EXPECT_EQ(fw->console_sel[0], 1);
    EXPECT_EQ(fw->console_sel[1], 7);
    EXPECT_EQ(fw->scu_baud, 12);
    // saved, cursor hidden, route held and keyboard off; then cursor shown and the settings back in order
    EXPECT_EQ(rig.fw_calls(), (std::vector<std::string>{"87:06", "87:01", "87:03", "81:05", "87:04", "87:02", "81:05",
                                                         "87:05", "87:02", "87:04"}));
    EXPECT_EQ(rig.tones(), SUCCESS);
    for (auto& t : rig.m->device<platform::Pit8254>()->tones()) EXPECT_EQ(t.gate_port, 0x50);
}

TEST(Pullcard, OtherRoutesAreLeftAloneAndNoTunePlays) {
    Rig rig;
    rig.m->device<platform::CardFirmware>()->route = 2;
    kit_test::write_file(rig.served + "/A.TXT", "x");
    rig.m->trace().enable(true);
    auto r = rig.run({"A.TXT", "B.TXT"});
    ASSERT_EQ(r.exit_code, 0);
    // Route 1 takes ten calls. Here only the three that save settings and the two for the cursor
    // remain, since nothing was changed that would need putting back.
    EXPECT_EQ(rig.fw_calls(), (std::vector<std::string>{"87:06", "87:01", "87:03", "81:05", "81:05"}));
    EXPECT_TRUE(rig.tones().empty());
    EXPECT_TRUE(rig.m->device<platform::CardFirmware>()->console().cursor_shown);
}

TEST(Pullcard, ErrorExitRestoresPlaysTheErrorTonesAndShowsTheCursor) {
    Rig rig;
    rig.m->device<platform::CardFirmware>()->route = 1;
    rig.m->device<platform::CardFirmware>()->scu_baud = 3;
    rig.m->trace().enable(true);
    auto r = rig.run({"NOPE", "B"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "\rS\n");  // no message text
    EXPECT_EQ(rig.m->device<platform::CardFirmware>()->route, 1);
    EXPECT_EQ(rig.m->device<platform::CardFirmware>()->scu_baud, 3);
    EXPECT_EQ(rig.tones(), ERROR);
    auto calls = rig.fw_calls();
    // A failed run puts the settings back first and shows the cursor last, the reverse of a
    // successful run, where 81:05 comes before 87:05. Stepping back four from end() needs at least
    // four calls in the list.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
              (std::vector<std::string>{"87:05", "87:02", "87:04", "81:05"}));
    EXPECT_EQ(kit_test::read_file(rig.m.drive_path("B")), "");
}

// The route stays as the 7R15 model starts with it. This model also gates its tones through port
// 61h, where the QB20 uses 50h.
TEST(Pullcard, ErrorTonesOnRoutesOtherThanOneToo) {
    Rig rig("7R15");
    rig.server->faults.silent = true;
    auto r = rig.run({"A", "B"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(rig.tones(), ERROR);
    for (auto& t : rig.m->device<platform::Pit8254>()->tones()) EXPECT_EQ(t.gate_port, 0x61);
    // The timeout count runs up to 20 before the program gives up, while pullfile stops after T5.
    EXPECT_NE(r.out.find("\rT20\n"), std::string::npos);
}

struct RateCase {
    std::vector<std::string> extra;
    uint32_t baud;
    bool quit;
};
class Rates : public ::testing::TestWithParam<RateCase> {};
TEST_P(Rates, RateAndQuit) {
    Rig rig;
    kit_test::write_file(rig.served + "/F", std::string(1500, 'f'));
    std::vector<std::string> args = {"F", "G"};
    args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
    auto r = rig.run(args);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(rig.m->device<platform::V40Scu>()->baud(), GetParam().baud);
    EXPECT_EQ(kit_test::read_file(rig.m.drive_path("G")), std::string(1500, 'f'));
    // The last packet tells the server whether to stop: PK_END_QUIT when Q was given, otherwise
    // PK_END.
    EXPECT_EQ(rig.server->received_kinds.back(), GetParam().quit ? PK_END_QUIT : PK_END);
}
// Q may stand in the place of the rate, which then stays 9600, and its case does not matter.
INSTANTIATE_TEST_SUITE_P(Lines, Rates,
                         ::testing::Values(RateCase{{}, 9600, false}, RateCase{{"1300"}, 9600, false},
                                           RateCase{{"Q"}, 9600, true}, RateCase{{"19200", "q"}, 19200, true},
                                           RateCase{{"57600"}, 57600, false}),
                         kit_test::named([](const RateCase& c) { return c.extra; }));

TEST(Pullcard, ConShowsTheFile) {
    Rig rig;
    kit_test::write_file(rig.served + "/T", "shown");
    auto r = rig.run({"T", "CON:"});
    EXPECT_EQ(r.exit_code, 0);
    // With the console as the local file, the progress marks and "Receive OK" are left out, and
    // only the closing CR follows the text.
    EXPECT_EQ(r.out, "shown\r");
}

// DOS's device names are devices on the card, not files: a fetch into NUL is
// taken and dropped; into a device the card does not wire it is refused as
// a file that cannot be written. No file of any of those names is made.
TEST(Pullcard, DeviceNamesAreNoFiles) {
    // A directory in front, an extension, a trailing colon or lower case does not stop a name from
    // being a device.
    for (auto [local, code] : {std::pair<const char*, int>{"NUL", 0}, {"sub\\nul.txt", 0}, {"AUX", 2}, {"COM1", 2},
                               {"LPT1.TXT", 2}, {"prn:", 2}}) {
        // A fresh drive for each name, so a file made by one case cannot be blamed on the next.
        Rig rig;
        kit_test::write_file(rig.served + "/T", "dropped");
        auto r = rig.run({"T", local});
        EXPECT_EQ(r.exit_code, code) << local << r.out << r.err;
        struct stat st;
        // A nonzero stat means there is no such file. Both cases of PRN are listed because the
        // host's file names can be case-sensitive.
        for (const char* name : {"NUL", "nul.txt", "AUX", "COM1", "LPT1.TXT", "prn", "PRN"})
            EXPECT_NE(stat(rig.m.drive_path(name).c_str(), &st), 0) << local << " made " << name;
    }
}

TEST(Pullcard, DamageOnTheEchoedLinkIsRecovered) {
    Rig rig;
    std::string data(3000, 'd');
    kit_test::write_file(rig.served + "/D", data);
    // The faults hit sends 1, 2 and 3 in a row, repeats included. Send 0 is the file information,
    // so the first block has to be asked for again until its fourth try arrives whole.
    rig.server->faults.corrupt = {{1, 9}, {2, 500}};
    rig.server->faults.drop = {3};
    auto r = rig.run({"D", "E"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(kit_test::read_file(rig.m.drive_path("E")), data);
}

}  // namespace

namespace {

// As a user runs it: a QB20 card folder, the file server on its serial unit's line.
TEST(PullcardExe, FetchesFromTheEchoedServerOfAFolder) {
    std::string card = kit_test::temp_dir("card") + "/q";
    auto made = kit_test::run_exe("vcard", {"make", card, "--model", "QB20"});
    ASSERT_EQ(made.code, 0) << made.err;
    std::string served = kit_test::temp_dir("served"), drive = kit_test::temp_dir("drive");
    std::string data(5000, 0);
    // 11 is odd, so the low byte of i * 11 runs through all 256 values before repeating (i = 24
    // gives 264, stored as 8). Control characters in the data must therefore pass unchanged.
    for (size_t i = 0; i < data.size(); i++) data[i] = char(i * 11);
    kit_test::write_file(served + "/DATA.BIN", data);
    auto env = std::vector<std::pair<std::string, std::string>>{
        {"VORN_CARD", card}, {"VORN_DRIVE_C", drive}, {"VORN_SCU", "echo-server:" + served}};
    auto r = kit_test::run_exe("pullcard", {"DATA.BIN", "COPY.BIN", "38400"}, env);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Receive OK"), std::string::npos);
    EXPECT_EQ(kit_test::read_file(drive + "/COPY.BIN"), data);
    // The second run opens the same card folder, so the first must have left it usable.
    auto missing = kit_test::run_exe("pullcard", {"NONE", "X"}, env);
    EXPECT_EQ(missing.code, 2);
}

}  // namespace
