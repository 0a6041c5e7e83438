// The PC text screen as files: screen.txt and screen.attr after a run, in the
// card folder and in the PC's folder, vcard screen, and live.screen while a
// program runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "kit_test.h"
#include "platform/host/live_channel.h"
#include "platform/host/screen_file.h"

using namespace platform;

namespace {

// Fills a VideoDisplay by hand and runs kit programs, then checks the text and attributes of the
// screen they leave. The first test takes one screen through screen_files, the terminal form and
// the live form; the others run programs, read the result back with read_screen_files or
// read_live_screen and compare rows with their padding cut. The last test depends on its order:
// poll while the program runs, send the key, wait for the end, then look at what remains.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// Screen rows are filled out with blanks to 80 columns, so expectations give only the visible
// part. An all-blank row comes back empty; leading blanks stay, since they show the column.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Both files have the shape the docs give: 25 lines of 80 characters, 25 of
// 80 attributes in hexadecimal.
void expect_screen_shape(const std::string& dir) {
    auto f = read_screen_files(dir);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(f) << dir;
    auto text = lines_of(f->text), attrs = lines_of(f->attrs);
    ASSERT_EQ(text.size(), 25u);
    ASSERT_EQ(attrs.size(), 25u);
    for (auto& a : attrs) EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos) << a;
    // 80 cells of two hexadecimal digits make 160. The text rows get no such byte count, because
    // one character can take up to three bytes in UTF-8.
    for (auto& a : attrs) EXPECT_EQ(a.size(), 160u);
    EXPECT_NO_THROW(screen_for_terminal(*f, true));
}

TEST(ScreenFiles, CodePage437InUtf8AndTheAttributesInHex) {
    VideoDisplay v;
    v.set_cursor(0, 0);
    uint8_t blue = 0x1F;
    v.write_chars(0xC9, 1, &blue);  // a frame's corner, bright white on blue
    v.set_cursor(0, 1);
    v.write_chars(0xCD, 2, &blue);
    v.set_cursor(1, 0);
    // write_chars leaves the cursor where it was, so it is moved on by hand after each character;
    // without that all four would land in one cell. No attribute is passed, so the cells keep the
    // one they had.
    for (uint8_t c : {uint8_t('A'), uint8_t(0x01), uint8_t(0xE1), uint8_t(0x00)}) v.write_chars(c, 1), v.set_cursor(1, v.col() + 1);
    ScreenFiles f = screen_files(v);
    auto text = lines_of(f.text), attrs = lines_of(f.attrs);
    ASSERT_EQ(text.size(), 25u);
    EXPECT_EQ(rtrim(text[0]), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90");  // ╔══
    EXPECT_EQ(rtrim(text[1]), "A\xE2\x98\xBA\xC3\x9F");                  // A☺ß, code 0 a blank
    // Columns 0 to 2 were written with 1F; column 3 was not touched and still has 07.
    EXPECT_EQ(attrs[0].substr(0, 8), "1F1F1F07");
    std::string grey;
    for (int i = 0; i < 80; i++) grey += "07";
    EXPECT_EQ(attrs[24], grey);
    // On a terminal: the attribute's colours around the cells that have them.
    std::string shown = screen_for_terminal(f, true);
    // Attribute 1F splits into background 1 (blue, 44) and foreground F (bright white, 97). The
    // escape sequence is 10 bytes and the corner 3, hence 13.
    EXPECT_EQ(lines_of(shown)[0].substr(0, 13), "\x1b[0;97;44m\xE2\x95\x94");
    EXPECT_EQ(screen_for_terminal(f, false), f.text);
    // Live form and back.
    EXPECT_EQ(parse_live_screen(live_screen_bytes(f)), f);
    // Plain screen text without the live form's framing must be refused, not read as a screen.
    EXPECT_FALSE(parse_live_screen(f.text));
    ScreenFiles bad = f;
    // Offset 4 is the first digit of the third cell's attribute, and x is no hexadecimal digit.
    bad.attrs[4] = 'x';
    EXPECT_THROW(screen_for_terminal(bad, true), std::invalid_argument);
    bad = f;
    // This cuts the first byte of the corner's three, leaving a broken UTF-8 sequence. The text is
    // checked even when no colours are asked for.
    bad.text.erase(0, 1);
    EXPECT_THROW(screen_for_terminal(bad, false), std::invalid_argument);
}

TEST(ScreenFiles, ScanviewAndTinytermLeaveTheirScreenInThePcFolder) {
    std::string pc = kit_test::temp_dir("pc") + "/pc";  // made by the run
    auto r = kit_test::run_exe("scanview", {}, {{"VORN_PC", pc}, {"VORN_KEYS", "{f1}aaaaa"}, {"VORN_QUIET", "1"}});
    ASSERT_EQ(r.code, 0) << r.err;
    expect_screen_shape(pc);
    auto text = lines_of(read_screen_files(pc)->text);
    EXPECT_EQ(rtrim(text[0]), "SCANVIEW...");
    EXPECT_EQ(rtrim(text[3]), "Press a key 5 times.");
    EXPECT_EQ(rtrim(text[5]), "       a");
    // High byte 1E is the scan code of the A key, low byte 61 the ASCII code of its letter.
    EXPECT_EQ(rtrim(text[6]), "Scancode = 1E61");
    auto shown = kit_test::run_exe("vcard", {"screen", pc});
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(shown.out, read_screen_files(pc)->text);  // not a terminal: the text as it stands

    // tinyterm: what it typed came back over a looped-back line.
    auto t = kit_test::run_exe("tinyterm", {}, {{"VORN_PC", pc}, {"VORN_COM1", "loopback"}, {"VORN_KEYS", "hi there{wait:300}{f9}"}, {"VORN_QUIET", "1"}});
    ASSERT_EQ(t.code, 0) << t.err;
    // The same folder is used again, so this screen has replaced the one scanview left.
    expect_screen_shape(pc);
    std::string tt = read_screen_files(pc)->text;
    EXPECT_NE(tt.find("TinyTerm Communication program"), std::string::npos) << tt;
    EXPECT_NE(tt.find("hi there"), std::string::npos) << tt;

    // Without VORN_PC a PC-side run writes no screen; one that cannot be written stops the start.
    auto none = kit_test::run_exe("vcard", {"screen", kit_test::temp_dir("empty")});
    EXPECT_EQ(none.code, 122);
    EXPECT_NE(none.err.find("no screen at"), std::string::npos);
    // A plain file where the folder should be: the run cannot make its folder there and must
    // refuse with a message naming the variable.
    std::string file = kit_test::temp_dir("pc") + "/plain";
    kit_test::write_file(file, "x");
    auto refused = kit_test::run_exe("scanview", {}, {{"VORN_PC", file}, {"VORN_KEYS", "aaaaa"}});
    EXPECT_EQ(refused.code, 122);
    EXPECT_NE(refused.err.find("VORN_PC"), std::string::npos) << refused.err;
}

TEST(ScreenFiles, AdmonitorLeavesItsScreenInTheCardFolder) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir, "--model", "3T51", "--set", "adc=65535"}).code, 0);
    auto r = kit_test::run_exe("admonitor", {}, {{"VORN_CARD", dir}, {"VORN_KEYS", "{wait:1}x"}, {"VORN_QUIET", "1"}});
    ASSERT_EQ(r.code, 0) << r.err;
    expect_screen_shape(dir);
    auto text = lines_of(read_screen_files(dir)->text);
    // The adc setting of 65535 shows as 3.750 on channel 0, while channel 1 stays at zero.
    EXPECT_EQ(rtrim(text[0]), "Ch 0=3.750  Ch 1=0.000");
    EXPECT_EQ(kit_test::run_exe("vcard", {"screen", dir, "--plain"}).out, read_screen_files(dir)->text);
    // An unknown option ends with 1, unlike the 122 for a folder without a screen.
    EXPECT_EQ(kit_test::run_exe("vcard", {"screen", dir, "--bad"}).code, 1);
}

