// A RAMdisk unit's file system as a damaged image may hold it: the input laid
// over the first bytes of a 64 KB image (boot sector, FATs, root directory).
// Opening never crashes; a file system opened writable is walked, read and
// changed, and must then open writable again: what the kit writes keeps it whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fat/fat_volume.h"

namespace fat = platform::fat;

namespace {

void walk(fat::Volume& v, fat::Volume::Path folder, int depth) {
    std::vector<fat::Entry> entries;
    if (depth > 4 || v.list(folder, entries)) return;
    for (auto& e : entries) {
        fat::Volume::Path p = folder;
        p.push_back(e.name);
        if (e.attr & fat::attr::FOLDER) {
            walk(v, p, depth + 1);
            continue;
        }
        std::shared_ptr<fat::Node> f;
        if (v.open(p, false, &f)) continue;
        std::vector<uint8_t> buf(std::min<uint32_t>(f->size, 70000));
        int error = 0;
        v.read(*f, 0, buf.data(), uint32_t(buf.size()), &error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(65536, 0);
    std::copy(data, data + std::min(size, image.size()), image.begin());
    fat::ImageSectors disk(image);
    long start = fat::partition_start(disk);
    if (start < 0) return 0;
    fat::WindowSectors part(disk, uint32_t(start));
    std::string why;
    auto v = fat::Volume::open(part, &why);
    if (!v) return 0;
    walk(*v, {}, 0);
    if (v->read_only()) return 0;
    // Changes of every kind, then the file system must still add up.
    std::shared_ptr<fat::Node> f;
    int error = 0;
    std::vector<uint8_t> bytes(3000, 0x5A);
    if (v->create({"NEW.TXT"}, &f) == 0) {
        v->write(*f, 0, bytes.data(), uint32_t(bytes.size()), &error);
        v->write(*f, 5000, bytes.data(), 10, &error);
        v->truncate(*f, 100);
    }
    v->make_folder({"SUB"});
    if (v->create({"SUB", "IN.BIN"}, &f) == 0) v->write(*f, 0, bytes.data(), uint32_t(bytes.size()), &error);
    std::vector<fat::Entry> root;
    if (v->list({}, root) == 0 && !root.empty()) {
        v->rename({root[0].name}, {"SUB", "MOVED"}, true);
        if (root.size() > 1) v->remove({root[1].name});
    }
    v->remove_folder({"SUB"});
    auto again = fat::Volume::open(part, &why);
    if (!again || again->read_only()) abort();  // the kit's own writes broke the file system
    return 0;
}
