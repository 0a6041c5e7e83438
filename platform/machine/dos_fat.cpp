// The DOS model's files on the RAMdisk drives (a FAT file system on a unit's
// chips, fat/fat_volume.h), and the folder, attribute, time, free space and
// search functions of every drive.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/host/host_files.h"
#include "platform/machine/dos_services.h"
#include "platform/machine/machine.h"

namespace platform {

namespace {

// The drive letter of a name and the rest, or the current drive.
char letter_and_rest(const std::string& name, char current, std::string* rest) {
    // A colon in second place marks a drive only after a letter. "b:\SUB\F.TXT" gives 'B' and
    // "\SUB\F.TXT"; "F.TXT" gives the current drive and comes back whole.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(uint8_t(name[0]))) {
        *rest = name.substr(2);
        return char(std::toupper(uint8_t(name[0])));
    }
    *rest = name;
    return current;
}

// Puts a backslash before each part, the form in which change_folder stores a drive's folder:
// {"A", "B"} gives "\A\B". The empty path gives "\", so the result always has the leading
// backslash that function 47h strips.
std::string dos_folder_name(const DosPath& p) {
    std::string out;
    for (auto& part : p) out += "\\" + part;
    return out.empty() ? "\\" : out;
}

}  // namespace

// An empty result has two meanings, told apart by *is_fat. False: the name is on no RAMdisk drive
// and error_ is untouched, so the caller may go on to resolve(). True: the drive is a RAMdisk but
// the name is bad, error_ is set, and the caller must stop.
std::optional<Dos::FatName> Dos::fat_name(const std::string& name, bool* is_fat) {
    std::string rest;
    char letter = letter_and_rest(name, current_, &rest);
    auto it = drives_.find(letter);
    *is_fat = it != drives_.end() && it->second.fat;
    if (!*is_fat) return std::nullopt;
    DosPath cwd, parts;
    // A name that comes down to the root has no parts and is refused, so callers may use
    // path.back() without a test. change_folder deals with the root before it calls here.
    if (rest.empty() || !split_dos_name(it->second.cwd, {}, cwd) || !split_dos_name(rest, cwd, parts) || parts.empty()) {
        error_ = dos_error::PATH_NOT_FOUND;
        return std::nullopt;
    }
    // Names as DOS has them: upper case, cut to 8.3.
    for (auto& part : parts) {
        uint8_t packed[11];
        if (!fat::pack_name(part, packed)) {
            error_ = dos_error::PATH_NOT_FOUND;
            return std::nullopt;
        }
        // Packing and unpacking gives all spellings of a name one form, so parts can later be
        // compared as plain strings, as remove_folder does.
        part = fat::unpack_name(packed);
    }
    return FatName{it->second.fat, std::move(parts)};
}

// Access 0 reads, 1 writes and any other value does both. `how` 1 creates the file, anything else
// opens it. The node is fetched before a handle is allocated, so a file that can't be opened uses
// up no handle number.
int Dos::fat_open(const FatName& n, int access, bool text, int how) {
    std::shared_ptr<fat::Node> node;
    error_ = how == 1 ? n.vol->create(n.path, &node) : n.vol->open(n.path, access != 0, &node);
    if (error_) return -1;
    int h = alloc_handle(-1, text);
    if (h < 0) return -1;
    Handle& hd = handles_[h];
    hd.vol = n.vol;
    // A set node is what marks a RAMdisk handle: read, write, seek and length test it, and the
    // host descriptor stays -1.
    hd.node = node;
    hd.can_read = access != 1;
    hd.can_write = access != 0;
    return h;
}

// Host files keep their position in the descriptor, RAMdisk files in hd.pos. The access right is
// checked here only for the latter.
long Dos::raw_read(Handle& hd, uint8_t* buf, uint32_t n) {
    if (!hd.node) return host::read_fd(hd.fd, buf, n);
    if (!hd.can_read) {
        error_ = dos_error::ACCESS_DENIED;
        return -1;
    }
    long got = hd.vol->read(*hd.node, hd.pos, buf, n, &error_);
    // The position moves by what was really read, so a short or failed read leaves it at the first
    // byte not yet delivered.
    if (got > 0) hd.pos += uint32_t(got);
    return got;
}

