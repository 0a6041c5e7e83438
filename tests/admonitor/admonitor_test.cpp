#include <gtest/gtest.h>

#include "kit_test.h"

int admonitor_main(const platform::Args&);

using kit_test::TestMachine;

namespace {

std::string same_on_all(const std::string& v, int n = 12) {
    std::string s;
    for (int i = 0; i < n; i++) s += (i ? "," : "") + v;
    return s;
}

struct MonitorCase {
    const char* name;
    std::string adc;
    std::vector<std::string> rows;  // the first six rows of the screen
};

class Admonitor : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(Admonitor, ShowsTheChannels) {
    const auto& c = GetParam();
    TestMachine m("3T51", {{"adc", c.adc}});
    auto r = m.run(admonitor_main, {}, "{wait:50}x");
    EXPECT_EQ(r.exit_code, 0) << r.stopped;
    for (int row = 0; row < 6; row++) EXPECT_EQ(m->video().line(row), c.rows[row]) << "row " << row + 1;
    EXPECT_EQ(m->video().line(6), "");
    EXPECT_FALSE(m->keyboard().available());  // the key was read
}

INSTANTIATE_TEST_SUITE_P(
    Readings, Admonitor,
    ::testing::Values(
        MonitorCase{"full_scale",
                    same_on_all("65535"),
                    {"Ch 0=3.750  Ch 1=3.750", "Ch 2=3.750  Ch 3=3.750", "Ch 4=3.750  Ch 5=3.750",
                     "Ch 6=3.750  Ch 7=3.750", "V =  11.25  T =  -1404.55", "G =  3.750  CK = 3.750"}},
        MonitorCase{"zero",
                    same_on_all("0"),
                    {"Ch 0=0.000  Ch 1=0.000", "Ch 2=0.000  Ch 3=0.000", "Ch 4=0.000  Ch 5=0.000",
                     "Ch 6=0.000  Ch 7=0.000", "V =  0.00   T =  300.00", "G =  0.000  CK = 0.000"}},
        // 11000: about 0.629 V, 13.89 degrees
        MonitorCase{"eleven_thousand",
                    same_on_all("11000"),
                    {"Ch 0=0.629  Ch 1=0.629", "Ch 2=0.629  Ch 3=0.629", "Ch 4=0.629  Ch 5=0.629",
                     "Ch 6=0.629  Ch 7=0.629", "V =  1.89   T =  13.89", "G =  0.629  CK = 0.629"}},
        // each channel its own value, in its own place; channels past 11 are not read
        MonitorCase{"each_its_own",
                    "0,6554,13107,19661,26214,32768,39321,45875,52428,58982,65535,17476,1,2,3,4",
                    {"Ch 0=0.000  Ch 1=0.375", "Ch 2=0.750  Ch 3=1.125", "Ch 4=1.500  Ch 5=1.875",
                     "Ch 6=2.250  Ch 7=2.625", "V =  9.00   T =  -1234.10", "G =  3.750  CK = 1.000"}}),
    kit_test::named([](const auto& c) { return std::string(c.name); }));

// A pass is 121 converter readings, and the key is tested only between passes:
// a key pressed during the first pass ends the program after it.
TEST(AdmonitorPasses, ReadsOneHundredTwentyOneTimesAPass) {
    TestMachine m("3T51", {{"adc", same_on_all("100", 16)}});
    auto r = m.run(admonitor_main, {}, "{wait:1}x");  // pressed during the first pass
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    int reads = 0;
    for (auto& l : m->trace().lines())
        if (l.rfind("fw 87:0E", 0) == 0) reads++;
    EXPECT_EQ(reads, 121);
    EXPECT_EQ(m->video().line(0), "Ch 0=0.006  Ch 1=0.006");
}

}  // namespace

