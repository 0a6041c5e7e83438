// A FAT12 or FAT16 file system as DOS keeps it, on any run of sectors: the
// boot sector's parameter block, the file allocation tables (every change
// goes to each copy), the fixed root directory and the folders in clusters,
// directory entries with 8.3 names, attributes, times and dates as DOS
// writes them. Opening checks the whole file system: one whose tables or
// directories do not add up is opened read-only with a note, never mended.
// Results are DOS error codes (0 done).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::fat {

namespace err {
constexpr int FILE_NOT_FOUND = 2, PATH_NOT_FOUND = 3, ACCESS_DENIED = 5, CURRENT_FOLDER = 16, NO_MORE_FILES = 18,
              WRITE_PROTECTED = 19, DISK_FULL = 39, FILE_EXISTS = 80;
}

namespace attr {
constexpr uint8_t READ_ONLY = 0x01, HIDDEN = 0x02, SYSTEM = 0x04, LABEL = 0x08, FOLDER = 0x10, ARCHIVE = 0x20;
}

// The sectors a file system lives on.
class Sectors {
public:
    virtual ~Sectors() = default;
    virtual uint32_t count() const = 0;
    virtual uint32_t bytes() const = 0;  // per sector
    // False when the sector cannot be reached (the medium is gone).
    virtual bool read(uint32_t sector, uint8_t* out) const = 0;
    virtual bool write(uint32_t sector, const uint8_t* in) = 0;
};

// A disk image in memory, from a byte offset (a partition within it).
class ImageSectors : public Sectors {
public:
    ImageSectors(std::vector<uint8_t>& image, uint64_t offset = 0, uint32_t sector_bytes = 512);
    uint32_t count() const override { return count_; }
    uint32_t bytes() const override { return bytes_; }
    bool read(uint32_t sector, uint8_t* out) const override;
    bool write(uint32_t sector, const uint8_t* in) override;

private:
    std::vector<uint8_t>& image_;
    uint64_t offset_;
    uint32_t bytes_, count_;
};

// Sectors `first` on of another run of sectors (a partition of a unit).
class WindowSectors : public Sectors {
public:
    WindowSectors(Sectors& whole, uint32_t first) : whole_(whole), first_(first) {}
    uint32_t count() const override { return whole_.count() > first_ ? whole_.count() - first_ : 0; }
    uint32_t bytes() const override { return whole_.bytes(); }
    bool read(uint32_t s, uint8_t* out) const override { return whole_.read(first_ + s, out); }
    bool write(uint32_t s, const uint8_t* in) override { return whole_.write(first_ + s, in); }

private:
    Sectors& whole_;
    uint32_t first_;
};

// Where the file system of a disk starts: the first partition's start sector
// when sector 0 holds a partition table with a FAT entry, 0 when sector 0 is
// itself a boot sector, -1 when it is neither. *why says what was found.
long partition_start(const Sectors& disk, std::string* why = nullptr);

// DOS's packed time and date.
struct Stamp {
    uint16_t time = 0, date = 0x21;  // 1980-01-01 00:00:00
    static Stamp of(int year, int month, int day, int hour, int minute, int second);
};

// A DOS name as a directory entry holds it: 8 + 3 bytes, blank-padded, upper
// case. A longer part is cut to its 8 or 3, as DOS cuts it; false for a name
// DOS does not allow (an empty part, a second dot, a character outside
// A-Z 0-9 ! # $ % & ' ( ) - @ ^ _ ` { } ~ and 128-255; with `wildcards`, ?
// and * too: * fills its part with ?).
bool pack_name(const std::string& name, uint8_t out[11], bool wildcards = false);
std::string unpack_name(const uint8_t name[11]);  // "NAME.EXT"
bool name_matches(const uint8_t pattern[11], const uint8_t name[11]);

struct Entry {
    std::string name;  // NAME.EXT
    uint8_t raw[11] = {};
    uint8_t attr = 0;
    Stamp stamp;
    uint32_t size = 0;
    uint32_t cluster = 0;
};

// An open file, shared by every handle on the same directory entry.
struct Node {
    uint32_t entry_sector = 0;  // where its directory entry is
    uint16_t entry_at = 0;      // byte offset in that sector
    uint32_t size = 0;
    uint8_t attr = 0;
    std::vector<uint32_t> chain;  // its clusters, in order
    bool gone = false;            // removed while open: reads and writes fail
};

class Volume {
public:
    // The file system on `disk` (which must outlive the volume), or null with the reason in *why.
    static std::unique_ptr<Volume> open(Sectors& disk, std::string* why);

