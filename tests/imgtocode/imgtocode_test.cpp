/*
 * Runs a converter from monochrome PCX pictures to Pascal, C or assembler source and compares its
 * console text, exit code and output file with exact expected text. Most tests follow one path:
 * write a small picture to a fresh TestMachine's drive, run imgtocode_main in the test process,
 * then read the result back through drive_path. Tables of parameters cover the arguments, the
 * overwrite answers and the error messages. Two tests call the code writer directly, one starts
 * the real executable, and the last feeds in damaged pictures. Exit code 0 means a file was
 * written; usage, refusals and errors give 2.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "code_writer.h"
#include "kit_test.h"
#include "pcx_make.h"
#include "platform/dos.h"

int imgtocode_main(const platform::Args&);

using kit_test::TestMachine;
using pcx_make::Layout;

namespace {

// Lines as the output file holds them: a DOS text file.
std::string dos_text(const std::vector<std::string>& lines) {
    // The last line gets its CR LF too, so comparing a whole file also checks how it ends.
    std::string s;
    for (auto& l : lines) s += l + "\r\n";
    return s;
}

// Row 0 is FF 00 and row 1 is 0F F0, so the rows differ from each other and inversion changes each
// byte: the inverted rows read 00 FF and F0 0F.
std::string logo_pcx() {
    Layout s;  // 16 x 2, 2 bytes per line
    return pcx_make::file(s, {0xFF, 0x00, 0x0F, 0xF0});
}

// stat follows links, so a link that leads nowhere counts as absent here. Tests that care about
// the name itself call lstat instead.
bool host_exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

TEST(Imgtocode, UsageWithoutArguments) {
    TestMachine m("PC");
    auto r = m.run(imgtocode_main, {});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out,
              "\nUSAGE -> IMGTOCODE PCXFILE [TYPE] [I] \nFUNCTION -> MONOCHROME PCX FILE > HEX CONSTANT\n\n"
              "PCXFILE = Monochrome PCX file\nTYPE is ASM, C or Pascal\nI option inverts picture bits\n"
              "Output file has same name as PCX file,\nbut with .INC, .H, or .PAS extension\n");
}

// With neither extension nor type given, .PCX is added to the name and Pascal is written. The
// array bound is the last index, 4 bytes giving 0..3, and sizes are padded to three places but the
// bound to four.
TEST(Imgtocode, WorkedExample) {
    TestMachine m("PC");
    kit_test::write_file(m.drive_path("LOGO.PCX"), logo_pcx());
    auto r = m.run(imgtocode_main, {"LOGO"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Writing LOGO.pas\n");
    EXPECT_EQ(kit_test::read_file(m.drive_path("LOGO.pas")),
              dos_text({"{ Hex file from LOGO.PCX: X size =  16 Y size =   2 }", "LOGOXDim =  16;", "LOGOYDim =   2;",
                        "LOGO : array[0..   3] of byte =", "(", "  $FF,$00,", "  $0F,$F0", ");",
                        "LOGORec : PictureRec = (XDim: 16;YDim:  2;PicPtr:@LOGO);"}));
}

// The picture is stored as LOGO.PCX but asked for as logo.pcx, so the lookup ignores case. The
// array and the output file keep the case typed, while the two defines are in capitals. Unlike the
// Pascal bound, the C bound is the byte count, 4.
TEST(Imgtocode, COutput) {
    TestMachine m("PC");
    kit_test::write_file(m.drive_path("LOGO.PCX"), logo_pcx());
    auto r = m.run(imgtocode_main, {"logo.pcx", "C"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(kit_test::read_file(m.drive_path("logo.h")),
              dos_text({"/* Hex file from logo.pcx: X size =  16 Y size =   2 */", "#define LOGOXDIM  16",
                        "#define LOGOYDIM   2", "const unsigned char logo[   4] = \\", "{", "  0xFF,0x00,", "  0x0F,0xF0",
                        "} ;"}));
}

