// bgitour on a QB20 card: its start-up paths, the status report, the pauses
// and the LCD at every pause.
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "bgi_support.h"
#include "firmware/fw.h"
#include "platform/host/lcd_png.h"
#include "platform/machine/keyboard.h"

int bgitour_main(const platform::Args&);

using namespace bgi_test;

namespace {

const char* const STATUS_REPORT[] = {
    "Status report after InitGraph",
    "Graphics device    : VORNLCD",
    "Graphics mode      : 320 x 240 LCD",
    "Screen resolution  : (0, 0, 319, 239)",
    "Current view port  : (0, 0, 319, 239)",
    "Clipping           : ON",
    "Current position   : (0, 0)",
    "Palette entries    : 2",
    "GetMaxColor        : 1",
    "Current color      : 1",
    "Line style         : SolidLn",
    "Line thickness     : NormWidth",
    "Current fill style : SolidFill",
    "Current fill color : 1",
    "Current font       : DefaultFont",
    "Text direction     : HorizDir",
    "Character size     : 1",
    "Horizontal justify : LeftText",
    "Vertical justify   : TopText",
    "Esc aborts or press a key...",
};

std::string read_host(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(Bgitour, StatusReportThenEscEndsWithZero) {
    auto m = card();
    auto r = m.run(bgitour_main, {}, "{esc}");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Driver loaded OK\nGraph Driver Installed!\n");
    std::vector<std::string> want(std::begin(STATUS_REPORT), std::end(STATUS_REPORT));
    EXPECT_EQ(TextLog(), want);
    // The same lines in the text log file beside the driver, in DOS text form.
    std::string file;
    for (const auto& l : want) file += l + "\r\n";
    EXPECT_EQ(read_host(m.drive_path("BGITEXT.LOG")), file);
    EXPECT_FALSE(GraphActive());  // the exit routine closed graphics
}

TEST(Bgitour, EscAtALaterPauseEndsWithZero) {
    auto m = card();
    auto r = m.run(bgitour_main, {}, "a{f1}{esc}");  // an extended key counts as one key
    EXPECT_EQ(r.exit_code, 0);
    const auto& log = TextLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Esc aborts or press a key...");
    EXPECT_EQ(std::count(log.begin(), log.end(), "Esc aborts or press a key..."), 3);
    EXPECT_NE(std::find(log.begin(), log.end(), "FillEllipse demonstration"), log.end());
}

TEST(Bgitour, RegistrationFailureEndsWithOneAndTheMessage) {
    kit_test::TestMachine m("QB20", {{"group.graphics", "off"}});
    std::ofstream(m.drive_path("VORNLCD.BGI"), std::ios::binary) << DriverFileImage();
    auto r = m.run(bgitour_main, {}, "{esc}");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Error Registering driver " + GraphErrorMsg(grNoFirmware) + "\n");
}

TEST(Bgitour, AnotherInitGraphErrorEndsWithOne) {
    kit_test::TestMachine m("QB20");
    std::ofstream(m.drive_path("VORNLCD.BGI"), std::ios::binary) << "not the driver";
    auto r = m.run(bgitour_main, {}, "{esc}");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Driver loaded OK\nGraphics error: " + GraphErrorMsg(grInvalidDriver) + "\n");
}

TEST(Bgitour, DriverNotFoundAsksForThePathUntilOneWorks) {
    auto m = card("KIT/BGI");
    auto r = m.run(bgitour_main, {}, "C:\\NOWHERE{enter}C:\\KIT\\BGI{enter}{esc}");
    EXPECT_EQ(r.exit_code, 0);
    std::string asked = "Graphics error: " + GraphErrorMsg(grFileNotFound) +
                        "\nEnter full path to BGI driver or type <Ctrl-Break> to quit:\n";
    EXPECT_EQ(r.out, "Driver loaded OK\n" + asked + asked + "Graph Driver Installed!\n");
    EXPECT_EQ(TextLog().front(), "Status report after InitGraph");
    EXPECT_FALSE(read_host(m.drive_path("KIT/BGI/BGITEXT.LOG")).empty());  // the log goes beside the driver
}

TEST(Bgitour, CtrlBreakEndsTheRunAndTheExitRoutineClosesGraphics) {
    auto m = card();
    m.run([] { fw_system_set(fw::system::SET_ROUTE, fw::system::ROUTE_LCD); });
    auto r = m.run(bgitour_main, {}, "{wait:1000}{break}");
    EXPECT_EQ(r.exit_code, 130);  // DOS's own Ctrl-Break ending
    EXPECT_FALSE(GraphActive());
    uint8_t route = 0;
    m.run([&] { route = fw_system_get(fw::system::GET_ROUTE); });
    EXPECT_EQ(route, fw::system::ROUTE_LCD);  // graphics gave the console back
    // At the driver path prompt, Ctrl-Break is the way out it names.
    kit_test::TestMachine bare("QB20");
    r = bare.run(bgitour_main, {}, "{wait:100}{break}");
    EXPECT_EQ(r.exit_code, 130);
}

// Presses a key only once the LCD has stood still for a second of virtual
// time, after keeping a picture of it: so every pause is seen once its
// demonstration has drawn everything.
class KeyAtStillScreen : public platform::KeySource {
public:
    // esc_at: the pause (counted from 0) that is answered with Esc, not a space.
    explicit KeyAtStillScreen(const platform::Lcd& lcd, int esc_at = -1) : lcd_(lcd), esc_at_(esc_at) {}
    std::optional<platform::KeyEvent> poll() override {
        if (++polls_ % 20 != 0) return std::nullopt;  // every 20 ms
        if (lcd_.pixels() != last_) {
            last_ = lcd_.pixels();
            still_ = 0;
            return std::nullopt;
        }
        if (++still_ < 50) return std::nullopt;
        still_ = 0;
        pictures.push_back(platform::lcd_png(lcd_));
        return platform::key_for_char(int(pictures.size()) - 1 == esc_at_ ? 27 : ' ');
    }
    std::vector<std::vector<uint8_t>> pictures;

private:
    const platform::Lcd& lcd_;
    std::vector<uint8_t> last_;
    int polls_ = 0, still_ = 0, esc_at_;
};

// The text mode demonstration's two pauses, the one in graphics mode that
// announces text mode and the one in text mode: Esc ends the tour at both,
// as at every other pause.
TEST(Bgitour, EscEndsTheTourAtTheTextModePauses) {
    for (int pause : {21, 22}) {  // 22_graphmode, 23_textmode
        auto m = card();
        m.run([] { fw_system_set(fw::system::SET_ROUTE, fw::system::ROUTE_LCD); });
        auto keys = std::make_shared<KeyAtStillScreen>(*m->device<platform::Lcd>(), pause);
        m->keyboard().set_source(keys);
        auto r = m.run(bgitour_main);
        EXPECT_EQ(r.exit_code, 0) << pause;
        EXPECT_EQ(keys->pictures.size(), size_t(pause + 1)) << pause;
        const auto& log = TextLog();
        EXPECT_EQ(std::find(log.begin(), log.end(), "Back in graphics mode..."), log.end()) << pause;
        EXPECT_FALSE(GraphActive()) << pause;
    }
}

TEST(Bgitour, EveryPauseMatchesItsGoldenPicture) {
    static const char* const PAUSES[] = {
        "01_status",      "02_aspect",       "03_fillellipse", "04_sector",    "05_writemode",  "06_colors",
        "07_putpixel",    "08_putimage",     "09_randbars",    "10_bars",      "11_bar3d",      "12_arcs",
        "13_circles",     "14_piechart",     "15_lineto",      "16_linerel",   "17_linestyles", "18_userlines",
        "19_charset",     "20_justify",      "21_usercharsize", "22_graphmode", "23_textmode",  "24_backtographics",
        "25_fillstyles",  "26_fillpatterns", "27_fillpoly",    "28_goodbye"};
    auto m = card();
    // The console on the LCD, so the text mode shows there.
    m.run([] { fw_system_set(fw::system::SET_ROUTE, fw::system::ROUTE_LCD); });
    auto keys = std::make_shared<KeyAtStillScreen>(*m->device<platform::Lcd>());
    m->keyboard().set_source(keys);
    auto r = m.run(bgitour_main);
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_EQ(keys->pictures.size(), std::size(PAUSES));
    for (size_t i = 0; i < std::size(PAUSES); i++) kit_test::expect_golden_png(keys->pictures[i], GOLDEN_DIR, std::string("tour_") + PAUSES[i]);
    // The palette demonstration is only for drivers 3, 4 and 9: not this one.
    const auto& log = TextLog();
    EXPECT_EQ(std::find(log.begin(), log.end(), "Palette demonstration"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "This is a pie chart!"), log.end());
    for (const char* label : {"25 %", "37.5 %", "12.5 %"}) EXPECT_NE(std::find(log.begin(), log.end(), label), log.end());
    EXPECT_EQ(log.back(), "Press any key to quit...");
    EXPECT_NE(std::find(log.begin(), log.end(), "That's all folks!"), log.end());
}

// Presses a key every two seconds of virtual time, after keeping a picture of the LCD.
class KeyEveryTwoSeconds : public platform::KeySource {
public:
    explicit KeyEveryTwoSeconds(const platform::Lcd& lcd) : lcd_(lcd) {}
    std::optional<platform::KeyEvent> poll() override {
        if (++polls_ % 2000 != 0) return std::nullopt;
        pictures.push_back(platform::lcd_png(lcd_));
        return platform::key_for_char(pictures.size() < 6 ? ' ' : 27);
    }
    std::vector<std::vector<uint8_t>> pictures;

private:
    const platform::Lcd& lcd_;
    int polls_ = 0;
};

TEST(Bgitour, AScriptedRunIsRepeatable) {
    auto once = [] {
        auto m = card();
        auto keys = std::make_shared<KeyEveryTwoSeconds>(*m->device<platform::Lcd>());
        m->keyboard().set_source(keys);
        EXPECT_EQ(m.run(bgitour_main).exit_code, 0);
        return keys->pictures;
    };
    auto a = once(), b = once();
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a, b);  // the random ellipses (the third picture) included
}

}  // namespace
