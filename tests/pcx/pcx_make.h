// Test pictures: PCX files made byte by byte, PBM text, and the real tools
// (netpbm, ImageMagick) run on them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace pcx_make {

struct Layout {
    uint16_t width = 16, height = 2, bpl = 2;
    uint8_t planes = 1, bpp = 1, version = 5;
    int16_t hres = 75, vres = 75;
    uint16_t xmin = 0, ymin = 0;
};

inline void put16(std::string& s, size_t at, uint16_t v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8);
}

inline std::string header(const Layout& p) {
    std::string h(128, '\0');
    h[0] = 0x0A;
    h[1] = char(p.version);
    h[2] = 1;
    h[3] = char(p.bpp);
    put16(h, 4, p.xmin);
    put16(h, 6, p.ymin);
    put16(h, 8, uint16_t(p.xmin + p.width - 1));
    put16(h, 10, uint16_t(p.ymin + p.height - 1));
    put16(h, 12, uint16_t(p.hres));
    put16(h, 14, uint16_t(p.vres));
    h[65] = char(p.planes);
    put16(h, 66, p.bpl);
    return h;
}

// Run-length encoding as a PCX writer does it: runs of up to 63, and a
// code byte for every single byte with its top two bits set.
inline std::string rle(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        size_t j = i;
        while (j < bytes.size() && bytes[j] == bytes[i] && j - i < 63) j++;
        size_t n = j - i;
        if (n > 1 || (bytes[i] & 0xC0) == 0xC0) out += char(0xC0 | n);
        out += char(bytes[i]);
        i = j;
    }
    return out;
}

inline std::string file(const Layout& p, const std::vector<uint8_t>& bytes) { return header(p) + rle(bytes); }

// A repeatable stream of pseudo-random numbers.
struct Rng {
    uint32_t x;
    uint32_t operator()() { return x = x * 1664525u + 1013904223u; }
};

// A damaged file: a picture of up to max_width x max_height random pixels with
// four of its bytes changed and, when `cut`, cut short somewhere.
inline std::string damaged(Rng& next, uint16_t max_width, uint16_t max_height, bool cut) {
    Layout s;
    s.width = uint16_t(1 + next() % max_width);
    s.bpl = uint16_t((s.width + 7) / 8);
    s.height = uint16_t(1 + next() % max_height);
    std::vector<uint8_t> bytes(size_t(s.bpl) * s.height);
    for (auto& b : bytes) b = uint8_t(next() >> 24);
    std::string f = file(s, bytes);
    for (int k = 0; k < 4; k++) f[next() % f.size()] = char(next() >> 24);
    if (cut) f.resize(next() % f.size());
    return f;
}

// Runs a shell command; its standard output, or an exception when it fails.
inline std::string run(const std::string& cmd) {
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) throw std::runtime_error("cannot run " + cmd);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    int rc = pclose(f);
    if (rc != 0) throw std::runtime_error("failed (" + std::to_string(rc) + "): " + cmd);
    return out;
}

// A plain PBM picture: rows of '1' (black) and '0' (white).
inline std::string pbm(const std::vector<std::string>& rows) {
    std::string s = "P1\n" + std::to_string(rows.empty() ? 0 : rows[0].size()) + " " + std::to_string(rows.size()) + "\n";
    for (auto& r : rows) s += r + "\n";
    return s;
}

// A picture of w x h pixels from a repeatable pseudo-random pattern.
inline std::vector<std::string> pattern(int w, int h, uint32_t seed) {
    std::vector<std::string> rows;
    uint32_t x = seed * 2654435761u + 1;
    for (int y = 0; y < h; y++) {
        std::string r;
        for (int i = 0; i < w; i++) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            r += (x & 1) ? '1' : '0';
        }
        rows.push_back(r);
    }
    return rows;
}

}  // namespace pcx_make