// Needs a handle with a node, which is used without a test; write() calls it only after checking
// for one.
long Dos::raw_write(Handle& hd, const uint8_t* buf, uint32_t n) {
    if (!hd.can_write) {
        error_ = dos_error::ACCESS_DENIED;
        return -1;
    }
    long put = hd.vol->write(*hd.node, hd.pos, buf, n, &error_);
    if (put > 0) hd.pos += uint32_t(put);
    return put;
}

// Folders can be made on RAMdisk drives only. When fat_name says the drive is none, it has set no
// error, so access denied is filled in here.
int Dos::make_folder(const std::string& name) {
    m_.bus_cycle(cost::INTERRUPT);
    bool on_fat;
    auto f = fat_name(name, &on_fat);
    if (!f) {
        if (!on_fat) error_ = dos_error::ACCESS_DENIED;
        return -1;
    }
    error_ = f->vol->make_folder(f->path);
    return error_ ? -1 : 0;
}

int Dos::remove_folder(const std::string& name) {
    m_.bus_cycle(cost::INTERRUPT);
    bool on_fat;
    auto f = fat_name(name, &on_fat);
    if (!f) {
        if (!on_fat) error_ = dos_error::ACCESS_DENIED;
        return -1;
    }
    std::string rest;
    // at() finds the letter for certain: fat_name succeeded on the same name, so the drive is in
    // the table.
    const Drive& d = drives_.at(letter_and_rest(name, current_, &rest));
    DosPath cwd;
    split_dos_name(d.cwd, {}, cwd);
    // Brings the current folder to the 8.3 form that f->path already has; otherwise a difference
    // in case would hide a match below.
    for (auto& part : cwd) {
        uint8_t packed[11];
        if (fat::pack_name(part, packed)) part = fat::unpack_name(packed);
    }
    // Refuses the current folder and each folder above it. With \A\B current, \A and \A\B are
    // refused, while \A\B\C goes on to the volume. The size test comes first because std::equal
    // would otherwise read past the end of cwd.
    if (cwd.size() >= f->path.size() && std::equal(f->path.begin(), f->path.end(), cwd.begin())) {
        error_ = fat::err::CURRENT_FOLDER;
        return -1;
    }
    error_ = f->vol->remove_folder(f->path);
    return error_ ? -1 : 0;
}

// Sets the folder of the drive in the name without making that drive current. The stored folder is
// replaced only once the new one is known to exist, so a failure leaves the old one in force.
int Dos::change_folder(const std::string& name) {
    m_.bus_cycle(cost::INTERRUPT);
    std::string rest;
    char letter = letter_and_rest(name, current_, &rest);
    auto it = drives_.find(letter);
    DosPath cwd, parts;
    if (it == drives_.end() || rest.empty() || !split_dos_name(it->second.cwd, {}, cwd) ||
        !split_dos_name(rest, cwd, parts)) {
        error_ = dos_error::PATH_NOT_FOUND;
        return -1;
    }
    if (it->second.fat) {
        bool on_fat;
        // The root leaves no parts and fat_name would refuse it, so its empty path is built by
        // hand.
        auto f = parts.empty() ? std::optional<FatName>(FatName{it->second.fat, {}}) : fat_name(name, &on_fat);
        if (!f) return -1;
        if ((error_ = f->vol->folder_exists(f->path))) return -1;
        it->second.cwd = dos_folder_name(f->path);
        return 0;
    }
    // The search serves only to show that the folder exists; its entries are dropped, and whatever
    // error it gives is reported as path not found.
    std::vector<DriveEntry> entries;
    if (!DriveRoot(it->second.host_root).search(parts, entries, &error_)) {
        error_ = dos_error::PATH_NOT_FOUND;
        return -1;
    }
    it->second.cwd = dos_folder_name(parts);
    return 0;
}

