/*
 * Reads and changes a FAT12 or FAT16 file system on top of a plain sector interface. Mounting
 * loads the whole first FAT into memory and checks the structure; damage found there leaves the
 * volume readable but refuses changes. A path is packed part by part into 11-byte names, walked
 * folder by folder, and ends at a slot, the sector and offset of a directory entry. Open files
 * share one node per slot, holding the size and cluster chain. Directory and data sectors are
 * written at once, while FAT changes collect in memory until flush() writes them to each FAT copy,
 * so an operation that touches the FAT must end with it.
 */
#include "platform/fat/fat_volume.h"

#include <algorithm>
#include <cstring>

namespace platform::fat {

namespace {

// These four build little-endian values byte by byte, so they work at odd addresses, which FAT12
// entries need.
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is widened to unsigned first, since shifting it as an int could reach the sign bit.
uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Lower case is refused here, so callers must convert to upper case first. Bytes from 128 up pass
// whatever the code page.
bool allowed(uint8_t c) {
    if (c >= 128 || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The test for zero is needed because strchr also finds the string's terminating zero.
    return c && strchr("!#$%&'()-@^_`{}~", c);
}

// Directory entry fields.
constexpr int E_ATTR = 11, E_TIME = 22, E_DATE = 24, E_CLUSTER = 26, E_SIZE = 28;
// A long-name entry is known by its attribute byte, which includes the label bit. Scans for labels
// must therefore rule out long names as well.
constexpr uint8_t DELETED = 0xE5, LONG_NAME = 0x0F;

// The names are padded with spaces and have no terminating zero, so they are compared as 11 bytes
// with memcmp.
const uint8_t DOT[11] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
const uint8_t DOTDOT[11] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// The key of an open file is the place of its directory entry: sector 19, offset 64 gives
// 0x130040. Offsets fit in 16 bits, so two slots cannot share a key.
uint64_t key_of(uint32_t sector, uint16_t at) { return uint64_t(sector) << 16 | at; }

}  // namespace

// Only whole sectors count: an image of 1000000 bytes with offset 512 and 512-byte sectors has
// 1952, and the odd bytes at its end are out of reach. An offset at or past the end gives 0
// sectors, so reads and writes then fail. sector_bytes must not be 0.
ImageSectors::ImageSectors(std::vector<uint8_t>& image, uint64_t offset, uint32_t sector_bytes)
    : image_(image), offset_(offset), bytes_(sector_bytes),
      count_(image.size() > offset ? uint32_t(std::min<uint64_t>((image.size() - offset) / sector_bytes, 0xFFFFFFFF)) : 0) {}

// `out` must have room for a full sector. The position is computed in 64 bits so that large images
// do not wrap.
bool ImageSectors::read(uint32_t s, uint8_t* out) const {
    if (s >= count_) return false;
    memcpy(out, image_.data() + offset_ + uint64_t(s) * bytes_, bytes_);
    return true;
}

bool ImageSectors::write(uint32_t s, const uint8_t* in) {
    if (s >= count_) return false;
    memcpy(image_.data() + offset_ + uint64_t(s) * bytes_, in, bytes_);
    return true;
}

// Years are held to 1980..2107, the range of the 7-bit year field; the other fields are not
// checked and must be in range. 1995-06-15 13:45:30 gives date 0x1ECF and time 0x6DAF. Seconds are
// halved, so an odd second is lost.
Stamp Stamp::of(int year, int month, int day, int hour, int minute, int second) {
    Stamp s;
    if (year < 1980) year = 1980;
    if (year > 2107) year = 2107;
    s.date = uint16_t((year - 1980) << 9 | month << 5 | day);
    s.time = uint16_t(hour << 11 | minute << 5 | second / 2);
    return s;
}

// Makes the padded, upper-case form that directory entries hold: "readme.txt" becomes "README
// TXT". An empty base, a second dot or a character that is not allowed gives false, and `out` may
// then be partly filled. "." and ".." fail too, because their base is empty.
bool pack_name(const std::string& name, uint8_t out[11], bool wildcards) {
    memset(out, ' ', 11);
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || ext.find('.') != std::string::npos) return false;
    auto fill = [&](const std::string& part, uint8_t* to, size_t width) {
        for (size_t i = 0; i < part.size(); i++) {
            uint8_t c = uint8_t(part[i]);
            if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
            // A star fills the rest of its part with question marks and ends it, so "*.c" becomes
            // eight question marks, then "C" and two spaces. Whatever follows the star in that
            // part is ignored.
            if (wildcards && c == '*') {
                for (size_t k = i; k < width; k++) to[k] = '?';
                return true;
            }
            if (!(allowed(c) || (wildcards && c == '?'))) return false;
            if (i < width) to[i] = c;  // a longer part is cut, as DOS cuts it
        }
        return true;
    };
    if (!fill(base, out, 8) || !fill(ext, out + 8, 3)) return false;
    // A first byte of 0xE5 would mark the entry as deleted, so it is stored as 0x05; unpack_name()
    // turns it back.
    if (out[0] == DELETED) out[0] = 0x05;
    return true;
}

// The reverse of pack_name(): padding is dropped, and the dot appears only when there is an
// extension.
std::string unpack_name(const uint8_t n[11]) {
    std::string base(reinterpret_cast<const char*>(n), 8), ext(reinterpret_cast<const char*>(n + 8), 3);
    if (!base.empty() && uint8_t(base[0]) == 0x05) base[0] = char(DELETED);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    return ext.empty() ? base : base + "." + ext;
}

// A question mark also matches the padding spaces, so a pattern of eight question marks finds
// shorter names too. Both names must be in packed form.
bool name_matches(const uint8_t pattern[11], const uint8_t name[11]) {
    for (int i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

// Returns the sector where the file system begins: the start of the first partition, 0 for a disk
// without partitions, or -1 with the reason in `why` if that is given. Only the first entry of the
// partition table is looked at.
long partition_start(const Sectors& disk, std::string* why) {
    auto say = [&](const char* w) {
        if (why) *why = w;
        return -1L;
    };
    if (disk.count() == 0 || disk.bytes() < 512) return say("no sectors");
    std::vector<uint8_t> s(disk.bytes());
    if (!disk.read(0, s.data())) return say("its first sector cannot be read");
    if (std::all_of(s.begin(), s.end(), [](uint8_t b) { return b == 0; })) return say("no file system (all zeros)");
    // An unpartitioned disk's boot sector can carry the same two signature bytes. The entry must
    // therefore also have a plausible flag, a FAT type and a start within the disk; otherwise the
    // boot sector test below decides.
    if (s[510] == 0x55 && s[511] == 0xAA) {
        const uint8_t* e = &s[0x1BE];
        uint8_t type = e[4];
        uint32_t start = get32(e + 8);
        if ((e[0] == 0 || e[0] == 0x80) && (type == 1 || type == 4 || type == 6 || type == 0x0E) && start > 0 &&
            start < disk.count())
            return long(start);
    }
    // A boot sector with its parameter block in sector 0 (a disk without partitions).
    if ((s[0] == 0xEB || s[0] == 0xE9) && get16(&s[0x0B]) == disk.bytes() && s[0x10] >= 1 && s[0x10] <= 2) return 0;
    return say("no FAT partition and no boot sector");
}

// The volume keeps using `disk` after this returns, so `disk` must outlive it. A damaged file
// system still opens, read-only; null means that it could not be mounted at all.
std::unique_ptr<Volume> Volume::open(Sectors& disk, std::string* why) {
    std::unique_ptr<Volume> v(new Volume(disk));
    if (!v->mount(why)) return nullptr;
    return v;
}

// Failures that leave the layout unknown return false, while inconsistencies in a known layout go
// to damaged() and the mount succeeds. For 2880 sectors of 512 bytes, with 1 reserved, 2 FATs of 9
// sectors, 224 root entries and 1 sector per cluster, the root starts at 19, data at 33, and there
// are 2847 clusters.
bool Volume::mount(std::string* why) {
    auto fail = [&](const std::string& w) {
        if (why) *why = w;
        return false;
    };
    bps_ = disk_.bytes();
    if (bps_ < 512 || disk_.count() == 0) return fail("no sectors");
    std::vector<uint8_t> b(bps_);
    if (!disk_.read(0, b.data())) return fail("the boot sector cannot be read");
    // All later arithmetic uses the unit's sector size, so the two must agree.
    if (get16(&b[0x0B]) != bps_) return fail("the boot sector's bytes per sector are not the unit's");
    spc_ = b[0x0D];
    reserved_ = get16(&b[0x0E]);
    fats_ = b[0x10];
    root_entries_ = get16(&b[0x11]);
    // The 16-bit count is 0 when the total does not fit in it, and the 32-bit field then holds it.
    total_ = get16(&b[0x13]) ? get16(&b[0x13]) : get32(&b[0x20]);
    media_ = b[0x15];
    fat_sectors_ = get16(&b[0x16]);
    if (spc_ == 0 || (spc_ & (spc_ - 1))) return fail("the sectors per cluster are not a power of 2");
    if (reserved_ == 0 || fats_ < 1 || fats_ > 2 || fat_sectors_ == 0 || root_entries_ == 0 || media_ < 0xF0)
        return fail("the boot sector holds no FAT parameter block");
    if (total_ > disk_.count()) return fail("the file system is larger than its unit");
    root_start_ = reserved_ + fats_ * fat_sectors_;
    // Rounds up to whole sectors: 224 entries of 32 bytes are 7168 bytes, 14 sectors of 512.
    root_sectors_ = (root_entries_ * 32 + bps_ - 1) / bps_;
    data_start_ = root_start_ + root_sectors_;
    if (data_start_ + spc_ > total_) return fail("the file system has no room for data");
    clusters_ = (total_ - data_start_) / spc_;
    if (clusters_ >= 65525) return fail("FAT32 is not read");
    // The number of clusters alone decides the width of a FAT entry; the type text in the boot
    // sector is not consulted.
    bits_ = clusters_ < 4085 ? 12 : 16;
    eoc_min_ = bits_ == 12 ? 0xFF8 : 0xFFF8;
    bad_ = bits_ == 12 ? 0xFF7 : 0xFFF7;
    // Clusters are numbered from 2, so the FAT needs two entries more than there are clusters.
    // Nine sectors of 512 bytes hold 3072 entries of 12 bits, enough for 2847 + 2. fat_get()
    // relies on this, as it does not check its index.
    if (uint64_t(fat_sectors_) * bps_ * 8 / uint32_t(bits_) < clusters_ + 2) return fail("the FAT is too short for its clusters");
    // Must come before the comparison of the FATs, which reuses `b` as its buffer.
    if (b[0x26] == 0x29) boot_label_ = std::string(reinterpret_cast<const char*>(&b[0x2B]), 11);
    fat_.assign(size_t(fat_sectors_) * bps_, 0);
    fat_dirty_.assign(fat_sectors_, false);
    for (uint32_t i = 0; i < fat_sectors_; i++)
        if (!disk_.read(reserved_ + i, &fat_[size_t(i) * bps_])) return fail("the FAT cannot be read");
    for (uint32_t k = 1; k < fats_; k++)
        for (uint32_t i = 0; i < fat_sectors_; i++) {
            if (!disk_.read(reserved_ + k * fat_sectors_ + i, b.data()) || memcmp(b.data(), &fat_[size_t(i) * bps_], bps_)) {
                // The first FAT stays the one in use. Setting k to fats_ ends the outer loop too,
                // so only the first difference is reported.
                damaged("the two FATs differ (sector " + std::to_string(i) + ")");
                k = fats_;
                break;
            }
        }
    check();
    return true;
}

// Keeps the first reason only, since later findings often follow from it. Nothing here makes the
// volume writable again.
void Volume::damaged(const std::string& why) {
    if (!read_only_) note_ = why;
    read_only_ = true;
}

// The whole file system adds up: every chain within the disk, every entry's
// clusters its own and as many as its size needs, no cluster lost.
void Volume::check() {
    // The low byte of FAT entry 0 repeats the media byte.
    if ((fat_get(0) & 0xFF) != media_) damaged("the FAT's first entry does not match the media byte");
    // This count is what allocate() checks against and what release() adds to, so it has to be
    // right from the start.
    free_ = 0;
    for (uint32_t c = 2; c < clusters_ + 2; c++) {
        uint32_t v = fat_get(c);
        if (v == 0) free_++;
        else if (v == 1 || (v >= clusters_ + 2 && v < bad_)) damaged("cluster " + std::to_string(c) + " leads off the disk");
    }
    std::vector<uint8_t> owned(clusters_ + 2, 0);
    // Follows one chain, marking its clusters and counting them in `count`. A chain that loops
    // meets its own marks and is reported as sharing a cluster, so the walk always ends.
    auto claim = [&](uint32_t first, const std::string& what, uint32_t* count) {
        *count = 0;
        for (uint32_t c = first;;) {
            if (c < 2 || c >= clusters_ + 2) {
                damaged(what + " leads off the disk");
                return;
            }
            if (owned[c]) {
                damaged(what + " shares cluster " + std::to_string(c));
                return;
            }
            owned[c] = 1;
            ++*count;
            uint32_t v = fat_get(c);
            if (end_of_chain(v)) return;
            if (v == 0 || v == bad_) {
                damaged(what + " ends in a free or bad cluster");
                return;
            }
            c = v;
        }
    };
    struct Todo {
        Folder f;
        std::string path;
        int depth;
    };
    std::vector<Todo> todo{{{true, 0}, "\\", 0}};
    std::vector<uint8_t> s(bps_);
    // Folders wait on an explicit list instead of in recursive calls, and the walk stops at the
    // first damage.
    while (!todo.empty() && !read_only_) {
        Todo t = todo.back();
        todo.pop_back();
        bool ended = false;
        for (uint32_t sec : folder_sectors(t.f)) {
            if (ended) break;
            if (!read_sector(sec, s.data())) {
                damaged("the folder " + t.path + " cannot be read");
                break;
            }
            for (uint32_t at = 0; at < bps_; at += 32) {
                const uint8_t* e = &s[at];
                // A first byte of 0 ends the whole folder, not just this sector.
                if (e[0] == 0) {
                    ended = true;
                    break;
                }
                if (e[0] == DELETED || (e[E_ATTR] & 0x3F) == LONG_NAME || (e[E_ATTR] & attr::LABEL)) continue;
                // These two entries point back at this folder and its parent; following them would
                // claim clusters already owned.
                if (!t.f.root && (!memcmp(e, DOT, 11) || !memcmp(e, DOTDOT, 11))) continue;
                std::string name = t.path + unpack_name(e);
                uint32_t first = get16(e + E_CLUSTER), size = get32(e + E_SIZE), n = 0;
                if (e[E_ATTR] & attr::FOLDER) {
                    if (t.depth >= 32) {
                        damaged("folders nest too deep at " + name);
                        break;
                    }
                    claim(first, "the folder " + name, &n);
                    if (!read_only_) todo.push_back({{false, first}, name + "\\", t.depth + 1});
                } else if (first == 0) {
                    if (size) damaged(name + " has a size and no clusters");
                } else {
                    claim(first, name, &n);
                    // The chain must be exactly as long as the size needs: 5000 bytes in clusters
                    // of 2048 need 3. An empty file must have no cluster at all, so size 0 with a
                    // chain counts as damage.
                    if (!read_only_ && n != (uint64_t(size) + cluster_bytes() - 1) / cluster_bytes())
                        damaged("the size of " + name + " does not match its clusters");
                }
                if (read_only_) break;
            }
        }
    }
    // Owners are fully known only if the walk went to its end; after an early stop, clusters not
    // yet visited would wrongly look lost.
    if (read_only_) return;
    for (uint32_t c = 2; c < clusters_ + 2; c++)
        if (!owned[c] && fat_get(c) != 0 && fat_get(c) != bad_) {
            damaged("cluster " + std::to_string(c) + " is in use but in no file");
            return;
        }
}

// A 12-bit entry takes one and a half bytes. Cluster 4 is at byte 6 and uses the low 12 bits of
// the word there; cluster 5 is at byte 7 and uses the high 12.
uint32_t Volume::fat_get(uint32_t c) const {
    if (bits_ == 16) return get16(&fat_[size_t(c) * 2]);
    size_t off = c + c / 2;
    uint32_t v = get16(&fat_[off]);
    return c & 1 ? v >> 4 : v & 0xFFF;
}

// Changes the FAT in memory only; flush() writes it out. free_ is not adjusted here, that is up to
// allocate() and release().
void Volume::fat_set(uint32_t c, uint32_t v) {
    size_t off;
    if (bits_ == 16) {
        off = size_t(c) * 2;
        put16(&fat_[off], v);
    } else {
        off = c + c / 2;
        uint32_t w = get16(&fat_[off]);
        // Two 12-bit entries share a byte, so the neighbour's 4 bits are kept.
        w = c & 1 ? (w & 0x000F) | (v & 0xFFF) << 4 : (w & 0xF000) | (v & 0xFFF);
        put16(&fat_[off], w);
    }
    fat_dirty_[off / bps_] = true;
    // An entry can straddle two sectors: with 512-byte sectors, cluster 341 lies in bytes 511 and
    // 512, so both must be marked.
    fat_dirty_[(off + 1) / bps_] = true;
}

// Lists the clusters of a chain in order. `ok` becomes false when the chain leaves the disk or
// does not end; the clusters gathered so far are still returned. A first cluster of 0 is an empty
// file, with an empty list and `ok` true.
std::vector<uint32_t> Volume::chain_of(uint32_t first, bool* ok) const {
    std::vector<uint32_t> out;
    if (ok) *ok = true;
    for (uint32_t c = first; c >= 2 && c < clusters_ + 2;) {
        out.push_back(c);
        // More entries than the volume has clusters means a loop.
        if (out.size() > clusters_) break;
        uint32_t v = fat_get(c);
        if (end_of_chain(v)) return out;
        c = v;
    }
    if (ok) *ok = first == 0;
    return out;
}

// Hides the difference between the root, a fixed run of sectors, and other folders, which are
// cluster chains like files.
std::vector<uint32_t> Volume::folder_sectors(const Folder& f) const {
    std::vector<uint32_t> out;
    if (f.root) {
        for (uint32_t i = 0; i < root_sectors_; i++) out.push_back(root_start_ + i);
    } else {
        for (uint32_t c : chain_of(f.cluster))
            for (uint32_t i = 0; i < spc_; i++) out.push_back(first_sector(c) + i);
    }
    return out;
}

// The limit is the file system's own size, which may be smaller than the unit beneath it.
bool Volume::read_sector(uint32_t s, uint8_t* out) const { return s < total_ && disk_.read(s, out); }
bool Volume::write_sector(uint32_t s, const uint8_t* in) { return s < total_ && disk_.write(s, in); }

// Writes the changed sectors to each copy of the FAT, so that the copies stay equal and the next
// mount does not report a difference.
bool Volume::flush() {
    bool ok = true;
    for (uint32_t i = 0; i < fat_sectors_; i++) {
        if (!fat_dirty_[i]) continue;
        for (uint32_t k = 0; k < fats_; k++) ok &= write_sector(reserved_ + k * fat_sectors_ + i, &fat_[size_t(i) * bps_]);
        fat_dirty_[i] = false;
    }
    return ok;
}

std::string Volume::label() const {
    std::vector<uint8_t> s(bps_);
    for (uint32_t sec : folder_sectors({true, 0})) {
        if (!read_sector(sec, s.data())) break;
        for (uint32_t at = 0; at < bps_; at += 32) {
            const uint8_t* e = &s[at];
            if (e[0] == 0) goto none;
            // The long-name test is needed because such entries have the label bit set as well.
            if (e[0] != DELETED && (e[E_ATTR] & 0x3F) != LONG_NAME && (e[E_ATTR] & attr::LABEL)) {
                std::string l(reinterpret_cast<const char*>(e), 11);
                while (!l.empty() && l.back() == ' ') l.pop_back();
                return l;
            }
        }
    }
// Without a label entry in the root, the one from the boot sector is used; it may be empty.
none:
    std::string l = boot_label_;
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return l;
}

void Volume::entry_of(const uint8_t raw[32], Entry* e) const {
    memcpy(e->raw, raw, 11);
    if (e->raw[0] == 0x05) e->raw[0] = DELETED;
    e->name = unpack_name(raw);
    e->attr = raw[E_ATTR];
    e->stamp.time = get16(raw + E_TIME);
    e->stamp.date = get16(raw + E_DATE);
    e->size = get32(raw + E_SIZE);
    e->cluster = get16(raw + E_CLUSTER);
}

// Looks for an exact packed name, without wildcards. `slot` and `e` may be null and are filled
// only when the name is found, so callers must not use them after an error.
int Volume::find_in(const Folder& f, const uint8_t name[11], Slot* slot, Entry* e) {
    std::vector<uint8_t> s(bps_);
    for (uint32_t sec : folder_sectors(f)) {
        if (!read_sector(sec, s.data())) return err::ACCESS_DENIED;
        for (uint32_t at = 0; at < bps_; at += 32) {
            const uint8_t* r = &s[at];
            if (r[0] == 0) return err::FILE_NOT_FOUND;
            if (r[0] == DELETED || (r[E_ATTR] & 0x3F) == LONG_NAME || (r[E_ATTR] & attr::LABEL)) continue;
            if (memcmp(r, name, 11) == 0) {
                if (slot) *slot = {sec, uint16_t(at)};
                if (e) entry_of(r, e);
                return 0;
            }
        }
    }
    return err::FILE_NOT_FOUND;
}

// An empty path is the root. Any failure on the way, even an unreadable sector, is reported as
// path not found, and `out` is then left alone.
int Volume::walk(const Path& folder, Folder* out) {
    Folder f{true, 0};
    for (auto& part : folder) {
        uint8_t n[11];
        Entry e;
        if (!pack_name(part, n) || find_in(f, n, nullptr, &e) != 0 || !(e.attr & attr::FOLDER))
            return err::PATH_NOT_FOUND;
        // A folder entry with cluster 0 is taken as the root, not as an empty chain.
        f = e.cluster ? Folder{false, e.cluster} : Folder{true, 0};
    }
    *out = f;
    return 0;
}

// The root has no directory entry, so an empty path fails here. A missing parent gives path not
// found, and a missing last part gives file not found. In the second case `parent` and `packed`
// are already filled, which make_entry(), rename() and make_folder() rely on to create the entry.
int Volume::locate(const Path& p, Folder* parent, Slot* slot, Entry* e, uint8_t packed[11]) {
    if (p.empty()) return err::PATH_NOT_FOUND;
    Folder f;
    if (int r = walk(Path(p.begin(), p.end() - 1), &f)) return r;
    if (!pack_name(p.back(), packed)) return err::PATH_NOT_FOUND;
    if (parent) *parent = f;
    return find_in(f, packed, slot, e);
}

int Volume::read_entry(const Slot& s, uint8_t raw[32]) {
    std::vector<uint8_t> b(bps_);
    if (!read_sector(s.sector, b.data())) return err::ACCESS_DENIED;
    memcpy(raw, &b[s.at], 32);
    return 0;
}

// Reads the sector afresh before changing its 32 bytes, so changes just made to neighbouring
// entries, as by drop_long_name(), are kept.
int Volume::put_entry(const Slot& s, const uint8_t raw[32]) {
    std::vector<uint8_t> b(bps_);
    if (!read_sector(s.sector, b.data())) return err::ACCESS_DENIED;
    memcpy(&b[s.at], raw, 32);
    return write_sector(s.sector, b.data()) ? 0 : err::ACCESS_DENIED;
}

// Takes `n` clusters, not necessarily adjacent, and links them into a chain of their own; the
// caller attaches it to a file or folder. Nothing in the FAT changes unless all of them are found.
int Volume::allocate(uint32_t n, std::vector<uint32_t>& out) {
    out.clear();
    if (n == 0) return 0;
    if (n > free_) return err::DISK_FULL;
    // The search goes on from where the last one stopped and wraps at the end of the disk, so
    // just-freed clusters are not the first to be used again.
    uint32_t c = next_free_ < 2 || next_free_ >= clusters_ + 2 ? 2 : next_free_;
    for (uint32_t looked = 0; out.size() < n && looked < clusters_; looked++) {
        if (fat_get(c) == 0) out.push_back(c);
        if (++c >= clusters_ + 2) c = 2;
    }
    if (out.size() < n) {
        out.clear();
        return err::DISK_FULL;
    }
    // For clusters 5, 6 and 9 this writes 5 -> 6, 6 -> 9, and an end mark at 9.
    for (size_t i = 0; i < out.size(); i++) fat_set(out[i], i + 1 < out.size() ? out[i + 1] : (bits_ == 12 ? 0xFFF : 0xFFFF));
    free_ -= n;
    next_free_ = c;
    return 0;
}

void Volume::release(uint32_t first) {
    // The chain is listed in full before the first entry is cleared, since clearing an entry
    // destroys the link to the next.
    for (uint32_t c : chain_of(first)) {
        if (fat_get(c) != 0) free_++;
        fat_set(c, 0);
    }
}

int Volume::zero_cluster(uint32_t c) {
    std::vector<uint8_t> z(bps_, 0);
    for (uint32_t i = 0; i < spc_; i++)
        if (!write_sector(first_sector(c) + i, z.data())) return err::ACCESS_DENIED;
    return 0;
}

// Finds room for one entry, a deleted one or one never used. It may enlarge the folder, which
// changes the FAT, so callers flush afterwards, even when a later step fails.
int Volume::free_slot(const Folder& f, Slot* slot) {
    std::vector<uint8_t> s(bps_);
    for (uint32_t sec : folder_sectors(f)) {
        if (!read_sector(sec, s.data())) return err::ACCESS_DENIED;
        for (uint32_t at = 0; at < bps_; at += 32)
            if (s[at] == 0 || s[at] == DELETED) {
                *slot = {sec, uint16_t(at)};
                return 0;
            }
    }
    if (f.root) return err::ACCESS_DENIED;  // the root directory is full
    // A folder grows by a cluster.
    std::vector<uint32_t> chain = chain_of(f.cluster), more;
    if (int r = allocate(1, more)) return r;
    // The cluster is cleared before it is linked in, because old data in it would be read as
    // directory entries.
    if (int r = zero_cluster(more[0])) return r;
    fat_set(chain.back(), more[0]);
    *slot = {first_sector(more[0]), 0};
    return 0;
}

// Creates the entry for a name that must not exist yet; an existing one gives access denied.
// `cluster` is 0 for an empty file. The FAT is left for the caller to flush.
int Volume::make_entry(const Path& p, uint8_t attribute, uint32_t cluster, Slot* out) {
    Folder f;
    uint8_t name[11];
    int r = locate(p, &f, nullptr, nullptr, name);
    if (r == 0) return err::ACCESS_DENIED;
    if (r != err::FILE_NOT_FOUND) return r;
    if ((r = free_slot(f, out))) return r;
    uint8_t raw[32] = {};
    memcpy(raw, name, 11);
    raw[E_ATTR] = attribute;
    Stamp now = clock_ ? clock_() : Stamp{};
    put16(raw + E_TIME, now.time);
    put16(raw + E_DATE, now.date);
    put16(raw + E_CLUSTER, cluster);
    return put_entry(*out, raw);
}

// Opening a file twice gives the same node, so a write through one handle is seen in the size and
// chain of the other. The table does not keep nodes alive: once the last user lets go, the next
// open builds a new one from the entry.
std::shared_ptr<Node> Volume::node_for(const Slot& s, const Entry& e) {
    uint64_t k = key_of(s.sector, s.at);
    if (auto it = open_.find(k); it != open_.end())
        if (auto n = it->second.lock()) return n;
    auto n = std::make_shared<Node>();
    n->entry_sector = s.sector;
    n->entry_at = s.at;
    n->size = e.size;
    n->attr = e.attr;
    if (e.cluster) n->chain = chain_of(e.cluster);
    open_[k] = n;
    return n;
}

int Volume::save_node(Node& f, bool stamp) {
    uint8_t raw[32];
    Slot s{f.entry_sector, f.entry_at};
    // The entry is read back rather than rebuilt, so a name or attribute changed while the file
    // was open survives.
    if (int r = read_entry(s, raw)) return r;
    put16(raw + E_CLUSTER, f.chain.empty() ? 0 : f.chain[0]);
    put32(raw + E_SIZE, f.size);
    // With `stamp` the entry gets the present time and the archive bit, as a modified file does.
    if (stamp) {
        Stamp now = clock_ ? clock_() : Stamp{};
        put16(raw + E_TIME, now.time);
        put16(raw + E_DATE, now.date);
        raw[E_ATTR] |= attr::ARCHIVE;
        f.attr = raw[E_ATTR];
    }
    return put_entry(s, raw);
}

// The long-name entries another system wrote before an entry go with it (they
// would name nothing, or the wrong name, once it is gone or renamed).
void Volume::drop_long_name(const Folder& f, const Slot& s) {
    std::vector<uint32_t> secs = folder_sectors(f);
    uint32_t per = bps_ / 32;
    auto at = std::find(secs.begin(), secs.end(), s.sector);
    if (at == secs.end()) return;
    // Counts entries from the start of the folder, because long-name entries may lie in an earlier
    // sector or cluster. With 16 entries a sector, offset 64 in the folder's third sector is entry
    // 34, and the scan begins at 33.
    uint64_t pos = uint64_t(at - secs.begin()) * per + s.at / 32;
    std::vector<uint8_t> b(bps_);
    while (pos-- > 0) {
        uint32_t sec = secs[pos / per], off = uint32_t(pos % per) * 32;
        if (!read_sector(sec, b.data())) return;
        uint8_t* e = &b[off];
        // The first entry that is not part of a long name ends the scan; beyond it are other
        // files.
        if (e[0] == DELETED || e[0] == 0 || (e[E_ATTR] & 0x3F) != LONG_NAME) return;
        e[0] = DELETED;
        if (!write_sector(sec, b.data())) return;
    }
}

int Volume::stat(const Path& p, Entry* out) {
    uint8_t n[11];
    return locate(p, nullptr, nullptr, out, n);
}

int Volume::folder_exists(const Path& p) {
    Folder f;
    return walk(p, &f);
}

int Volume::list(const Path& folder, std::vector<Entry>& out) {
    Folder f;
    if (int r = walk(folder, &f)) return r;
    out.clear();
    std::vector<uint8_t> s(bps_);
    for (uint32_t sec : folder_sectors(f)) {
        if (!read_sector(sec, s.data())) return err::ACCESS_DENIED;
        for (uint32_t at = 0; at < bps_; at += 32) {
            const uint8_t* r = &s[at];
            if (r[0] == 0) return 0;
            if (r[0] == DELETED || (r[E_ATTR] & 0x3F) == LONG_NAME || (r[E_ATTR] & attr::LABEL)) continue;
            if (!memcmp(r, DOT, 11) || !memcmp(r, DOTDOT, 11)) continue;
            Entry e;
            entry_of(r, &e);
            out.push_back(e);
        }
    }
    return 0;
}

// Reading is still allowed on a volume marked as damaged; only opening for writing is refused.
int Volume::open(const Path& p, bool write, std::shared_ptr<Node>* out) {
    Slot s;
    Entry e;
    uint8_t n[11];
    if (int r = locate(p, nullptr, &s, &e, n)) return r;
    if (e.attr & attr::FOLDER) return err::ACCESS_DENIED;
    if (write && (e.attr & attr::READ_ONLY)) return err::ACCESS_DENIED;
    if (write && read_only_) return err::WRITE_PROTECTED;
    *out = node_for(s, e);
    return 0;
}

int Volume::create(const Path& p, std::shared_ptr<Node>* out) {
    if (int r = writable()) return r;
    Slot s;
    Entry e;
    uint8_t n[11];
    int r = locate(p, nullptr, &s, &e, n);
    if (r == 0) {
        if (e.attr & (attr::FOLDER | attr::READ_ONLY)) return err::ACCESS_DENIED;
        // An existing file is emptied in place and keeps its entry, so handles already open on it
        // see it become empty.
        auto node = node_for(s, e);
        if ((r = truncate(*node, 0))) return r;
        *out = node;
        return 0;
    }
    if (r != err::FILE_NOT_FOUND) return r;
    if ((r = make_entry(p, attr::ARCHIVE, 0, &s))) {
        // Even after a failure the folder may have grown, so the FAT is written out.
        flush();
        return r;
    }
    flush();
    // locate() found nothing and left `e` unfilled; this describes the new, empty file for
    // node_for().
    e = {};
    e.attr = attr::ARCHIVE;
    *out = node_for(s, e);
    return 0;
}

int Volume::create_new(const Path& p, std::shared_ptr<Node>* out) {
    Entry e;
    // Only success means that the name is taken. Other results pass to create(), which meets the
    // same error itself and reports it.
    if (stat(p, &e) == 0) return err::FILE_EXISTS;
    return create(p, out);
}

// Returns the bytes read, cut to the end of the file, or 0 at or past it. A sector that cannot be
// read, or a chain too short for the size, makes the whole call fail with -1, though `buf` may be
// partly filled.
long Volume::read(Node& f, uint32_t pos, uint8_t* buf, uint32_t n, int* error) {
    if (f.gone) {
        *error = err::ACCESS_DENIED;
        return -1;
    }
    if (pos >= f.size) return 0;
    n = std::min(n, f.size - pos);
    uint32_t cb = cluster_bytes(), done = 0;
    std::vector<uint8_t> s(bps_);
    while (done < n) {
        // With 2048-byte clusters and 512-byte sectors, position 5000 is byte 904 of the third
        // cluster: its second sector, offset 392, so the first step takes up to 120 bytes.
        uint32_t at = pos + done, idx = at / cb, in = at % cb;
        if (idx >= f.chain.size()) break;
        uint32_t sec = first_sector(f.chain[idx]) + in / bps_, off = in % bps_;
        uint32_t take = std::min(bps_ - off, n - done);
        // Whole sectors go straight to the caller's buffer; the others go through `s`.
        if (off == 0 && take == bps_) {
            if (!read_sector(sec, buf + done)) break;
        } else {
            if (!read_sector(sec, s.data())) break;
            memcpy(buf + done, &s[off], take);
        }
        done += take;
    }
    if (done < n) {
        *error = err::ACCESS_DENIED;
        return -1;
    }
    return long(n);
}

long Volume::write(Node& f, uint32_t pos, const uint8_t* buf, uint32_t n, int* error) {
    if (f.gone) {
        *error = err::ACCESS_DENIED;
        return -1;
    }
    if ((*error = writable())) return -1;
    // Writing 0 bytes changes nothing; cutting a file is done by truncate().
    if (n == 0) return 0;
    uint64_t end = uint64_t(pos) + n;
    // The size field has 32 bits, so a file that would outgrow it is refused before anything
    // changes.
    if (end > 0xFFFFFFFFull) {
        *error = err::DISK_FULL;
        return -1;
    }
    uint32_t cb = cluster_bytes();
    // A file of 1000 bytes written at 3000 with 500 bytes ends at 3500 and needs 2 clusters of
    // 2048; it has 1, so one more is allocated.
    uint64_t need = (std::max<uint64_t>(end, f.size) + cb - 1) / cb;
    if (need > f.chain.size()) {
        std::vector<uint32_t> more;
        if ((*error = allocate(uint32_t(need - f.chain.size()), more))) return -1;
        // An empty file has no last cluster to link from; save_node() records its first cluster in
        // the entry instead.
        if (!f.chain.empty()) fat_set(f.chain.back(), more[0]);
        f.chain.insert(f.chain.end(), more.begin(), more.end());
    }
    std::vector<uint8_t> s(bps_);
    // Bytes [from, to) of the file from src (zeros when src is null).
    auto put = [&](uint32_t from, uint32_t to, const uint8_t* src) {
        for (uint32_t at = from; at < to;) {
            uint32_t idx = at / cb, in = at % cb;
            uint32_t sec = first_sector(f.chain[idx]) + in / bps_, off = in % bps_;
            uint32_t take = std::min(bps_ - off, to - at);
            if (off == 0 && take == bps_ && src) {
                if (!write_sector(sec, src + (at - from))) return false;
            } else {
                // A partly covered sector is read first so that its other bytes survive. A whole
                // sector of zeros needs no reading.
                if (take < bps_ && !read_sector(sec, s.data())) return false;
                if (src) memcpy(&s[off], src + (at - from), take);
                else memset(&s[off], 0, take);
                if (!write_sector(sec, s.data())) return false;
            }
            at += take;
        }
        return true;
    };
    bool ok = true;
    // Writing past the end fills the gap with zeros, so that old contents of the clusters do not
    // show up in the file.
    if (pos > f.size) ok = put(f.size, pos, nullptr);
    ok = ok && put(pos, uint32_t(end), buf);
    f.size = std::max(f.size, uint32_t(end));
    int r = save_node(f, true);
    ok &= flush();
    if (!ok || r) {
        *error = err::ACCESS_DENIED;
        return -1;
    }
    return long(n);
}

// Only shortens: a size at or above the present one leaves the length alone but still stamps the
// entry.
int Volume::truncate(Node& f, uint32_t size) {
    if (int r = writable()) return r;
    if (f.gone) return err::ACCESS_DENIED;
    if (size < f.size) {
        // Rounds up to whole clusters: 2049 bytes keep 2 clusters of 2048, and 0 bytes keep none.
        uint32_t keep = uint32_t((uint64_t(size) + cluster_bytes() - 1) / cluster_bytes());
        if (keep < f.chain.size()) {
            release(f.chain[keep]);
            // The last cluster kept still points to the one just freed and needs a new end mark.
            // When none is kept, save_node() sets the entry's first cluster to 0.
            if (keep) fat_set(f.chain[keep - 1], bits_ == 12 ? 0xFFF : 0xFFFF);
            f.chain.resize(keep);
        }
        f.size = size;
    }
    int r = save_node(f, true);
    return flush() ? r : err::ACCESS_DENIED;
}

int Volume::remove(const Path& p) {
    if (int r = writable()) return r;
    Slot s;
    Entry e;
    Folder f;
    uint8_t n[11];
    if (int r = locate(p, &f, &s, &e, n)) return r;
    if (e.attr & (attr::FOLDER | attr::READ_ONLY)) return err::ACCESS_DENIED;
    uint8_t raw[32];
    if (int r = read_entry(s, raw)) return r;
    // Done while the entry is still in place; the scan runs backwards from its slot.
    drop_long_name(f, s);
    raw[0] = DELETED;
    if (e.cluster) release(e.cluster);
    int r = put_entry(s, raw);
    if (auto it = open_.find(key_of(s.sector, s.at)); it != open_.end()) {
        if (auto node = it->second.lock()) {
            // Handles still open get access denied from now on. The chain is emptied because its
            // clusters may soon belong to another file, and the key is erased so that a new file
            // in this slot does not get the old node.
            node->gone = true;
            node->chain.clear();
        }
        open_.erase(it);
    }
    return flush() ? r : err::ACCESS_DENIED;
}

// Moves only the directory entry; the file's clusters stay where they are. An existing target
// needs `replace` and must be neither a folder nor read-only.
int Volume::rename(const Path& from, const Path& to, bool replace) {
    if (int r = writable()) return r;
    Slot s, ts;
    Entry e, te;
    Folder tf;
    uint8_t n[11], tn[11];
    if (int r = locate(from, nullptr, &s, &e, n)) return r;
    int r = locate(to, &tf, &ts, &te, tn);
    if (r == 0) {
        // Both names lead to the same entry, as "a.txt" and "A.TXT" do, so there is nothing to
        // change. Without this test, replacing would delete the file itself.
        if (ts.sector == s.sector && ts.at == s.at) return 0;
        if (!replace || (te.attr & (attr::FOLDER | attr::READ_ONLY))) return err::ACCESS_DENIED;
        if ((r = remove(to))) return r;
    } else if (r != err::FILE_NOT_FOUND) {
        return r;
    }
    bool folder = e.attr & attr::FOLDER;
    if (folder) {  // not into itself
        // A target inside the folder has a longer path that begins with the folder's own, as A\B\C
        // does for A\B. Parts are compared in packed form, so case makes no difference.
        if (to.size() > from.size()) {
            bool inside = true;
            for (size_t i = 0; i < from.size(); i++) {
                uint8_t a[11], b[11];
                inside &= pack_name(from[i], a) && pack_name(to[i], b) && !memcmp(a, b, 11);
            }
            if (inside) return err::ACCESS_DENIED;
        }
    }
    uint8_t raw[32];
    if ((r = read_entry(s, raw))) return r;
    Folder from_folder;
    walk(Path(from.begin(), from.end() - 1), &from_folder);
    drop_long_name(from_folder, s);
    bool same = from_folder.root == tf.root && from_folder.cluster == tf.cluster;
    // Within one folder the entry keeps its slot, so open nodes and their keys stay valid.
    if (same) {
        memcpy(raw, tn, 11);
        r = put_entry(s, raw);
        return flush() ? r : err::ACCESS_DENIED;
    }
    Slot ns;
    if ((r = free_slot(tf, &ns))) {
        flush();
        return r;
    }
    memcpy(raw, tn, 11);
    // The new entry is written before the old one is marked deleted, so a failure here leaves the
    // file under its old name.
    if ((r = put_entry(ns, raw))) return r;
    uint8_t old[32];
    read_entry(s, old);
    old[0] = DELETED;
    put_entry(s, old);
    if (folder && e.cluster) {  // its ".." names the new parent
        std::vector<uint8_t> b(bps_);
        uint32_t sec = first_sector(e.cluster);
        if (read_sector(sec, b.data()) && !memcmp(&b[32], DOTDOT, 11)) {
            put16(&b[32 + E_CLUSTER], tf.root ? 0 : tf.cluster);
            write_sector(sec, b.data());
        }
    }
    // An open file follows its entry to the new slot, or its next save would write into the old
    // one. Files open inside a moved folder need nothing, as their own entries have not moved.
    if (auto it = open_.find(key_of(s.sector, s.at)); it != open_.end()) {
        if (auto node = it->second.lock()) {
            node->entry_sector = ns.sector;
            node->entry_at = ns.at;
            open_[key_of(ns.sector, ns.at)] = node;
        }
        open_.erase(key_of(s.sector, s.at));
    }
    return flush() ? 0 : err::ACCESS_DENIED;
}

// The cluster is prepared in full before the entry that names it is written, so the parent does
// not point to an unfinished folder. A failure on the way gives the cluster back.
int Volume::make_folder(const Path& p) {
    if (int r = writable()) return r;
    Folder parent;
    Entry e;
    uint8_t n[11];
    int r = locate(p, &parent, nullptr, &e, n);
    if (r == 0) return err::ACCESS_DENIED;
    if (r != err::FILE_NOT_FOUND) return r;
    std::vector<uint32_t> c;
    if ((r = allocate(1, c))) return r;
    if ((r = zero_cluster(c[0]))) {
        release(c[0]);
        flush();
        return r;
    }
    std::vector<uint8_t> b(bps_, 0);
    Stamp now = clock_ ? clock_() : Stamp{};
    auto dot = [&](uint8_t* at, const uint8_t* name, uint32_t cluster) {
        memcpy(at, name, 11);
        at[E_ATTR] = attr::FOLDER;
        put16(at + E_TIME, now.time);
        put16(at + E_DATE, now.date);
        put16(at + E_CLUSTER, cluster);
    };
    dot(&b[0], DOT, c[0]);
    // A parent that is the root is written as cluster 0, since the root has no cluster of its own.
    dot(&b[32], DOTDOT, parent.root ? 0 : parent.cluster);
    Slot s;
    if (!write_sector(first_sector(c[0]), b.data()) || (r = make_entry(p, attr::FOLDER, c[0], &s))) {
        release(c[0]);
        flush();
        return r ? r : err::ACCESS_DENIED;
    }
    return flush() ? 0 : err::ACCESS_DENIED;
}

int Volume::remove_folder(const Path& p) {
    if (int r = writable()) return r;
    if (p.empty()) return err::ACCESS_DENIED;
    Slot s;
    Entry e;
    uint8_t n[11];
    Folder f;
    if (int r = locate(p, &f, &s, &e, n)) return r == err::FILE_NOT_FOUND ? err::PATH_NOT_FOUND : r;
    if (!(e.attr & attr::FOLDER)) return err::PATH_NOT_FOUND;
    std::vector<Entry> inside;
    if (int r = list(p, inside)) return r;
    // list() leaves out "." and "..", so a folder holding only these counts as empty.
    if (!inside.empty()) return err::ACCESS_DENIED;
    uint8_t raw[32];
    if (int r = read_entry(s, raw)) return r;
    drop_long_name(f, s);
    raw[0] = DELETED;
    if (e.cluster) release(e.cluster);
    int r = put_entry(s, raw);
    return flush() ? r : err::ACCESS_DENIED;
}

int Volume::get_attributes(const Path& p, uint8_t* a) {
    Entry e;
    if (int r = stat(p, &e)) return r;
    *a = e.attr;
    return 0;
}

int Volume::set_attributes(const Path& p, uint8_t a) {
    if (int r = writable()) return r;
    // Label and folder bits cannot be set by a caller, nor the top two bits. An existing folder
    // bit is kept below, so a folder stays a folder.
    if (a & (attr::LABEL | attr::FOLDER | 0xC0)) return err::ACCESS_DENIED;
    Slot s;
    Entry e;
    uint8_t n[11];
    if (int r = locate(p, nullptr, &s, &e, n)) return r;
    uint8_t raw[32];
    if (int r = read_entry(s, raw)) return r;
    raw[E_ATTR] = uint8_t((raw[E_ATTR] & attr::FOLDER) | a);
    // An open node carries its own copy of the attributes, which is brought into line here. The
    // FAT is not touched, so no flush is needed.
    if (auto it = open_.find(key_of(s.sector, s.at)); it != open_.end())
        if (auto node = it->second.lock()) node->attr = raw[E_ATTR];
    return put_entry(s, raw);
}

// Sets the time without the archive bit. A later write or truncate through the node stamps the
// present time over it.
int Volume::set_stamp(Node& f, Stamp st) {
    if (int r = writable()) return r;
    if (f.gone) return err::ACCESS_DENIED;
    uint8_t raw[32];
    Slot s{f.entry_sector, f.entry_at};
    if (int r = read_entry(s, raw)) return r;
    put16(raw + E_TIME, st.time);
    put16(raw + E_DATE, st.date);
    return put_entry(s, raw);
}

// Reads the entry itself, as nodes hold no time. If it cannot be read, the result is a default
// Stamp.
Stamp Volume::stamp_of(const Node& f) {
    uint8_t raw[32];
    Stamp st;
    if (read_entry({f.entry_sector, f.entry_at}, raw) == 0) st.time = get16(raw + E_TIME), st.date = get16(raw + E_DATE);
    return st;
}

}  // namespace platform::fat
