/*
 * Gives DOS drive letters to the RAMdisk units that hold a readable FAT file system. reset decides
 * the letters and records each as a letter, a ROM index and a unit serial; load reads the same
 * records back from the saved state instead. Both end in mount, which opens the file systems again
 * and hands them to DOS. The ROMs must have their units in place before either runs, since units
 * are looked up by serial. report opens each unit anew and compares it with the recorded letters.
 */
#include "platform/boards/ramdisk_drives.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host/host_clock.h"

namespace platform {

std::string RamdiskDrives::serial_of(const RamdiskRom::Unit& u) {
    // Eight bytes make 16 digits and a terminating zero; each snprintf writes its own zero, which
    // the next pair overwrites.
    char s[17];
    for (int k = 0; k < 8; k++) snprintf(s + 2 * k, 3, "%02X", u.serial[k]);
    return s;
}

namespace {

// A unit's sectors, found by its serial at each access: a unit made anew in
// its place (or removed) is no longer reached.
class UnitSectors : public fat::Sectors {
public:
    // Takes the size and serial from the unit but keeps no reference to it. The ROM is held by
    // reference and must outlive this object.
    UnitSectors(RamdiskRom& rom, const RamdiskRom::Unit& u)
        : rom_(rom), serial_(RamdiskDrives::serial_of(u)), count_(rom.unit_sectors(u)), bytes_(rom.type_of(u).sector_bytes) {}
    uint32_t count() const override { return count_; }
    uint32_t bytes() const override { return bytes_; }
    bool read(uint32_t s, uint8_t* out) const override {
        const RamdiskRom::Unit* u = unit();
        if (!u || s >= count_) return false;
        auto b = rom_.read_sector(*u, s);
        memcpy(out, b.data(), bytes_);
        return true;
    }
    bool write(uint32_t s, const uint8_t* in) override {
        const RamdiskRom::Unit* u = unit();
        if (!u || s >= count_) return false;
        rom_.write_sector(*u, s, in);
        return true;
    }

private:
    // Looked up afresh at each access, so no pointer into the ROM's unit list is kept. Null once
    // no unit bears the serial, and read and write then return false.
    const RamdiskRom::Unit* unit() const {
        for (auto& u : rom_.units())
            if (RamdiskDrives::serial_of(u) == serial_) return &u;
        return nullptr;
    }
    RamdiskRom& rom_;
    std::string serial_;
    uint32_t count_, bytes_;
};

// The unit's sectors, its partition's and the volume on them, kept alive together.
struct MountedUnit {
    // Each member is built on the one before it. Members are destroyed in reverse order, so the
    // volume goes first and the unit's sectors last; keep this order.
    std::unique_ptr<UnitSectors> unit;
    std::unique_ptr<fat::WindowSectors> part;
    std::unique_ptr<fat::Volume> volume;
};

fat::Stamp local_stamp() {
    host::LocalTime t = host::local_time();
    return fat::Stamp::of(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

std::shared_ptr<fat::Volume> RamdiskDrives::open_unit(RamdiskRom& rom, const RamdiskRom::Unit& u, std::string* why) {
    auto m = std::make_shared<MountedUnit>();
    m->unit = std::make_unique<UnitSectors>(rom, u);
    std::string w;
    long start = fat::partition_start(*m->unit, &w);
    // A negative start means no partition was found to open. *why is written without a null test
    // here and below, so callers must pass a string.
    if (start < 0) {
        *why = w;
        return nullptr;
    }
    m->part = std::make_unique<fat::WindowSectors>(*m->unit, uint32_t(start));
    m->volume = fat::Volume::open(*m->part, &w);
    if (!m->volume) {
        *why = "no FAT file system the kit reads: " + w;
        return nullptr;
    }
    m->volume->set_clock(local_stamp);
    // The returned pointer addresses the volume but shares ownership of the whole MountedUnit, so
    // the sectors under the volume live as long as any copy of it.
    return std::shared_ptr<fat::Volume>(m, m->volume.get());
}

// Letters at a reset: the usable ROMs by address, each one's units by unit number.
void RamdiskDrives::reset() {
    letters_.clear();
    std::vector<int> order;
    for (size_t i = 0; i < roms_.size(); i++)
        if (roms_[i]->usable()) order.push_back(int(i));
    // Only the order of the indices is sorted: letters_ stores the place in roms_, which mount and
    // report use to find the ROM again.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return roms_[a]->segment() < roms_[b]->segment(); });
    char next = 'D';
    for (int i : order) {
        std::vector<const RamdiskRom::Unit*> units;
        for (auto& u : roms_[i]->units()) units.push_back(&u);
        std::stable_sort(units.begin(), units.end(), [](auto* a, auto* b) { return a->number < b->number; });
        for (auto* u : units) {
            std::string why;
            // A letter is used up only by a unit that opens: if the first of two units has no file
            // system, the second becomes D. Past Z, units get no letter.
            if (next > 'Z' || !open_unit(*roms_[i], *u, &why)) continue;
            letters_.push_back({next++, i, serial_of(*u)});
        }
    }
    mount();
}

void RamdiskDrives::mount() {
    // Clears the FAT drives of an earlier mount first, so a letter no longer in use does not
    // linger. Drives without a FAT volume are left alone.
    for (char c = 'D'; c <= 'Z'; c++)
        if (auto it = dos_.drives().find(c); it != dos_.drives().end() && it->second.fat) dos_.remove_drive(c);
    for (auto& l : letters_) {
        // The index may come from a saved state, so it is checked against the ROMs present before
        // use.
        if (l.rom_index < 0 || size_t(l.rom_index) >= roms_.size()) continue;
        RamdiskRom& rom = *roms_[l.rom_index];
        for (auto& u : rom.units()) {
            if (serial_of(u) != l.serial) continue;
            std::string why;
            // A unit that no longer opens gets no drive, but its record stays in letters_ and is
            // saved again.
            if (auto v = open_unit(rom, u, &why)) {
                Drive d;
                d.fat = v;
                dos_.set_drive(l.letter, d);
            }
            break;
        }
    }
}

// "dos.drives" = D:0:SERIAL,E:0:SERIAL (letter, the ROM's place in the card's list, the unit's serial).
void RamdiskDrives::save(State& s) const {
    std::string v;
    for (auto& l : letters_)
        v += (v.empty() ? "" : ",") + std::string(1, l.letter) + ":" + std::to_string(l.rom_index) + ":" + l.serial;
    s.set("dos.drives", v);
}

void RamdiskDrives::load(const State& s) {
    letters_.clear();
    std::string v = s.get("dos.drives").value_or("");
    for (size_t i = 0; i < v.size();) {
        size_t j = v.find(',', i);
        if (j == std::string::npos) j = v.size();
        std::string one = v.substr(i, j - i);
        i = j + 1;
        char letter = 0, serial[17] = {};
        int rom = -1;
        // The width 16 leaves room for the terminating zero in serial[17]. An entry that does not
        // parse, or whose letter is outside D to Z, is skipped and the rest are still read.
        if (sscanf(one.c_str(), "%c:%d:%16[0-9A-F]", &letter, &rom, serial) == 3 && letter >= 'D' && letter <= 'Z')
            letters_.push_back({letter, rom, serial});
    }
    mount();
}

std::vector<RamdiskDrives::Report> RamdiskDrives::report() const {
    std::vector<Report> out;
    for (size_t i = 0; i < roms_.size(); i++) {
        RamdiskRom& rom = *roms_[i];
        for (auto& u : rom.units()) {
            Report r;
            r.rom_index = int(i);
            r.segment = rom.segment();
            r.unit = u.number;
            std::string serial = serial_of(u);
            r.serial = serial;
            for (auto& l : letters_)
                if (l.rom_index == int(i) && l.serial == serial) r.letter = l.letter;
            std::string why;
            auto v = open_unit(rom, u, &why);
            if (v) {
                r.label = v->label();
                r.fat_bits = v->fat_bits();
                r.total = v->total_bytes();
                r.free = v->free_bytes();
                r.read_only = v->read_only();
                r.note = v->note();
            }
            // The first reason that applies wins: an unusable ROM hides a file system error, which
            // hides a missing letter. A lettered unit that opens in a usable ROM leaves why empty.
            if (!rom.usable()) r.why = "its ROM is not usable (the check entry answers 0)";
            else if (!v) r.why = why;
            else if (!r.letter) r.why = "made since the last reset: a drive after the next one (vcard reset)";
            // The unit may have held a letter since the reset, but mount makes no drive of a unit
            // that fails to open.
            if (!v) r.letter = 0;
            out.push_back(r);
        }
    }
    return out;
}

}  // namespace platform