namespace {

// The temperature falls from -1404.55 to 13.89: the shorter value blanks the
// old one's tail instead of leaving "13.89.55" on the screen.
TEST(AdmonitorFields, AShorterValueClearsTheRestOfTheOldOne) {
    TestMachine m("3T51", {{"adc.9", "step 65535 20ms 11000"}});
    auto r = m.run(admonitor_main, {}, "{wait:60}x");
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(m->video().line(4).substr(12), "T =  13.89");
}
}  // namespace

namespace {

// Into a pipe the screen's rows come out as lines, pass after pass.
TEST(AdmonitorExe, APipeGetsTheRowsAsLines) {
    std::string card = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", card, "--model", "3T51", "--set", "adc=0,0,0,0,0,0,0,0,0,65535,0,0"}).code, 0);
    auto r = kit_test::run_exe("admonitor", {}, {{"VORN_CARD", card}, {"VORN_KEYS", "{wait:10}x"}});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string first_pass = "Ch 0=0.000  Ch 1=0.000\nCh 2=0.000  Ch 3=0.000\nCh 4=0.000  Ch 5=0.000\n"
                                   "Ch 6=0.000  Ch 7=0.000\nV =  0.00   T =  -1404.55\n";
    EXPECT_EQ(r.out.substr(0, first_pass.size()), first_pass);
}

// Readings that change at every conversion: channel 9 reads 1 to 10 over and
// over, so each pass's mean of ten is 55 div 10 = 5, shown as the temperature
// (0.66 - 5 x 3.75 / 65535) / 0.0022 = 299.87 (a mean of 5.5 would show
// 299.86, of 6 299.84). Channel 1 reads 1 to 10 once, then 10 for ever.
TEST(AdmonitorReads, TheMeanOfTenReadingsOneToTen) {
    TestMachine m("3T51", {{"adc", same_on_all("0")},
                           {"adc.9", "reads 1,2,3,4,5,6,7,8,9,10 cycle"},
                           {"adc.1", "reads 1,2,3,4,5,6,7,8,9,10"}});
    auto r = m.run(admonitor_main, {}, "{wait:50}x");
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(m->video().line(4), "V =  0.00   T =  299.87");
    // The ten readings of channel 1 in the first pass, as the firmware gave them.
    std::vector<int> ch1;
    for (auto& l : m->trace().lines())
        if (l.rfind("fw 87:0E", 0) == 0 && l.substr(l.find("] -> [") + 6, 11) == "0E 00 00 01")
            ch1.push_back(std::stoi(l.substr(l.find("] -> [") + 18, 2), nullptr, 16));
    ASSERT_GE(ch1.size(), 20u);
    EXPECT_EQ(std::vector<int>(ch1.begin(), ch1.begin() + 10), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(ch1[10], 10);
}

// From the environment, for one run: VORN_ADC_N and VORN_TEMP; the card keeps its profile.
TEST(AdmonitorReads, ScriptsFromTheEnvironmentLastForTheRun) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir, "--model", "3T51", "--set", "adc=" + same_on_all("0")}).code, 0);
    auto r = kit_test::run_exe("admonitor", {}, {{"VORN_CARD", dir}, {"VORN_KEYS", "{wait:1}x"}, {"VORN_QUIET", "1"},
                                                 {"VORN_ADC_9", "reads 1,2,3,4,5,6,7,8,9,10 cycle"}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("T =  299.87"), std::string::npos) << r.out;
    auto again = kit_test::run_exe("admonitor", {}, {{"VORN_CARD", dir}, {"VORN_KEYS", "{wait:1}x"}, {"VORN_QUIET", "1"}});
    EXPECT_NE(again.out.find("T =  300.00"), std::string::npos) << again.out;
    auto bad = kit_test::run_exe("admonitor", {}, {{"VORN_CARD", dir}, {"VORN_ADC_9", "reads 1,,2"}});
    EXPECT_EQ(bad.code, 122);
    EXPECT_NE(bad.err.find("adc.9: reads takes values"), std::string::npos) << bad.err;
}

}  // namespace
