#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "kit_test.h"
#include "pcx/pcx.h"
#include "pcx_make.h"
#include "platform/dos.h"

using kit_test::TestMachine;
using pcx_make::Layout;

namespace {

struct Decoded {
    pcx_result result;
    bool checked = false, started = false;
    pcx_header header;
    std::vector<std::vector<uint8_t>> lines;
    std::vector<uint32_t> read_sizes;  // what each read asked for
};

// Decodes bytes handed out as a file gives them: up to the size asked, `piece` at most.
Decoded decode(const std::string& bytes, size_t piece = PCX_READ_SIZE) {
    Decoded d;
    size_t at = 0;
    auto read = [&](uint8_t* buf, uint32_t n) -> long {
        d.read_sizes.push_back(n);
        size_t k = std::min<size_t>({n, piece, bytes.size() - at});
        std::copy_n(bytes.data() + at, k, buf);
        at += k;
        return long(k);
    };
    pcx_client c;
    c.check = [&](const pcx_header& h) {
        d.checked = true;
        d.header = h;
    };
    c.start = [&](const pcx_header&) { d.started = true; };
    c.line = [&](const pcx_header& h, const uint8_t* line, uint16_t row) {
        EXPECT_EQ(row, d.lines.size());
        d.lines.emplace_back(line, line + h.bytes_per_line);
    };
    d.result = pcx_decode(read, c);
    return d;
}

using Lines = std::vector<std::vector<uint8_t>>;

TEST(PcxReader, FileOf128BytesIsNotPcxAnd129Passes) {
    std::string h = pcx_make::header({});
    auto d = decode(h);
    EXPECT_EQ(d.result.status, pcx_status::NOT_PCX);
    EXPECT_FALSE(d.checked);

    d = decode(h + char(0x00));
    EXPECT_EQ(d.result.status, pcx_status::DECODED);
    EXPECT_TRUE(d.checked);
    EXPECT_TRUE(d.started);
    EXPECT_TRUE(d.lines.empty());  // one byte of a two-byte line is not handed on
}

TEST(PcxReader, HeaderFields) {
    Layout s;
    s.version = 3;
    s.bpp = 1;
    s.planes = 4;
    s.xmin = 10;
    s.ymin = 20;
    s.width = 21;
    s.height = 7;
    s.bpl = 4;
    s.hres = -300;
    s.vres = 150;
    auto d = decode(pcx_make::header(s) + std::string(1, char(0)));
    const pcx_header& h = d.header;
    EXPECT_EQ(h.version, 3);
    EXPECT_EQ(h.bits_per_pixel, 1);
    EXPECT_EQ(h.planes, 4);
    EXPECT_EQ(h.xmin, 10);
    EXPECT_EQ(h.xmax, 30);
    EXPECT_EQ(h.ymax, 26);
    EXPECT_EQ(h.width, 21);
    EXPECT_EQ(h.height, 7);
    EXPECT_EQ(h.bytes_per_line, 4);
    EXPECT_EQ(h.hres, -300);
    EXPECT_EQ(h.vres, 150);
    EXPECT_EQ(h.raw[0], 0x0A);
}

struct MaskCase {
    uint16_t width;
    uint8_t mask;
};
class PcxMask : public ::testing::TestWithParam<MaskCase> {};

// The mask covers exactly the bits past the last pixel, and only in the line's last byte.
TEST_P(PcxMask, PaddingBitsOfLastByte) {
    auto c = GetParam();
    EXPECT_EQ(pcx_eol_mask(c.width), c.mask);
    Layout s;
    s.width = c.width;
    s.bpl = uint16_t((c.width + 7) / 8);
    s.height = 1;
    auto d = decode(pcx_make::file(s, std::vector<uint8_t>(s.bpl, 0x00)));
    ASSERT_EQ(d.lines.size(), 1u);
    std::vector<uint8_t> want(s.bpl, 0x00);
    want.back() = c.mask;
    EXPECT_EQ(d.lines[0], want);
}

INSTANTIATE_TEST_SUITE_P(Widths, PcxMask,
                         ::testing::Values(MaskCase{1, 0x7F}, MaskCase{2, 0x3F}, MaskCase{3, 0x1F}, MaskCase{4, 0x0F},
                                           MaskCase{5, 0x07}, MaskCase{6, 0x03}, MaskCase{7, 0x01}, MaskCase{8, 0x00},
                                           MaskCase{13, 0x07}, MaskCase{21, 0x07}, MaskCase{24, 0x00},
                                           MaskCase{1023, 0x01}, MaskCase{1024, 0x00}),
                         kit_test::named([](const MaskCase& c) { return "width" + std::to_string(c.width); }));

TEST(PcxReader, MaskGoesInLastByteOfPaddedLine) {
    // A width of 21 in 4 bytes per line: the pixel bytes are left alone.
    Layout s;
    s.width = 21;
    s.bpl = 4;
    s.height = 1;
    auto d = decode(pcx_make::header(s) + std::string("\x11\x22\x30\x00", 4));
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_EQ(d.lines[0], (std::vector<uint8_t>{0x11, 0x22, 0x30, 0x07}));
}

TEST(PcxReader, RunsAndSingleBytes) {
    Layout s;
    s.width = 64;
    s.bpl = 8;
    s.height = 1;
    // a run of five zeros, a run of zero length, single bytes, a run of a byte with its top bits set
    auto d = decode(pcx_make::header(s) + std::string("\xC5\x00\xC0\x55\x3F\xC2\xC1", 7) + "\x01");
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_EQ(d.lines[0], (std::vector<uint8_t>{0, 0, 0, 0, 0, 0x3F, 0xC1, 0xC1}));
}

TEST(PcxReader, RunCrossesLineEnd) {
    Layout s;
    s.width = 16;
    s.bpl = 2;
    s.height = 3;
    auto d = decode(pcx_make::header(s) + std::string("\xC5\xAA\x01", 3));
    EXPECT_EQ(d.lines, (Lines{{0xAA, 0xAA}, {0xAA, 0xAA}, {0xAA, 0x01}}));
}

TEST(PcxReader, HeightStopsDecodingThoughDataFollows) {
    Layout s;
    s.height = 2;
    std::string data = pcx_make::header(s) + "\x01\x02\x03\x04" + std::string(10000, '\x05');
    auto d = decode(data);
    EXPECT_EQ(d.lines, (Lines{{0x01, 0x02}, {0x03, 0x04}}));
    EXPECT_EQ(d.result.rows, 2);
    EXPECT_EQ(d.read_sizes.size(), 1u);  // done in the first read: no more reads
}

TEST(PcxReader, HeightStopsInTheMiddleOfARun) {
    Layout s;
    s.height = 1;
    auto d = decode(pcx_make::header(s) + std::string("\xFF\x7E", 2));
    EXPECT_EQ(d.lines, (Lines{{0x7E, 0x7E}}));
}

TEST(PcxReader, ShortFileGivesFewerLines) {
    Layout s;
    s.height = 10;
    auto d = decode(pcx_make::header(s) + "\x01\x02\x03");
    EXPECT_EQ(d.result.status, pcx_status::DECODED);
    EXPECT_EQ(d.lines, (Lines{{0x01, 0x02}}));
    EXPECT_EQ(d.result.rows, 1);
}

// A code byte as the last byte of a 4096-byte read takes its data byte from the next read.
TEST(PcxReader, CodeByteAtEndOfRead) {
    Layout s;
    s.width = 1024;
    s.bpl = 128;
    s.height = 40;
    std::string f = pcx_make::header(s);
    std::vector<uint8_t> want;
    while (f.size() < PCX_READ_SIZE - 1) {  // single bytes up to offset 4094
        f += char(0x11);
        want.push_back(0x11);
    }
    f += char(0xC3);  // offset 4095: the last byte of the first read
    f += char(0x99);  // offset 4096: the first of the second
    for (int i = 0; i < 3; i++) want.push_back(0x99);
    while (want.size() % 128) {
        f += char(0x22);
        want.push_back(0x22);
    }
    ASSERT_EQ(uint8_t(f[4095]), 0xC3);
    auto d = decode(f);
    EXPECT_GE(d.read_sizes.size(), 2u);
    std::vector<uint8_t> got;
    for (auto& l : d.lines) got.insert(got.end(), l.begin(), l.end());
    EXPECT_EQ(got, want);
    for (auto n : d.read_sizes) EXPECT_EQ(n, PCX_READ_SIZE);
}

// However the file's bytes arrive, the lines are the same.
TEST(PcxReader, LinesDoNotDependOnReadSizes) {
    Layout s;
    s.width = 100;
    s.bpl = 13;
    s.height = 300;
    std::vector<uint8_t> bytes;
    uint32_t x = 7;
    for (int i = 0; i < 13 * 300; i++) {
        x = x * 1103515245 + 12345;
        bytes.push_back((x >> 16) % 4 == 0 ? 0xFF : uint8_t(x >> 8));
    }
    std::string f = pcx_make::file(s, bytes);
    auto whole = decode(f);
    ASSERT_EQ(whole.lines.size(), 300u);
    for (size_t piece : {size_t(129), size_t(200), size_t(1000), size_t(4095)}) {
        auto d = decode(f, piece);
        EXPECT_EQ(d.lines, whole.lines) << "reads of " << piece;
    }
    for (int r = 0; r < 300; r++) {
        std::vector<uint8_t> want(bytes.begin() + r * 13, bytes.begin() + r * 13 + 13);
        want.back() |= pcx_eol_mask(100);
        ASSERT_EQ(whole.lines[r], want) << "row " << r;
    }
}

struct GeometryCase {
    const char* what;
    uint16_t width, height, bpl;
    const char* message;  // "" when the reader takes the header
};
class PcxGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(PcxGeometry, RefusedBeforeAnyLine) {
    auto c = GetParam();
    Layout s;
    s.width = c.width;
    s.height = c.height;
    s.bpl = c.bpl;
    auto d = decode(pcx_make::header(s) + std::string(5000, '\x00'));
    EXPECT_TRUE(d.checked);  // the tool's own check comes first
    EXPECT_EQ(d.result.message, c.message);
    if (*c.message) {
        EXPECT_EQ(d.result.status, pcx_status::BAD_HEADER);
        EXPECT_FALSE(d.started);
        EXPECT_TRUE(d.lines.empty());
    } else {
        EXPECT_EQ(d.result.status, pcx_status::DECODED);
        EXPECT_TRUE(d.started);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PcxGeometry,
    ::testing::Values(
        GeometryCase{"Bpl128", 1024, 2, 128, ""}, GeometryCase{"Width1", 1, 1, 1, ""},
        GeometryCase{"Bpl129", 1024, 2, 129, "declares 129 bytes per line, more than the 128 a line can hold"},
        GeometryCase{"Bpl65535", 8, 2, 65535, "declares 65535 bytes per line, more than the 128 a line can hold"},
        GeometryCase{"Bpl0", 8, 2, 0, "declares 0 bytes per line"},
        GeometryCase{"TooWide", 17, 2, 2, "declares a width of 17 pixels, which does not fit its 2 bytes per line"},
        // Xmax one below Xmin
        GeometryCase{"Width0", 0, 2, 2, "declares a width of 0 pixels, which does not fit its 2 bytes per line"},
        // Xmax far below Xmin: the 16-bit width wraps
        GeometryCase{"WidthWraps", 65000, 2, 2,
                     "declares a width of 65000 pixels, which does not fit its 2 bytes per line"},
        GeometryCase{"Height0", 16, 0, 2, "declares a height of 0 lines"}),
    [](const auto& info) { return std::string(info.param.what); });

// The reader on DOS files, as the tools run it.
std::vector<std::vector<uint8_t>> g_lines;
std::string g_name;

int reader_main(const platform::Args& args) {
    g_lines.clear();
    int h = pcx_open(args[0]);
    if (h < 0) {
        dos::out("File " + args[0] + " not found\n");
        dos::exit(2);
    }
    pcx_client c;
    c.line = [](const pcx_header& hd, const uint8_t* line, uint16_t) {
        g_lines.emplace_back(line, line + hd.bytes_per_line);
    };
    uint16_t n = pcx_read(h, args[0], c);
    dos::close(h);
    dos::printf("%u lines\n", n);
    return 0;
}

TEST(PcxReaderOnDos, MessagesAndExitCodes) {
    TestMachine m("PC");
    kit_test::write_file(m.drive_path("SHORT.PCX"), pcx_make::header({}));
    Layout wide;
    wide.bpl = 200;
    wide.width = 1600;
    kit_test::write_file(m.drive_path("WIDE.PCX"), pcx_make::header(wide) + std::string(400, '\0'));
    auto r = m.run(reader_main, {"SHORT.PCX"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "SHORT.PCX is not a PCX file\n");
    r = m.run(reader_main, {"WIDE.PCX"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "WIDE.PCX declares 200 bytes per line, more than the 128 a line can hold\n");
    EXPECT_TRUE(g_lines.empty());
}

TEST(PcxReaderOnDos, CodeByteAtEndOfFileRead) {
    TestMachine m("PC");
    Layout s;
    s.width = 8;
    s.bpl = 1;
    s.height = 4000;
    std::string f = pcx_make::header(s) + std::string(4095 - 128, '\x01') + "\xC2\x3C";
    f += "\x05";
    s.height = uint16_t(4095 - 128 + 3);
    f.replace(0, 128, pcx_make::header(s));
    kit_test::write_file(m.drive_path("EDGE.PCX"), f);
    auto r = m.run(reader_main, {"edge.pcx"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, dos::format("%u lines\n", 4095 - 128 + 3));
    ASSERT_EQ(g_lines.size(), size_t(4095 - 128 + 3));
    EXPECT_EQ(g_lines[4094 - 128], std::vector<uint8_t>{0x01});
    EXPECT_EQ(g_lines[4095 - 128], std::vector<uint8_t>{0x3C});
    EXPECT_EQ(g_lines[4096 - 128], std::vector<uint8_t>{0x3C});
    EXPECT_EQ(g_lines[4097 - 128], std::vector<uint8_t>{0x05});
}

// Real files: 1-bit pictures written by netpbm's ppmtopcx, decoded by the
// reader and compared pixel for pixel with ImageMagick's decoding, through the palette.
struct RealCase {
    const char* what;
    int width, height;
};
class PcxRealFiles : public ::testing::TestWithParam<RealCase> {};

TEST_P(PcxRealFiles, SameAsImageMagick) {
    auto c = GetParam();
    std::string dir = kit_test::temp_dir("real");
    auto rows = pcx_make::pattern(c.width, c.height, uint32_t(c.width * 31 + c.height));
    if (c.height > 2) rows[1] = std::string(size_t(c.width), '1');  // a black row: long runs
    kit_test::write_file(dir + "/p.pbm", pcx_make::pbm(rows));
    pcx_make::run("ppmtopcx " + dir + "/p.pbm > " + dir + "/p.pcx 2>/dev/null");
    std::string f = kit_test::read_file(dir + "/p.pcx");
    std::string gray = pcx_make::run("convert " + dir + "/p.pcx -depth 8 gray:-");
    ASSERT_EQ(gray.size(), size_t(c.width * c.height));

    auto d = decode(f);
    ASSERT_EQ(d.result.status, pcx_status::DECODED);
    EXPECT_EQ(d.header.width, c.width);
    ASSERT_EQ(d.lines.size(), size_t(c.height));
    // The reader's bits and ImageMagick's pixels are the same picture: one
    // grey level for each bit value, the same at every pixel. ImageMagick's
    // choice of level for a bit need not follow the file's palette, so the
    // palette decides the colours instead: through it the bits give back the
    // picture drawn ('1' black).
    int level_of[2] = {-1, -1};
    int differ = 0;
    auto palette_black = [&](int bit) {
        const uint8_t* rgb = d.header.raw + 16 + 3 * bit;  // 16-colour palette, entry `bit`
        return rgb[0] + rgb[1] + rgb[2] < 3 * 128;
    };
    ASSERT_NE(palette_black(0), palette_black(1));
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++) {
            int bit = (d.lines[y][x / 8] >> (7 - x % 8)) & 1;
            int im = uint8_t(gray[size_t(y * c.width + x)]);
            if (level_of[bit] < 0) level_of[bit] = im;
            if (level_of[bit] != im) differ++;
            if (palette_black(bit) != (rows[y][x] == '1')) differ++;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_NE(level_of[0], level_of[1]);
    // the padding bits past the width are set
    for (auto& l : d.lines) EXPECT_EQ(l.back() & pcx_eol_mask(uint16_t(c.width)), pcx_eol_mask(uint16_t(c.width)));
}

INSTANTIATE_TEST_SUITE_P(Pictures, PcxRealFiles,
                         ::testing::Values(RealCase{"Logo16x2", 16, 2}, RealCase{"W13", 13, 9}, RealCase{"W21", 21, 5},
                                           RealCase{"W24", 24, 6}, RealCase{"W1", 1, 3}, RealCase{"W255", 255, 40},
                                           RealCase{"Tall", 64, 900}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
