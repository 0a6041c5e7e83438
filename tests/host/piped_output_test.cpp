// Output into a pipe or file: what the programs write through DOS or the BIOS teletype arrives
// byte for byte, but for each CR LF, which arrives as LF.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_test.h"

namespace {

std::string make_card(const std::string& model) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    EXPECT_EQ(kit_test::run_exe("vcard", {"make", dir, "--model", model}).code, 0);
    return dir;
}

// A set-up line holding a lone CR: the message quotes it as it is.
TEST(PipedOutput, CardsetupQuotesALoneCr) {
    std::string card = make_card("QB10"), dir = kit_test::temp_dir("setup");
    kit_test::write_file(dir + "/s.txt", "LCD_CONTRAST = \r 5\n");
    auto r = kit_test::run_exe("cardsetup", {"s.txt"}, {{"VORN_CARD", card}, {"VORN_DRIVE_C", dir}});
    EXPECT_NE(r.err.find("Line 1: I don't know what \"lcd_contrast = \r 5\" means.\n"), std::string::npos) << r.err;
}

// The spinner and the last message are rewritten after a CR: they stay on one line.
TEST(PipedOutput, PullcardKeepsItsCarriageReturns) {
    std::string card = make_card("QB20"), served = kit_test::temp_dir("served"), drive = kit_test::temp_dir("drive");
    kit_test::write_file(served + "/F1.TXT", "hello\n");
    auto r = kit_test::run_exe("pullcard", {"F1.TXT", "GOT.TXT"},
                               {{"VORN_CARD", card}, {"VORN_DRIVE_C", drive}, {"VORN_SCU", "echo-server:" + served}});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "\rS\r/ \r- \rReceive OK\n");
}

// A received CR is echoed as CR, then a line end: one line end, not two.
TEST(PipedOutput, SioechoEchoesACrAndALineEndAsOneLineEnd) {
    std::string card = make_card("QB20");
    auto r = kit_test::run_exe("sioecho", {}, {{"VORN_CARD", card}, {"VORN_BUDGET", "1"}, {"VORN_SCU", "send:ab\rc"}});
    EXPECT_EQ(r.code, 124);
    ASSERT_GE(r.out.size(), 5u);
    EXPECT_EQ(r.out.substr(r.out.size() - 5), "ab\r\nc");
}

// The echo of "DIR \r" and tinyterm's two line ends after it: CR CR LF is a lone CR and one line end.
TEST(PipedOutput, TinytermWritesTwoLineEndsWhereItWroteTwo) {
    auto r = kit_test::run_exe("tinyterm", {"COM1", "9600", "DIR"}, {{"VORN_COM1", "loopback"}});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "\nTinyTerm Communication program\nSending command line parameters...\n\nDIR \r\n\n");
}

}  // namespace

namespace {

// Standard output into a file goes in a few writes, not one a byte: bootfeed's report of a load.
TEST(PipedOutput, StandardOutputIsWrittenInBlocks) {
    std::string dir = kit_test::temp_dir("bf");
    kit_test::write_file(dir + "/prog.bin", std::string(3000, 'p'));
    std::string image = "C:" + dir + "/prog.bin";
    for (auto& c : image)
        if (c == '/') c = '\\';
    std::string log = dir + "/writes.txt";
    auto r = kit_test::run_exe("/usr/bin/strace", {"-f", "-e", "trace=write", "-o", log, kit_test::program_path("bootfeed"),
                                                   image, "/b115200"},
                               {{"VORN_COM1", "ripl"}});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_NE(r.out.find("RIPL completed successfully."), std::string::npos) << r.out;
    std::string writes = kit_test::read_file(log);
    size_t to_stdout = 0;
    for (size_t at = writes.find("write(1,"); at != std::string::npos; at = writes.find("write(1,", at + 1)) to_stdout++;
    EXPECT_GE(to_stdout, 1u);
    EXPECT_LE(to_stdout, 1 + r.out.size() / 4096) << r.out.size() << " bytes";
}

// Both streams into one pipe keep their order: what went to one is out before the other's next.
TEST(PipedOutput, TheTwoStreamsKeepTheirOrder) {
    std::string card = make_card("QB10"), dir = kit_test::temp_dir("setup");
    kit_test::write_file(dir + "/s.txt", "LCD_CONTRAST = x\n");
    auto r = kit_test::run_exe("/bin/sh", {"-c", kit_test::program_path("cardsetup") + " s.txt 2>&1"},
                               {{"VORN_CARD", card}, {"VORN_DRIVE_C", dir}});
    std::vector<std::string> in_order = {"Loading setup parameters", "Line 1:", "No valid parameters", "Continue?",
                                         "No answer"};
    size_t last = 0;
    for (const auto& text : in_order) {
        size_t at = r.out.find(text);
        ASSERT_NE(at, std::string::npos) << text << "\n" << r.out;
        EXPECT_GE(at, last) << text << "\n" << r.out;
        last = at;
    }
}

}  // namespace
