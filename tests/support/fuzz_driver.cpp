// Drives a fuzz target's entry point without libFuzzer: the seed files of a
// corpus folder, then a fixed number of inputs made from them by flipping,
// cutting, repeating and inserting bytes, and plain random ones. The same
// inputs every run; a crash or a hang fails the test.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    std::vector<std::string> seeds;
    if (argc > 1)
        if (DIR* d = opendir(argv[1])) {
            while (auto* e = readdir(d)) {
                if (e->d_name[0] == '.') continue;
                std::ifstream f(std::string(argv[1]) + "/" + e->d_name, std::ios::binary);
                std::stringstream ss;
                ss << f.rdbuf();
                seeds.push_back(ss.str());
            }
            closedir(d);
        }
    std::sort(seeds.begin(), seeds.end());
    long rounds = argc > 2 ? atol(argv[2]) : 10000;
    for (auto& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    std::mt19937 rng(12345);
    for (long i = 0; i < rounds; i++) {
        std::string in;
        if (!seeds.empty() && i % 8 != 7) {
            in = seeds[rng() % seeds.size()];
            int edits = 1 + int(rng() % 8);
            for (int k = 0; k < edits && !in.empty(); k++) {
                size_t at = rng() % in.size();
                switch (rng() % 5) {
                case 0: in[at] = char(in[at] ^ (1 << (rng() % 8))); break;
                case 1: in[at] = char(rng()); break;
                case 2: in.resize(at); break;
                case 3: in.insert(at, std::string(1 + rng() % 16, char(rng()))); break;
                case 4: in.insert(at, in.substr(at, rng() % 64)); break;
                }
            }
        } else {
            in.resize(rng() % 512);
            for (auto& c : in) c = char(rng());
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    }
    printf("%zu seeds, %ld generated inputs: no crash\n", seeds.size(), rounds);
    return 0;
}