TEST(ScreenFiles, ARunningProgramPublishesItsScreen) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir, "--model", "3T51", "--set", "adc=0"}).code, 0);
    kit_test::Background run("admonitor", {}, {{"VORN_CARD", dir}, {"VORN_PACE", "real"}, {"VORN_BUDGET", "30"}});
    std::optional<ScreenFiles> live;
    // Up to 1000 tries 10 ms apart, about ten seconds. The loop waits for the reading itself,
    // since a live screen may be published before the program has written it.
    for (int i = 0; i < 1000 && !(live && live->text.find("Ch 0=0.000") != std::string::npos); i++) {
        usleep(10000);
        live = read_live_screen(dir);
    }
    ASSERT_TRUE(live);
    EXPECT_EQ(rtrim(lines_of(live->text)[0]), "Ch 0=0.000  Ch 1=0.000");
    // Must come before the key is sent, while there is still a running program to watch.
    auto watched = kit_test::run_exe("vcard", {"watch", dir, "--screen", "--once"});
    EXPECT_EQ(watched.code, 0);
    EXPECT_EQ(watched.out.substr(0, 22), "Ch 0=0.000  Ch 1=0.000");
    EXPECT_NE(watched.out.find(dir + ": a program is running; its screen"), std::string::npos) << watched.out;
    // The key ends the program; waiting for its exit comes before the checks below, or the live
    // file could still be there.
    EXPECT_EQ(kit_test::run_exe("vcard", {"keys", dir, "x"}).code, 0);
    EXPECT_EQ(run.wait(20), 0);
    struct stat st;
    EXPECT_NE(::stat((dir + "/" + LIVE_SCREEN).c_str(), &st), 0) << "live.screen goes with the run";
    EXPECT_FALSE(read_live_screen(dir));
    // The saved screen stays after the live one has gone, with the same first row.
    EXPECT_EQ(rtrim(lines_of(read_screen_files(dir)->text)[0]), "Ch 0=0.000  Ch 1=0.000");
}

}  // namespace
