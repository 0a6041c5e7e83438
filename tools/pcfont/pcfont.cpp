// pcfont FONT.psf.gz OUT.inc NAME
//
// Writes the 256 glyphs of the PC character set (code page 437: 0 blank,
// 1 a smiling face, ...) taken from a console font with a Unicode table, as a
// C++ array NAME of 256 x (rows x bytes a row) bytes, most significant bit
// leftmost. The font must be 16 pixels wide and 28 high; a character the font
// lacks is blank and named on standard error.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Code page 437 in Unicode, by code.
const uint16_t CP437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

int fail(const std::string& msg) {
    fprintf(stderr, "pcfont: %s\n", msg.c_str());
    return 1;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Decodes one UTF-8 sequence at b[i], moving i past it.
uint32_t utf8(const std::vector<uint8_t>& b, size_t& i) {
    uint8_t c = b[i++];
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = more == 3 ? c & 0x07 : more == 2 ? c & 0x0F : more == 1 ? c & 0x1F : c;
    while (more-- > 0 && i < b.size()) cp = cp << 6 | (b[i++] & 0x3F);
    return cp;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: pcfont FONT.psf.gz OUT.inc NAME");
    gzFile in = gzopen(argv[1], "rb");
    if (!in) return fail(std::string("cannot open ") + argv[1]);
    std::vector<uint8_t> f;
    uint8_t buf[65536];
    for (int n; (n = gzread(in, buf, sizeof buf)) > 0;) f.insert(f.end(), buf, buf + n);
    gzclose(in);
    // PSF 2 only: magic, version, header size, flags, glyph count, bytes a glyph, height, width.
    if (f.size() < 32 || le32(f, 0) != 0x864AB572) return fail("not a PSF 2 font");
    uint32_t header = le32(f, 8), flags = le32(f, 12), count = le32(f, 16), bytes = le32(f, 20);
    uint32_t height = le32(f, 24), width = le32(f, 28);
    if (width != 16 || height != 28 || bytes != 56) return fail("the font is not 16 x 28");
    if (!(flags & 1)) return fail("the font has no Unicode table");
    size_t table = header + size_t(count) * bytes;
    if (f.size() < table) return fail("the font is cut short");
    std::map<uint32_t, uint32_t> glyph_of;
    size_t i = table;
    for (uint32_t g = 0; g < count && i < f.size(); g++) {
        bool sequence = false;
        while (i < f.size() && f[i] != 0xFF) {
            if (f[i] == 0xFE) sequence = true, i++;
            else {
                uint32_t cp = utf8(f, i);
                if (!sequence) glyph_of.emplace(cp, g);
            }
        }
        i++;
    }
    std::ofstream out(argv[2]);
    out << "// Made by pcfont from " << argv[1] << ": the PC character set, 16 x 28, 56 bytes a glyph.\n";
    out << "const uint8_t " << argv[3] << "[256 * 56] = {\n";
    for (int c = 0; c < 256; c++) {
        auto it = c == 0 ? glyph_of.end() : glyph_of.find(CP437[c]);
        // the pointers right and left as the font may draw them
        if (it == glyph_of.end() && CP437[c] == 0x25BA) it = glyph_of.find(0x25B6);
        if (it == glyph_of.end() && CP437[c] == 0x25C4) it = glyph_of.find(0x25C0);
        if (c != 0 && it == glyph_of.end()) fprintf(stderr, "pcfont: no glyph for %02X (U+%04X): blank\n", c, CP437[c]);
        out << "   ";
        for (int k = 0; k < 56; k++) out << " " << (it == glyph_of.end() ? 0 : int(f[header + it->second * 56 + k])) << ",";
        out << "  // " << c << "\n";
    }
    out << "};\n";
    return out ? 0 : fail(std::string("cannot write ") + argv[2]);
}