// FF 00 0F F0 comes out as 00 FF F0 0F. Each assembler constant has a leading zero and a trailing
// h, and a db line ends without a comma because the next row starts its own db.
TEST(Imgtocode, AsmOutputInverted) {
    TestMachine m("PC");
    kit_test::write_file(m.drive_path("LOGO.PCX"), logo_pcx());
    auto r = m.run(imgtocode_main, {"LOGO", "ASM", "i"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(kit_test::read_file(m.drive_path("LOGO.inc")),
              dos_text({"; (Inverted) Hex file from LOGO.PCX: X size =  16 Y size =   2", "LOGOXDim\tequ\t 16",
                        "LOGOYDim\tequ\t  2", "", "LOGO", "\t\tdb\t000h,0FFh", "\t\tdb\t0F0h,00Fh", "",
                        "; End of Hex file from LOGO.PCX"}));
}

// One command line with the file it should produce; the extension in output also tells which
// language was chosen.
struct ArgCase {
    std::vector<std::string> args;
    std::string output;  // the file written
    bool inverted;
};
class ImgtocodeArgs : public ::testing::TestWithParam<ArgCase> {};

// All three pictures are present in each case, so a wrong choice of path shows up as a wrong
// output name rather than as a missing input.
TEST_P(ImgtocodeArgs, KindNameAndInversion) {
    auto c = GetParam();
    TestMachine m("PC");
    mkdir(m.drive_path("PICS").c_str(), 0755);
    kit_test::write_file(m.drive_path("LOGO.PCX"), logo_pcx());
    kit_test::write_file(m.drive_path("PICS/ABC.PCX"), logo_pcx());
    kit_test::write_file(m.drive_path("PICS/ABCD.PCX"), logo_pcx());
    auto r = m.run(imgtocode_main, c.args);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "Writing " + c.output + "\n");
    std::string text = kit_test::read_file(m.drive_path(c.output));
    // The heading and the data are checked separately: a heading that says inverted over unchanged
    // bytes would pass here and fail at the last comparison.
    EXPECT_EQ(text.find("(Inverted) ") != std::string::npos, c.inverted);
    // the first data bytes: FF 00, or 00 FF inverted
    auto first = [&](std::initializer_list<const char*> forms) {
        // npos is the largest size_t, so std::min passes over the spellings that do not occur and
        // keeps the earliest one that does. If none occurs the result stays npos.
        size_t at = std::string::npos;
        for (auto f : forms) at = std::min(at, text.find(f));
        return at;
    };
    size_t ff = first({"$FF", "0xFF", "0FFh"}), zero = first({"$00", "0x00", "000h"});
    // Both positions must be real before they are compared, since a missing value would be npos
    // and would count as coming last.
    ASSERT_NE(ff, std::string::npos);
    ASSERT_NE(zero, std::string::npos);
    EXPECT_EQ(ff < zero, !c.inverted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImgtocodeArgs,
    ::testing::Values(ArgCase{{"LOGO", "I"}, "LOGO.pas", true}, ArgCase{{"LOGO", "i"}, "LOGO.pas", true},
                      ArgCase{{"LOGO", "c"}, "LOGO.h", false}, ArgCase{{"LOGO", "asm"}, "LOGO.inc", false},
                      ArgCase{{"LOGO", "pascal"}, "LOGO.pas", false}, ArgCase{{"LOGO", "x"}, "LOGO.pas", false},
                      ArgCase{{"LOGO", "C", "inv"}, "LOGO.h", true}, ArgCase{{"LOGO", "a", "x"}, "LOGO.inc", false},
                      ArgCase{{"LOGO.PCX", "p", "I"}, "LOGO.pas", true},
                      // a directory: the output goes in the current directory
                      ArgCase{{"PICS\\ABC", "asm"}, "ABC.inc", false},
                      ArgCase{{"C:\\PICS\\ABCD.PCX", "c"}, "ABCD.h", false}),
                         kit_test::named([](const ArgCase& c) { return c.args; }));

TEST(Imgtocode, OutputOfAFileInADirectoryIsInTheCurrentOne) {
    TestMachine m("PC");
    mkdir(m.drive_path("PICS").c_str(), 0755);
    kit_test::write_file(m.drive_path("PICS/ABC.PCX"), logo_pcx());
    auto r = m.run(imgtocode_main, {"PICS\\ABC", "a"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(host_exists(m.drive_path("PICS/ABC.inc")));
    std::string text = kit_test::read_file(m.drive_path("ABC.inc"));
    // The heading names the input with its directory and the added extension, although the output
    // name drops the directory. The 46 characters are 16 before the path, 12 of path and 18 after
    // it.
    EXPECT_EQ(text.substr(0, 46), "; Hex file from PICS\\ABC.PCX: X size =  16 Y s");
    EXPECT_NE(text.find("\r\n; End of Hex file from PICS\\ABC.PCX\r\n"), std::string::npos);
}

// Three characters get two tabs before "equ", four or more one.
TEST(Imgtocode, AsmTabsFollowNameLength) {
    for (std::string name : {"AB", "ABC", "ABCD", "ABCDEFGH"}) {
        TestMachine m("PC");
        kit_test::write_file(m.drive_path(name + ".PCX"), logo_pcx());
        ASSERT_EQ(m.run(imgtocode_main, {name, "asm"}).exit_code, 0);
        std::string text = kit_test::read_file(m.drive_path(name + ".inc"));
        // With tab stops every eight columns this puts equ at column 16 for each of these names.
        // ABCXDim is 7 long and needs one tab to reach 8 and another to reach 16; ABCDXDim is
        // already 8 long and needs one.
        std::string tabs = name.size() >= 4 ? "\t" : "\t\t";
        EXPECT_NE(text.find("\r\n" + name + "XDim" + tabs + "equ\t 16\r\n"), std::string::npos) << name;
        EXPECT_NE(text.find("\r\n" + name + "YDim" + tabs + "equ\t  2\r\n"), std::string::npos) << name;
    }
}

// Keys typed at the overwrite question, and whether they count as a yes.
struct OverwriteCase {
    std::string keys;
    bool overwritten;
};
class ImgtocodeOverwrite : public ::testing::TestWithParam<OverwriteCase> {};

TEST_P(ImgtocodeOverwrite, AsksFirst) {
    auto c = GetParam();
    TestMachine m("PC");
    kit_test::write_file(m.drive_path("LOGO.PCX"), logo_pcx());
    kit_test::write_file(m.drive_path("LOGO.h"), "keep me");
    // The output file already exists at this point, which is what makes the program ask and read
    // the keys.
    auto r = m.run(imgtocode_main, {"LOGO", "C"}, c.keys);
    std::string text = kit_test::read_file(m.drive_path("LOGO.h"));
    // The question is 32 characters long with its final space, so substr(32) below starts at
    // whatever was printed after it.
    ASSERT_EQ(r.out.substr(0, 32), "LOGO.h exists, overwrite (Y/N)? ");
    if (c.overwritten) {
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out.substr(32), "Writing LOGO.h\n");
        EXPECT_EQ(text.substr(0, 3), "/* ");
    } else {
        EXPECT_EQ(r.exit_code, 2);
        // Only the last 16 characters, the length of this message with its newline, are compared,
        // so text between the question and the message is not checked.
        EXPECT_EQ(r.out.substr(r.out.size() - 16), "Nothing done...\n");
        EXPECT_EQ(text, "keep me");
    }
}

// The first character alone decides, and y counts in either case. An x or a space before the y
// makes it a no, and so does an empty answer, so the file is kept unless the answer starts with
// yes.
INSTANTIATE_TEST_SUITE_P(Answers, ImgtocodeOverwrite,
                         ::testing::Values(OverwriteCase{"y{enter}", true}, OverwriteCase{"Yes{enter}", true},
                                           OverwriteCase{"n{enter}", false}, OverwriteCase{"{enter}", false},
                                           OverwriteCase{"xy{enter}", false}, OverwriteCase{" y{enter}", false}),
                         kit_test::named([](const OverwriteCase& c) { return c.keys; }));

// The output takes its name's place as pullfile's files do: a link planted
// under the name (to a file, or leading nowhere) is replaced by the new file
// and nothing is written through it; a dangling one is no file that exists,
// so there is no question. A run that fails leaves a file that was there as it was.
TEST(Imgtocode, APlantedLinkIsReplacedNotWrittenThrough) {
    struct stat st;
    {
        TestMachine m("PC");
        kit_test::write_file(m.drive_path("LOGO.PCX"), logo_pcx());
        kit_test::write_file(m.drive_path("OTHER.TXT"), "other's");
        // The target is relative, so it is looked up in the link's own folder, the drive. The link
        // leads to a real file, hence the question in this block.
        ASSERT_EQ(symlink("OTHER.TXT", m.drive_path("LOGO.h").c_str()), 0);
        auto r = m.run(imgtocode_main, {"LOGO", "C"}, "y{enter}");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "LOGO.h exists, overwrite (Y/N)? Writing LOGO.h\n");
        EXPECT_EQ(kit_test::read_file(m.drive_path("OTHER.TXT")), "other's");
        // lstat looks at the name itself. stat would follow a surviving link and report a regular
        // file even if nothing had been replaced.
        ASSERT_EQ(lstat(m.drive_path("LOGO.h").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(kit_test::read_file(m.drive_path("LOGO.h")).substr(0, 3), "/* ");
    }
    {
        TestMachine m("PC");
        kit_test::write_file(m.drive_path("LOGO.PCX"), logo_pcx());
        ASSERT_EQ(symlink("GONE.TXT", m.drive_path("LOGO.h").c_str()), 0);
        // No keys are supplied, because a dangling link must not raise the question.
        auto r = m.run(imgtocode_main, {"LOGO", "C"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "Writing LOGO.h\n");
        // Opening the link for writing would have created GONE.TXT, so its absence shows that the
        // link was not followed.
        EXPECT_FALSE(host_exists(m.drive_path("GONE.TXT")));
        ASSERT_EQ(lstat(m.drive_path("LOGO.h").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }
    {
        TestMachine m("PC");
        kit_test::write_file(m.drive_path("BAD.PCX"), std::string(128, '\x0A'));
        kit_test::write_file(m.drive_path("BAD.h"), "keep me");
        // The answer is yes, so it is the failed conversion and not a refusal that leaves the old
        // content in place.
        auto r = m.run(imgtocode_main, {"BAD", "C"}, "y{enter}");
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(kit_test::read_file(m.drive_path("BAD.h")), "keep me");
        std::vector<std::string> left;
        if (DIR* d = opendir(m.drive.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') left.push_back(e->d_name);
            closedir(d);
        }
        // readdir returns names in no fixed order. After sorting, BAD.PCX comes before BAD.h
        // because capitals sort before small letters.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"BAD.PCX", "BAD.h"}));  // no temporary file left
    }
}

// A broken input and the single message it should give; what becomes the test's name.
struct ErrorCase {
    const char* what;
    std::string file_bytes;  // written as BAD.PCX ("" for none)
    std::string message;
    bool output_left;  // the output file was created before the error
};
class ImgtocodeErrors : public ::testing::TestWithParam<ErrorCase> {};

// bpl counts the bytes of one line in one plane, so a complete picture needs bpl * planes * h
// bytes: 8 * 3 * 2 = 48 for the three-plane case in the table below.
Layout layout_of(uint16_t w, uint16_t h, uint16_t bpl, uint8_t planes, uint8_t bpp) {
    Layout s;
    s.width = w;
    s.height = h;
    s.bpl = bpl;
    s.planes = planes;
    s.bpp = bpp;
    return s;
}

TEST_P(ImgtocodeErrors, OneLineAndExit2) {
    auto c = GetParam();
    TestMachine m("PC");
    if (!c.file_bytes.empty()) kit_test::write_file(m.drive_path("BAD.PCX"), c.file_bytes);
    auto r = m.run(imgtocode_main, {"BAD", "c"});
    EXPECT_EQ(r.exit_code, 2);
    // "Writing BAD.h" comes before the message when the output was started first. A missing input
    // is found before that, so its message stands alone and no output file appears.
    std::string want = (c.output_left ? "Writing BAD.h\n" : "") + c.message + "\n";
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(host_exists(m.drive_path("BAD.h")), c.output_left);
}

// Each picture breaks one limit. 1032 pixels need 129 bytes, one over the 128 allowed; 17 pixels
// do not fit the 16 bits of 2 bytes; and 5 bytes at 2 per line give two whole lines and a half.
// The plane and depth cases carry complete data, so they fail on their header alone.
INSTANTIATE_TEST_SUITE_P(
    Table, ImgtocodeErrors,
    ::testing::Values(
        ErrorCase{"NotFound", "", "File BAD.PCX not found", false},
        ErrorCase{"Short", std::string(128, '\x0A'), "BAD.PCX is not a PCX file", true},
        ErrorCase{"ThreePlanes", pcx_make::file(layout_of(8, 2, 8, 3, 8), std::vector<uint8_t>(48, 1)),
                  "This program only works on monochrome PCX files", true},
        ErrorCase{"FourPlanes", pcx_make::file(layout_of(8, 2, 1, 4, 1), std::vector<uint8_t>(8, 1)),
                  "This program only works on monochrome PCX files", true},
        ErrorCase{"EightBits", pcx_make::file(layout_of(8, 2, 8, 1, 8), std::vector<uint8_t>(16, 1)),
                  "This program only works on monochrome or 16 color PCX files", true},
        ErrorCase{"TooManyBytesPerLine", pcx_make::file(layout_of(1032, 2, 129, 1, 1), std::vector<uint8_t>(258, 1)),
                  "BAD.PCX declares 129 bytes per line, more than the 128 a line can hold", true},
        ErrorCase{"TooWide", pcx_make::file(layout_of(17, 2, 2, 1, 1), std::vector<uint8_t>(4, 1)),
                  "BAD.PCX declares a width of 17 pixels, which does not fit its 2 bytes per line", true},
        ErrorCase{"Truncated", pcx_make::file(layout_of(16, 5, 2, 1, 1), std::vector<uint8_t>(5, 1)),
                  "BAD.PCX ends after 2 of 5 lines", true}),
    [](const auto& info) { return std::string(info.param.what); });

// No such file is written, yet the message is about the length and not about a missing file, so
// the length is checked before the lookup.
TEST(Imgtocode, NameLongerThan80IsRefused) {
    TestMachine m("PC");
    std::string name(81, 'A');
    auto r = m.run(imgtocode_main, {name});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "File name longer than 80 characters: " + name + "\n");
}

// Pascal: a row of 31 bytes is split after its 30th; of 30, after its last.
TEST(Imgtocode, PascalRowSplitsPast120Characters) {
    TestMachine m("PC");
    // 248 pixels are 31 bytes a row, one more than fits on a line. The bytes count up from 0, so
    // each value in the text tells its position in the picture.
    Layout s = layout_of(248, 2, 31, 1, 1);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 62; i++) bytes.push_back(uint8_t(i));
    kit_test::write_file(m.drive_path("W.PCX"), pcx_make::file(s, bytes));
    ASSERT_EQ(m.run(imgtocode_main, {"W"}).exit_code, 0);
    std::string text = kit_test::read_file(m.drive_path("W.pas"));
    // Builds the expected line from n consecutive values starting at from, each written as a
    // dollar sign, two hex digits and a comma.
    auto row = [](int from, int n, bool comma) {
        std::string l = "  ";
        for (int i = from; i < from + n; i++) l += dos::format("$%02X,", i);
        if (!comma) l.pop_back();
        return l;
    };
    // Row 0 is bytes 0 to 29 with 30 ($1E) on a line of its own, and row 1 is 31 to 60 followed by
    // 61 ($3D). The very last value has no comma.
    EXPECT_NE(text.find("(\r\n" + row(0, 30, true) + "\r\n  $1E,\r\n" + row(31, 30, true) + "\r\n  $3D\r\n);\r\n"),
              std::string::npos)
        << text;
    // Two blanks and 30 values of 4 characters make 122. After 29 values the line is 118 long,
    // still within 120, so the 30th is the first to pass the limit.
    EXPECT_EQ(row(0, 30, true).size(), 122u);
}

// A db line holds eight bytes. The ninth goes on a line by itself and the next row starts a new db
// instead of filling that line up, so 18 bytes take four lines.
TEST(Imgtocode, AsmRowOfNineBytesTakesTwoLines) {
    TestMachine m("PC");
    Layout s = layout_of(72, 2, 9, 1, 1);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 18; i++) bytes.push_back(uint8_t(0xA0 + i));
    kit_test::write_file(m.drive_path("NINE.PCX"), pcx_make::file(s, bytes));
    ASSERT_EQ(m.run(imgtocode_main, {"NINE", "A"}).exit_code, 0);
    std::string text = kit_test::read_file(m.drive_path("NINE.inc"));
    EXPECT_NE(text.find("\r\nNINE\r\n"
                        "\t\tdb\t0A0h,0A1h,0A2h,0A3h,0A4h,0A5h,0A6h,0A7h\r\n\t\tdb\t0A8h\r\n"
                        "\t\tdb\t0A9h,0AAh,0ABh,0ACh,0ADh,0AEh,0AFh,0B0h\r\n\t\tdb\t0B1h\r\n\r\n; End"),
              std::string::npos)
        << text;
}

// Pads with blanks on the left up to the width. A number with more digits is written whole, so
// 1024 in a field of 3 takes 4 characters and nothing is cut off.
TEST(CodeWriter, NumberFields) {
    EXPECT_EQ(number_field(16, 3), " 16");
    EXPECT_EQ(number_field(2, 3), "  2");
    EXPECT_EQ(number_field(3, 4), "   3");
    EXPECT_EQ(number_field(1024, 3), "1024");
    EXPECT_EQ(number_field(65535, 4), "65535");
}

// A C line keeps within 255 characters: a scan line of more than 50 bytes goes on.
TEST(CodeWriter, WideCScanLine) {
    code_picture pic{"W.PCX", "W", 1024, 1, 128, false};
    code_writer w(code_kind::C, pic);
    std::vector<uint8_t> bytes(128, 0x5A);
    // Called without any heading before it, so the text holds the lines of this one row and
    // nothing else.
    w.scan_line(bytes.data(), false);
    std::string text = w.text();
    std::vector<std::string> lines;
    // Splits at plain newlines. The expected lines contain no CR, so the writer's text has bare
    // newlines where the finished file has CR LF.
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    ASSERT_EQ(lines.size(), 3u);
    // The blanks and first value take 6 characters and the other 49 take 5 each, 251 in all, or
    // 252 with the comma at the end. A 51st value would make it 257, past the limit of 255.
    std::string fifty = "  0x5A";
    for (int i = 1; i < 50; i++) fifty += ",0x5A";
    EXPECT_EQ(lines[0], fifty + ",");
    EXPECT_EQ(lines[1], fifty + ",");
    EXPECT_EQ(lines[2].size(), 2 + 28 * 5u);  // 28 bytes and the comma before the next scan line
    for (auto& l : lines) EXPECT_LE(l.size(), 255u);
}

// The executable on the user's own files: the host's current folder is the PC's.
TEST(ImgtocodeExe, ConvertsHostFiles) {
    std::string dir = kit_test::temp_dir("exe");
    mkdir((dir + "/pics").c_str(), 0755);
    kit_test::write_file(dir + "/pics/LOGO.PCX", logo_pcx());
    std::string exe = kit_test::bin_dir() + "/imgtocode";
    // The shell changes folder before exec, so the program sees the temporary folder as its
    // current one. The path uses a forward slash, and the output lands beside pics and not inside
    // it.
    auto r = kit_test::run_exe("/bin/sh", {"-c", "cd " + dir + " && exec " + exe + " pics/LOGO.PCX"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Writing LOGO.pas\n");
    EXPECT_NE(kit_test::read_file(dir + "/LOGO.pas").find("  $FF,$00,\r\n  $0F,$F0\r\n"), std::string::npos);
    // again: the question, answered from standard input
    r = kit_test::run_exe("/bin/sh", {"-c", "cd " + dir + " && exec " + exe + " pics/LOGO.PCX"}, {}, "n\n");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "LOGO.pas exists, overwrite (Y/N)? n\nNothing done...\n");
}

}  // namespace

namespace {

// Damaged files end with 0 or 2 and one message, never a crash or a stopped run.
TEST(ImgtocodeRobust, MutatedFilesEndCleanly) {
    // The fixed seed gives the same 200 files on each run, so the index printed on failure is
    // enough to find the damaged file again.
    pcx_make::Rng next{7};
    TestMachine m("PC");
    for (int i = 0; i < 200; i++) {
        std::string f = pcx_make::damaged(next, 1024, 20, i % 3 == 0);
        kit_test::write_file(m.drive_path("F.PCX"), f);
        // One machine serves all rounds. Without this an output from an earlier round would bring
        // up the overwrite question, or be read below as if this round had written it.
        remove(m.drive_path("F.inc").c_str());
        auto r = m.run(imgtocode_main, {"F", "asm"});
        ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 2) << i << ": " << r.exit_code << " " << r.stopped;
        ASSERT_TRUE(r.stopped.empty()) << r.stopped;
        if (r.exit_code == 0) {
            std::string text = kit_test::read_file(m.drive_path("F.inc"));
            // Exit code 0 is a promise that the file is complete, and the closing line is the last
            // thing written to it.
            EXPECT_NE(text.find("; End of Hex file from F.PCX"), std::string::npos);
        }
    }
}

}  // namespace
