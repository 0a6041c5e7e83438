// Many generated and mutated files through the fuzz target's entry point.
#include <gtest/gtest.h>

#include <random>

#include "pcx/pcx.h"
#include "pcx_fuzz_entry.h"
#include "pcx_make.h"

namespace {

// A well-formed picture of random geometry and contents.
std::string generated(std::mt19937& rng) {
    // Values on both sides of the 128-byte line limit, plus zero and the 16-bit maximum.
    static const uint16_t bpls[] = {0, 1, 2, 3, 64, 127, 128, 129, 200, 65535};
    pcx_make::Layout s;
    s.bpl = rng() % 3 ? uint16_t(1 + rng() % 128) : bpls[rng() % 10];
    // Usually a width that fits the line, 1 to 8 * bpl; one time in eight any 16-bit value. The
    // max keeps the modulus above zero when bpl is 0.
    s.width = rng() % 8 ? uint16_t(1 + rng() % (8 * std::max<int>(s.bpl, 1))) : uint16_t(rng());
    s.height = rng() % 8 ? uint16_t(1 + rng() % 60) : uint16_t(rng() % 3);
    s.planes = rng() % 4 ? 1 : uint8_t(rng());
    s.bpp = rng() % 4 ? 1 : uint8_t(rng());
    s.xmin = rng() % 4 ? 0 : uint16_t(rng());
    // The cap of 300 keeps a declared 65535 bytes per line from allocating megabytes, so such a
    // file holds less data than its header promises.
    std::vector<uint8_t> bytes(size_t(std::min<int>(s.bpl, 300)) * s.height + rng() % 50);
    int kind = rng() % 3;
    // Kind 0 is noise, kind 1 gives runs of 0x00 and 0xFF, and kind 2 sets the top two bits so
    // that even single bytes need a code byte.
    for (auto& b : bytes) b = kind == 0 ? uint8_t(rng()) : kind == 1 ? uint8_t(rng() % 2 ? 0 : 0xFF) : uint8_t(0xC0 | rng());
    return pcx_make::file(s, bytes);
}

void mutate(std::string& f, std::mt19937& rng) {
    int n = 1 + rng() % 8;
    // A truncation at offset 0 empties the string, and the loop must then stop because the next
    // step takes a remainder by its size.
    for (int i = 0; i < n && !f.empty(); i++) {
        size_t at = rng() % f.size();
        switch (rng() % 5) {
        case 0: f[at] = char(f[at] ^ (1 << (rng() % 8))); break;
        case 1: f[at] = char(rng()); break;
        case 2: f.resize(at); break;
        case 3: f.insert(at, std::string(1 + rng() % 5000, char(rng()))); break;
        case 4: f[at] = char(0xC0 | (rng() & 0x3F)); break;  // a code byte
        }
    }
}

TEST(PcxFuzzInputs, GeneratedAndMutatedFilesKeepTheReadersPromises) {
    std::mt19937 rng(20251231);
    int failures = 0;
    for (int i = 0; i < 6000 && failures < 5; i++) {
        std::string f = generated(rng);
        // Even inputs stay as generated, odd ones are damaged.
        if (i % 2) mutate(f, rng);
        std::string broken = pcx_fuzz_one(reinterpret_cast<const uint8_t*>(f.data()), f.size());
        if (!broken.empty()) {
            failures++;
            ADD_FAILURE() << "input " << i << " (" << f.size() << " bytes): " << broken;
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(PcxFuzzInputs, SmallAndBoundaryInputs) {
    // Sizes around the 128-byte header and around multiples of the 4096-byte read.
    for (size_t n : {size_t(0), size_t(1), size_t(127), size_t(128), size_t(129), size_t(4095), size_t(4096),
                     size_t(4097), size_t(8193)})
        for (int fill : {0x00, 0xC1, 0xFF}) {
            std::string f(n, char(fill));
            EXPECT_EQ(pcx_fuzz_one(reinterpret_cast<const uint8_t*>(f.data()), f.size()), "") << n << " " << fill;
        }
}

}  // namespace
