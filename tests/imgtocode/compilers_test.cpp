// The constants imgtocode writes, compiled by the real compilers and checked byte for byte.
#include <gtest/gtest.h>

#include "kit_test.h"
#include "pcx/pcx.h"
#include "pcx_make.h"
#include "platform/dos.h"

// Draws small pictures, converts them with imgtocode and has gcc, Free Pascal and NASM build the
// result, to show that the constants compile and hold the right bytes. convert makes the PCX file,
// decodes it with pcx_decode for the expected bytes, and runs imgtocode on the same file. The
// tests then write a small checking source beside the output, build it and compare what comes out.
// A last group feeds in colour files and expects a refusal.
int imgtocode_main(const platform::Args&);

using kit_test::TestMachine;

namespace {

struct Converted {
    std::string dir;        // drive C: of the PC, holding the PCX file and the output
    std::vector<uint8_t> bytes;  // what the constant must hold
    uint16_t width = 0, height = 0;
};

// A picture drawn as PBM text, written as PCX by ppmtopcx and converted by imgtocode.
Converted convert(const std::string& name, int w, int h, const std::vector<std::string>& args, bool inverted) {
    Converted c;
    TestMachine m("PC");
    // The tests go on writing and compiling in this folder after m has gone out of scope, so it
    // must outlast the machine.
    c.dir = m.drive;
    auto rows = pcx_make::pattern(w, h, uint32_t(w + h));
    // In PBM a 0 is white, so the first row is a single colour, while the other rows keep their
    // pattern.
    rows[0] = std::string(size_t(w), '0');
    kit_test::write_file(c.dir + "/p.pbm", pcx_make::pbm(rows));
    pcx_make::run("ppmtopcx " + c.dir + "/p.pbm > " + c.dir + "/" + name + ".PCX 2>/dev/null");
    std::string file = kit_test::read_file(c.dir + "/" + name + ".PCX");
    size_t at = 0;
    pcx_client client;
    client.line = [&](const pcx_header& hd, const uint8_t* line, uint16_t) {
        // Whole bytes are stored, padding bits included, and inversion flips those too. Width 245
        // takes 31 bytes, 248 bits, of which the last three are padding.
        for (int i = 0; i < hd.bytes_per_line; i++) c.bytes.push_back(inverted ? uint8_t(line[i] ^ 0xFF) : line[i]);
        c.width = hd.width;
        c.height = hd.height;
    };
    pcx_decode(
        [&](uint8_t* buf, uint32_t n) {
            // Gives no more than is left in the file, and 0 at its end.
            size_t k = std::min<size_t>(n, file.size() - at);
            std::copy_n(file.data() + at, k, buf);
            at += k;
            return long(k);
        },
        client);
    // The name goes first and without .PCX; the options follow.
    std::vector<std::string> a = {name};
    a.insert(a.end(), args.begin(), args.end());
    auto r = m.run(imgtocode_main, a);
    // An EXPECT, since ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return c;
}

std::string hex(const std::vector<uint8_t>& b) {
    std::string s;
    for (auto v : b) s += dos::format("%02X", v);
    return s;
}

TEST(RealCompilers, GccCompilesTheCHeader) {
    // 125 bytes per line: each scan line takes three C lines
    auto c = convert("WIDE", 1000, 6, {"C"}, false);
    std::string arr;
    for (auto v : c.bytes) arr += dos::format("0x%02X,", v);
    // The size is compared first, so that memcmp, which runs over the size of want, stays within
    // both arrays.
    kit_test::write_file(c.dir + "/check.c",
                         "#include <stdio.h>\n#include <string.h>\n#include \"WIDE.h\"\n"
                         "static const unsigned char want[] = {" + arr + "};\n"
                         "int main(void) {\n"
                         "  if (sizeof WIDE != sizeof want) { printf(\"size %u\\n\", (unsigned)sizeof WIDE); return 1; }\n"
                         "  if (memcmp(WIDE, want, sizeof want)) { printf(\"bytes differ\\n\"); return 1; }\n"
                         "  printf(\"%d %d\\n\", WIDEXDIM, WIDEYDIM);\n  return 0;\n}\n");
    // With -Werror a mere warning stops the build, and && then keeps check from running. The
    // compiler's messages end up in the compared output.
    std::string out = pcx_make::run("cd " + c.dir + " && gcc -std=c99 -Wall -Werror -o check check.c 2>&1 && ./check");
    EXPECT_EQ(out, "1000 6\n");
}

TEST(RealCompilers, FreePascalCompilesThePascalInclude) {
    // 31 bytes per line: each scan line is split after its 30th byte
    auto c = convert("LOGO", 245, 7, {"p", "i"}, true);
    // 245 pixels need 31 bytes, and 7 rows make 217. An ASSERT, because bytes 30 and 31 are
    // indexed below.
    ASSERT_EQ(c.bytes.size(), 31u * 7);
    // PictureRec must be declared before the include, whose LOGORec constant is read through its
    // fields.
    kit_test::write_file(c.dir + "/check.pas",
                         "program check;\n"
                         "type PictureRec = record XDim, YDim: Integer; PicPtr: Pointer; end;\n"
                         "const\n{$I LOGO.pas}\n"
                         "var i: Integer; p: PByte;\n"
                         "begin\n"
                         "  writeln(LOGORec.XDim, ' ', LOGORec.YDim, ' ', SizeOf(LOGO), ' ', LOGOXDim, ' ', LOGOYDim);\n"
                         "  p := LOGORec.PicPtr;\n"
                         "  for i := 0 to SizeOf(LOGO) - 1 do write(HexStr(p[i], 2));\n"
                         "  writeln;\nend.\n");
    // If fpc fails, its log is printed into the output, so the failed comparison shows why.
    std::string out =
        pcx_make::run("cd " + c.dir + " && fpc -v0 -FE. check.pas >fpc.log 2>&1 || cat fpc.log; ./check");
    EXPECT_EQ(out, dos::format("245 7 %zu 245 7\n", c.bytes.size()) + hex(c.bytes) + "\n");
    std::string pas = kit_test::read_file(c.dir + "/LOGO.pas");
    // Byte 30 is the last of the first row and byte 31 the first of the second, so neither may
    // share a line with the other.
    EXPECT_NE(pas.find("\r\n  $" + hex({c.bytes[30]}) + ",\r\n  $" + hex({c.bytes[31]}) + ","), std::string::npos);  // a row's last byte alone
}

TEST(RealCompilers, NasmAssemblesTheInclude) {
    // 9 bytes per line (a width of 72): lines of 8 bytes and of 1
    auto c = convert("PIC", 72, 5, {"asm"}, false);
    // The include emits the picture bytes and the dw adds the two dimensions, so the flat binary
    // holds 45 bytes of picture and 4 of dimensions.
    kit_test::write_file(c.dir + "/check.asm", "%include \"PIC.inc\"\n\tdw PICXDim, PICYDim\n");
    pcx_make::run("cd " + c.dir + " && nasm -w-label-orphan -f bin -o check.bin check.asm");
    std::string bin = kit_test::read_file(c.dir + "/check.bin");
    std::vector<uint8_t> want = c.bytes;
    for (uint16_t v : {uint16_t(72), uint16_t(5)}) {
        // NASM stores words low byte first: 72 becomes 48 00 and 5 becomes 05 00.
        want.push_back(uint8_t(v));
        want.push_back(uint8_t(v >> 8));
    }
    EXPECT_EQ(hex(std::vector<uint8_t>(bin.begin(), bin.end())), hex(want));
    std::string inc = kit_test::read_file(c.dir + "/PIC.inc");
    EXPECT_NE(inc.find("\r\nPICXDim\t\tequ\t 72\r\n"), std::string::npos);
}

// 24-bit PCX files written by ImageMagick are refused, narrow or wider than the line buffer.
class ImageMagick24Bit : public ::testing::TestWithParam<int> {};

TEST_P(ImageMagick24Bit, Refused) {
    int w = GetParam();
    TestMachine m("PC");
    std::string ppm = "P3\n" + std::to_string(w) + " 2\n255\n";
    for (int i = 0; i < w * 2; i++) ppm += dos::format("%d %d %d\n", (i * 5) % 256, 9, 200);
    kit_test::write_file(m.drive_path("c.ppm"), ppm);
    pcx_make::run("convert " + m.drive_path("c.ppm") + " " + m.drive_path("COLOUR.PCX"));
    std::string f = kit_test::read_file(m.drive_path("COLOUR.PCX"));
    // ImageMagick picks the PCX depth itself, so the header is checked first; a refusal of some
    // other format would not test the 24-bit case.
    ASSERT_EQ(f[65], 3);  // three planes of 8 bits
    ASSERT_EQ(f[3], 8);
    auto r = m.run(imgtocode_main, {"COLOUR", "c"});
    EXPECT_EQ(r.exit_code, 2);
    // The output name is announced before the picture is refused, yet no content may be left under
    // it.
    EXPECT_EQ(r.out, "Writing COLOUR.h\nThis program only works on monochrome PCX files\n");
    EXPECT_EQ(kit_test::read_file(m.drive_path("COLOUR.h")), "");
}

// With three planes of one byte per pixel, a scan line takes at least 12 bytes at width 4 and 600
// at width 200.
INSTANTIATE_TEST_SUITE_P(Widths, ImageMagick24Bit, ::testing::Values(4, 200),
                         kit_test::named([](int width) { return "width" + std::to_string(width); }));

}  // namespace