// Letter 0 means the current drive. A drive that isn't there gives an empty string, which function
// 47h turns into error 15.
std::string Dos::current_folder(char letter) const {
    auto it = drives_.find(letter ? char(std::toupper(uint8_t(letter))) : current_);
    return it == drives_.end() ? "" : it->second.cwd;
}

// Returns the attribute byte or -1. A file with no attributes gives 0, so callers must test for a
// negative result, not for zero.
int Dos::get_attributes(const std::string& name) {
    m_.bus_cycle(cost::INTERRUPT);
    bool on_fat;
    auto f = fat_name(name, &on_fat);
    if (!f) {
        if (!on_fat) {
            // A host folder drive: plain files, and folders.
            auto n = resolve(name, &error_);
            if (!n) return -1;
            std::vector<DriveEntry> entries;
            // resolve() refuses a path without parts, so there is a last part to leave off here
            // and to compare below.
            DosPath folder(n->path.begin(), n->path.end() - 1);
            if (!n->drive.search(folder, entries, &error_)) return -1;
            for (auto& e : entries) {
                uint8_t a[11], b[11];
                // Both names are compared in packed form, so "readme.txt" on the host answers to
                // README.TXT. A host name that can't be packed is passed over.
                if (fat::pack_name(e.name, a) && fat::pack_name(n->path.back(), b) && !memcmp(a, b, 11))
                    return e.folder ? fat::attr::FOLDER : fat::attr::ARCHIVE;
            }
            error_ = dos_error::FILE_NOT_FOUND;
        }
        return -1;
    }
    uint8_t a;
    if ((error_ = f->vol->get_attributes(f->path, &a))) return -1;
    return a;
}

int Dos::set_attributes(const std::string& name, uint8_t attributes) {
    m_.bus_cycle(cost::INTERRUPT);
    bool on_fat;
    auto f = fat_name(name, &on_fat);
    if (!f) {
        if (!on_fat) error_ = dos_error::ACCESS_DENIED;
        return -1;
    }
    error_ = f->vol->set_attributes(f->path, attributes);
    return error_ ? -1 : 0;
}

// Only RAMdisk handles have a stamp here; host files, the console and the null device are refused.
bool Dos::get_stamp(int h, fat::Stamp* s) {
    Handle* hd = handle(h);
    if (!hd) return false;
    if (!hd->node) {
        error_ = dos_error::ACCESS_DENIED;
        return false;
    }
    *s = hd->vol->stamp_of(*hd->node);
    return true;
}

int Dos::set_stamp(int h, fat::Stamp s) {
    Handle* hd = handle(h);
    if (!hd) return -1;
    if (!hd->node) {
        error_ = dos_error::ACCESS_DENIED;
        return -1;
    }
    error_ = hd->vol->set_stamp(*hd->node, s);
    return error_ ? -1 : 0;
}

bool Dos::free_space(char letter, uint64_t* free, uint64_t* total) {
    auto it = drives_.find(letter ? char(std::toupper(uint8_t(letter))) : current_);
    if (it == drives_.end() || !it->second.fat) {
        error_ = it == drives_.end() ? 15 : dos_error::ACCESS_DENIED;  // 15: no such drive
        return false;
    }
    *free = it->second.fat->free_bytes();
    *total = it->second.fat->total_bytes();
    return true;
}

