#include "ramdisk_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace ramdisk_test {

const std::string BANNER = "\nCHIPDISK version 1.2\nVorn Systems RAMdisk initialization utility.\n";

platform::RamdiskRom& Card::rom(size_t i) {
    size_t n = 0;
    for (auto& d : m->devices())
        if (auto* r = dynamic_cast<platform::RamdiskRom*>(d.get()); r && n++ == i) return *r;
    throw std::logic_error("no such RAMdisk ROM");
}

std::vector<uint8_t> Card::image(size_t rom_index) {
    auto& r = rom(rom_index);
    if (r.units().empty()) throw std::logic_error("the ROM has no unit");
    return r.read_unit(r.units().back());
}

Settings one_type(unsigned sectors, unsigned heads, unsigned cylinders, const std::string& bytes) {
    std::string t = "T:" + std::to_string(sectors) + "x" + std::to_string(heads) + "x" + std::to_string(cylinders);
    if (!bytes.empty()) t += "/" + bytes;
    return {{"ramdisk.rom0.types", t}};
}

std::vector<uint8_t> formatted(unsigned sectors, unsigned heads, unsigned cylinders, bool optimized) {
    Card c(one_type(sectors, heads, cylinders));
    auto r = c.run({"/c0", "/n1", "/d0", optimized ? "/fo" : "/fd"});
    if (r.exit_code != 0) throw std::runtime_error("chipdisk failed: " + r.err);
    return c.image();
}

uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
uint32_t get32(const std::vector<uint8_t>& b, size_t at) { return get16(b, at) | uint32_t(get16(b, at + 2)) << 16; }

std::string write_image(const std::vector<uint8_t>& image, const std::string& name) {
    std::string path = kit_test::temp_dir("img") + "/" + name;
    kit_test::write_file(path, std::string(image.begin(), image.end()));
    return path;
}

std::string write_sparse_image(Card& c, uint32_t from, const std::string& name) {
    auto& r = c.rom();
    const auto& u = r.units().back();
    uint32_t bytes = r.type_of(u).sector_bytes;
    std::string path = kit_test::temp_dir("img") + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    bool ok = ftruncate(fileno(f), off_t(uint64_t(r.unit_sectors(u) - from) * bytes)) == 0;
    r.each_stored_sector(u, [&](uint32_t s, const std::vector<uint8_t>& data) {
        if (s < from) return;
        ok &= fseeko(f, off_t(uint64_t(s - from) * bytes), SEEK_SET) == 0 && fwrite(data.data(), 1, data.size(), f) == data.size();
    });
    ok &= fclose(f) == 0;
    if (!ok) throw std::runtime_error("cannot write " + path);
    return path;
}

std::pair<int, std::string> shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + cmd);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int st = pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

}  // namespace ramdisk_test