    bool read_only() const { return read_only_; }
    const std::string& note() const { return note_; }  // why it is read-only
    int fat_bits() const { return bits_; }
    std::string label() const;  // the root's label entry, else the boot sector's, blanks trimmed
    uint64_t total_bytes() const { return uint64_t(clusters_) * cluster_bytes(); }
    uint64_t free_bytes() const { return uint64_t(free_) * cluster_bytes(); }
    uint32_t cluster_bytes() const { return uint32_t(spc_) * bps_; }
    uint32_t clusters() const { return clusters_; }
    uint32_t free_clusters() const { return free_; }
    // The time new and written entries get (default 1980-01-01).
    void set_clock(std::function<Stamp()> clock) { clock_ = std::move(clock); }

    using Path = std::vector<std::string>;  // folders and name below the root

    int stat(const Path& p, Entry* out);                      // the root has no entry: PATH_NOT_FOUND
    int list(const Path& folder, std::vector<Entry>& out);    // without "." "..", labels, deleted entries
    int folder_exists(const Path& p);                         // 0 when p is a folder (or the root)
    int open(const Path& p, bool write, std::shared_ptr<Node>* out);
    int create(const Path& p, std::shared_ptr<Node>* out);    // emptied when it exists (not read-only, no folder)
    int create_new(const Path& p, std::shared_ptr<Node>* out);
    long read(Node& f, uint32_t pos, uint8_t* buf, uint32_t n, int* error);
    // Writes at pos, growing the file (a gap is zeros); all or nothing: DISK_FULL when it does not fit.
    long write(Node& f, uint32_t pos, const uint8_t* buf, uint32_t n, int* error);
    int truncate(Node& f, uint32_t size);
    int remove(const Path& p);
    // `to` must not exist unless `replace`; files and folders, also into another folder.
    int rename(const Path& from, const Path& to, bool replace);
    int make_folder(const Path& p);
    int remove_folder(const Path& p);
    int get_attributes(const Path& p, uint8_t* a);
    int set_attributes(const Path& p, uint8_t a);
    int set_stamp(Node& f, Stamp s);
    Stamp stamp_of(const Node& f);

private:
    explicit Volume(Sectors& disk) : disk_(disk) {}
    struct Slot {  // a directory entry's place
        uint32_t sector = 0;
        uint16_t at = 0;
    };
    struct Folder {
        bool root = false;
        uint32_t cluster = 0;
    };

    bool mount(std::string* why);
    void check();
    void damaged(const std::string& why);
    uint32_t fat_get(uint32_t c) const;
    void fat_set(uint32_t c, uint32_t v);
    bool end_of_chain(uint32_t v) const { return v >= eoc_min_; }
    std::vector<uint32_t> chain_of(uint32_t first, bool* ok = nullptr) const;
    uint32_t first_sector(uint32_t c) const { return data_start_ + (c - 2) * spc_; }
    std::vector<uint32_t> folder_sectors(const Folder& f) const;
    bool read_sector(uint32_t s, uint8_t* out) const;
    bool write_sector(uint32_t s, const uint8_t* in);
    bool flush();

    int walk(const Path& folder, Folder* out);
    int find_in(const Folder& f, const uint8_t name[11], Slot* slot, Entry* e);
    int free_slot(const Folder& f, Slot* slot);
    int put_entry(const Slot& s, const uint8_t raw[32]);
    int read_entry(const Slot& s, uint8_t raw[32]);
    int locate(const Path& p, Folder* parent, Slot* slot, Entry* e, uint8_t packed[11]);
    int allocate(uint32_t n, std::vector<uint32_t>& out);
    void release(uint32_t first);
    int zero_cluster(uint32_t c);
    int make_entry(const Path& p, uint8_t attribute, uint32_t cluster, Slot* out);
    int writable() const { return read_only_ ? err::WRITE_PROTECTED : 0; }
    std::shared_ptr<Node> node_for(const Slot& s, const Entry& e);
    int save_node(Node& f, bool stamp);
    void entry_of(const uint8_t raw[32], Entry* e) const;
    void drop_long_name(const Folder& f, const Slot& s);

    Sectors& disk_;
    uint32_t bps_ = 512, spc_ = 1, reserved_ = 1, fats_ = 2, fat_sectors_ = 0, root_entries_ = 0, root_start_ = 0,
             root_sectors_ = 0, data_start_ = 0, total_ = 0, clusters_ = 0, free_ = 0, next_free_ = 2;
    uint32_t eoc_min_ = 0xFF8, bad_ = 0xFF7;
    int bits_ = 12;
    uint8_t media_ = 0xF8;
    std::string boot_label_;
    std::vector<uint8_t> fat_;  // the first copy, in memory
    std::vector<bool> fat_dirty_;  // per FAT sector
    bool read_only_ = false;
    std::string note_;
    std::function<Stamp()> clock_;
    std::map<uint64_t, std::weak_ptr<Node>> open_;
};

}  // namespace platform::fat