// Collects all matches into found_ at once, and find_next hands them out one by one. There is one
// such list, so a new search ends the one before, and it is emptied first so that a failed search
// leaves no old entries.
int Dos::find_first(const std::string& pattern, uint8_t attributes, FoundEntry* out) {
    m_.bus_cycle(cost::INTERRUPT);
    found_.clear();
    found_next_ = 0;
    std::string rest;
    char letter = letter_and_rest(pattern, current_, &rest);
    auto it = drives_.find(letter);
    DosPath cwd, parts;
    if (it == drives_.end() || rest.empty() || !split_dos_name(it->second.cwd, {}, cwd) ||
        !split_dos_name(rest, cwd, parts) || parts.empty()) {
        error_ = dos_error::PATH_NOT_FOUND;
        return -1;
    }
    uint8_t want[11];
    if (!fat::pack_name(parts.back(), want, true)) {
        error_ = dos_error::FILE_NOT_FOUND;
        return -1;
    }
    DosPath folder(parts.begin(), parts.end() - 1);
    uint8_t hidden = attributes & (fat::attr::HIDDEN | fat::attr::SYSTEM | fat::attr::FOLDER);
    auto take = [&](const std::string& name, uint8_t a, fat::Stamp st, uint32_t size) {
        uint8_t packed[11];
        if (!fat::pack_name(name, packed) || !fat::name_matches(want, packed)) return;
        // Drops an entry that has a special kind the caller did not ask for. With only HIDDEN
        // asked for, a hidden file is taken but a hidden system file is not. Plain files pass
        // whatever was asked.
        if (a & (fat::attr::HIDDEN | fat::attr::SYSTEM | fat::attr::FOLDER) & ~hidden) return;
        found_.push_back({fat::unpack_name(packed), a, st, size});
    };
    if (it->second.fat) {
        for (auto& part : folder) {
            uint8_t packed[11];
            if (!fat::pack_name(part, packed)) {
                error_ = dos_error::PATH_NOT_FOUND;
                return -1;
            }
            part = fat::unpack_name(packed);
        }
        std::vector<fat::Entry> entries;
        if ((error_ = it->second.fat->list(folder, entries))) return -1;
        for (auto& e : entries) take(e.name, e.attr, e.stamp, e.size);
    } else {
        std::vector<DriveEntry> entries;
        if (!DriveRoot(it->second.host_root).search(folder, entries, &error_)) return -1;
        // Makes the result independent of the order in which the host folder is listed.
        std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
        for (auto& e : entries) take(e.name, e.folder ? fat::attr::FOLDER : fat::attr::ARCHIVE, {}, uint32_t(e.size));
    }
    // The first match comes out like the later ones, so a search that matched nothing ends with
    // NO_MORE_FILES.
    return find_next(out);
}

int Dos::find_next(FoundEntry* out) {
    if (found_next_ >= found_.size()) {
        error_ = fat::err::NO_MORE_FILES;
        return -1;
    }
    *out = found_[found_next_++];
    return 0;
}

}  // namespace platform

namespace platform {

namespace {

// Reads up to the closing zero, but at most 128 bytes, so a pointer to memory without a zero can't
// make it run on.
std::string name_in_memory(Memory& mem, FarPtr p) {
    std::string s;
    for (uint32_t i = 0; i < 128; i++) {
        uint8_t c = mem.read((p + i).linear());
        if (!c) break;
        s += char(c);
    }
    return s;
}

}  // namespace

// Returns false only for a function it doesn't know, and int21 then reports the error. A known
// function that fails still returns true and tells the program through the carry flag and AX.
bool Dos::int21_files(Regs& r) {
    Memory& mem = m_.memory();
    FarPtr name{r.ds, r.dx};
    // On success only the carry flag is touched, so AX keeps the value the program passed in.
    auto done = [&](int result) {
        r.set_cf(result < 0);
        if (result < 0) r.ax = uint16_t(error_);
        return true;
    };
    auto put_found = [&](const FoundEntry& e) {
        // The DTA as DOS fills it: attribute at 15h, time, date, size, the name from 1Eh.
        uint32_t at = dta_.linear();
        mem.write(at + 0x15, e.attr);
        mem.write16(at + 0x16, e.stamp.time);
        mem.write16(at + 0x18, e.stamp.date);
        // The size goes in as two words, low one first: 12345h is stored as 2345h, then 0001h.
        mem.write16(at + 0x1A, uint16_t(e.size));
        mem.write16(at + 0x1C, uint16_t(e.size >> 16));
        // Writes all 13 bytes, twelve for NAME.EXT at its longest and a zero, so nothing of a
        // longer earlier name remains.
        for (size_t i = 0; i < 13; i++) mem.write(at + 0x1E + uint32_t(i), i < e.name.size() ? uint8_t(e.name[i]) : 0);
    };
    switch (r.ah()) {
    case 0x0E:  // select the current drive; AL the number of drive letters
        // DL counts from 0 for A here, while functions 36h and 47h take 0 as the current drive and
        // 1 as A. An unknown drive is ignored.
        if (drives_.count(char('A' + r.dl()))) current_ = char('A' + r.dl());
        r.set_al(uint8_t(drives_.empty() ? 0 : drives_.rbegin()->first - 'A' + 1));
        return true;
    case 0x19: r.set_al(uint8_t(current_ - 'A')); return true;
    case 0x1A: dta_ = name; return true;
    case 0x2F:
        r.es = dta_.seg;
        r.bx = dta_.off;
        return true;
    case 0x36: {
        char letter = r.dl() ? char('A' + r.dl() - 1) : current_;
        auto it = drives_.find(letter);
        if (it == drives_.end() || !it->second.fat) {
            // This function shows failure by FFFFh in AX and not by the carry flag.
            r.ax = 0xFFFF;
            return true;
        }
        const fat::Volume& v = *it->second.fat;
        // The program multiplies AX, BX and CX to get the free bytes: clusters of 1024 bytes give
        // AX 2, and 100 free ones make 2 * 100 * 512 = 102400.
        r.ax = uint16_t(v.cluster_bytes() / 512);
        r.bx = uint16_t(v.free_clusters());
        r.cx = 512;
        r.dx = uint16_t(v.clusters());
        return true;
    }
    case 0x39: return done(make_folder(name_in_memory(mem, name)));
    case 0x3A: return done(remove_folder(name_in_memory(mem, name)));
    case 0x3B: return done(change_folder(name_in_memory(mem, name)));
    case 0x43: {
        if (r.al() == 1) return done(set_attributes(name_in_memory(mem, name), uint8_t(r.cx)));
        int a = get_attributes(name_in_memory(mem, name));
        if (a >= 0) r.cx = uint16_t(a);
        return done(a);
    }
    case 0x47: {  // the folder without its drive and first backslash, at DS:SI
        char letter = r.dl() ? char('A' + r.dl() - 1) : current_;
        std::string f = current_folder(letter);
        if (f.empty()) {
            error_ = 15;
            return done(-1);
        }
        f = f.substr(1);
        FarPtr to{r.ds, r.si};
        // Runs one step past the text to write the closing zero; for the root that zero is all
        // there is.
        for (size_t i = 0; i <= f.size() && i < 64; i++)
            mem.write((to + uint32_t(i)).linear(), i < f.size() ? uint8_t(f[i]) : 0);
        return done(0);
    }
    case 0x4E:
    case 0x4F: {
        if (dta_.null()) {  // no DTA was set: nowhere to put the entry
            error_ = dos_error::ACCESS_DENIED;
            return done(-1);
        }
        FoundEntry e;
        // Only 4Eh reads the name and attributes. 4Fh goes on through the list held by this
        // object, not through data in the DTA, so moving the DTA between calls changes just where
        // the entry lands.
        int res = r.ah() == 0x4E ? find_first(name_in_memory(mem, name), uint8_t(r.cx), &e) : find_next(&e);
        if (res == 0) put_found(e);
        return done(res);
    }
    case 0x57: {
        fat::Stamp s;
        // The stamp takes the time first, then the date, matching CX and DX.
        if (r.al() == 1) return done(set_stamp(r.bx, {r.cx, r.dx}));
        if (!get_stamp(r.bx, &s)) return done(-1);
        r.cx = s.time;
        r.dx = s.date;
        return done(0);
    }
    default: return false;
    }
}

}  // namespace platform
