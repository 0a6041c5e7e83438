/*
 * Turns the text settings of the RAMdisk driver ROMs into RamdiskRomConfig values and back.
 * RamdiskRoms::set() takes one key without its "ramdisk." prefix and parses the value with the
 * helpers above it, while entries() writes the keys with the prefix in forms that set() reads
 * again. Settings arrive one at a time and some depend on earlier ones, so entries() emits the ROM
 * list first and a ROM's chip count before its chip details. Whether the images fit together is a
 * separate question that set() leaves to check_layout(), since a half-applied group of keys may
 * overlap for a while.
 */
#include "platform/common/ramdisk_config.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace platform {

namespace {

// Empty items are dropped, so "1,,2" and "1,2," both give two items and an empty string gives
// none.
std::vector<std::string> split(const std::string& v, char sep) {
    std::vector<std::string> out;
    std::stringstream ss(v);
    std::string item;
    while (std::getline(ss, item, sep))
        if (!item.empty()) out.push_back(item);
    return out;
}

// stol stops at the first character it can't use, so `used` must equal the whole length: "12x" is
// refused. A failed or overflowing conversion sets `used` to 0 and ends in the same message as a
// value out of range.
long number(const std::string& k, const std::string& v, long lo, long hi, int base = 10) {
    size_t used = 0;
    long n = 0;
    try {
        n = std::stol(v, &used, base);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != v.size() || n < lo || n > hi)
        throw std::invalid_argument("ramdisk." + k + " takes a number from " + std::to_string(lo) + " to " +
                                    std::to_string(hi) + ", not " + v);
    return n;
}

bool on_off(const std::string& k, const std::string& v) {
    if (v == "on" || v == "1" || v == "yes") return true;
    if (v == "off" || v == "0" || v == "no") return false;
    throw std::invalid_argument("ramdisk." + k + " takes on or off, not " + v);
}

std::set<uint16_t> number_set(const std::string& k, const std::string& v) {
    std::set<uint16_t> out;
    if (v == "none") return out;
    for (auto& item : split(v, ',')) out.insert(uint16_t(number(k, item, 0, 65535)));
    return out;
}

// An empty set is written as "none", the word number_set() reads back as an empty set.
std::string join(const std::set<uint16_t>& s) {
    std::string out;
    for (uint16_t n : s) out += (out.empty() ? "" : ",") + std::to_string(n);
    return out.empty() ? "none" : out;
}

// "A:B,C:D": pairs of numbers.
template <class K>
std::map<K, uint16_t> pairs(const std::string& k, const std::string& v) {
    std::map<K, uint16_t> out;
    if (v == "none") return out;
    // In "3:2,7:1" the items become 3 -> 2 and 7 -> 1; when a key occurs twice the later status
    // replaces the earlier.
    for (auto& item : split(v, ',')) {
        auto colon = item.find(':');
        if (colon == std::string::npos) throw std::invalid_argument("ramdisk." + k + " takes N:STATUS,..., not " + v);
        out[K(number(k, item.substr(0, colon), 0, 0x7FFFFFFF))] = uint16_t(number(k, item.substr(colon + 1), 0, 65535));
    }
    return out;
}

template <class K>
std::string join_pairs(const std::map<K, uint16_t>& m) {
    // Unlike join(), this gives an empty string for an empty map. entries() relies on that when it
    // appends the "*:" item of fault.write, and leaves out the other keys when their map is empty.
    std::string out;
    for (auto& [a, b] : m) out += (out.empty() ? "" : ",") + std::to_string(a) + ":" + std::to_string(b);
    return out;
}

// NAME:SECTORSxHEADSxCYLINDERS[/BYTES], comma-separated.
std::vector<RamdiskType> parse_types(const std::string& k, const std::string& v) {
    std::vector<RamdiskType> out;
    if (v == "none") return out;
    for (auto& item : split(v, ',')) {
        // The last colon ends the name, so a name may itself hold colons, but not a comma, which
        // separates the types.
        auto colon = item.rfind(':');
        unsigned s = 0, h = 0, c = 0, b = 512;
        char tail = 0;
        // "16x4x4" converts three fields and leaves b at 512; "16x4x4/1024" converts four. The
        // final %c makes the count five when text follows the byte size, and that is refused.
        int got = colon == std::string::npos ? 0 : sscanf(item.c_str() + colon + 1, "%ux%ux%u/%u%c", &s, &h, &c, &b, &tail);
        if (colon == 0 || (got != 3 && got != 4) || s < 1 || s > 63 || h < 1 || h > 256 || c < 1 || c > 65535 ||
            b < 128 || b > 4096)
            throw std::invalid_argument("ramdisk." + k +
                                        " takes NAME:SECTORSxHEADSxCYLINDERS[/BYTES],... (sectors 1-63, heads 1-256), not " +
                                        item);
        out.push_back({item.substr(0, colon), uint8_t(s), uint16_t(h), uint16_t(c), uint16_t(b)});
    }
    return out;
}

std::string join_types(const std::vector<RamdiskType>& types) {
    std::string out;
    for (auto& t : types) {
        out += (out.empty() ? "" : ",") + t.name + ":" + std::to_string(t.sectors) + "x" + std::to_string(t.heads) +
               "x" + std::to_string(t.cylinders);
        // The size is left out at 512 because parse_types() assumes 512 when none is given.
        if (t.sector_bytes != 512) out += "/" + std::to_string(t.sector_bytes);
    }
    return out.empty() ? "none" : out;
}

}  // namespace

std::vector<RamdiskType> RamdiskRomConfig::default_types() {
    // The names match the geometry: 16 x 4 x 4 sectors of 512 bytes are 128K, 16 cylinders give
    // 512K and 128 give 4M.
    return {{"128K SRAM", 16, 4, 4, 512}, {"512K SRAM", 16, 4, 16, 512}, {"4M flash", 16, 4, 128, 512}};
}

bool RamdiskRomConfig::supports(uint16_t chip, uint16_t type) const {
    // A type is known by its position in `types`, so reordering that list changes what chip_types
    // and type_status refer to. A chip without an entry supports every listed type, while one with
    // an empty set supports none.
    if (type >= types.size()) return false;
    auto it = chip_types.find(chip);
    return it == chip_types.end() || it->second.count(type);
}

uint32_t RamdiskRomConfig::image_bytes() const {
    uint32_t names = 0;
    for (auto& t : types) names += uint32_t(t.name.size() + 1);
    // Each name counts one byte more than its length, and the total is rounded up to whole
    // 512-byte blocks. The three default types give 272 + 29 + 1 = 302, so 512 bytes.
    return (0x110 + names + 1 + 511) / 512 * 512;
}

// False means the key isn't of this group's form, so a caller can try it elsewhere; a ROM key with
// an unknown field throws instead.
bool RamdiskRoms::set(const std::string& key, const std::string& v) {
    if (key == "roms") {
        auto segs = v == "none" ? std::vector<std::string>{} : split(v, ',');
        // Resizing keeps the other settings of the ROMs that remain, drops those past the new
        // count and gives added ones the defaults.
        roms.resize(segs.size());
        for (size_t i = 0; i < segs.size(); i++) {
            // The top segment DFE0 leaves exactly 512 bytes below E000, the smallest size
            // image_bytes() can return.
            roms[i].segment = uint16_t(number(key, segs[i], 0xC000, 0xDFE0, 16));
            if (roms[i].segment & 0xF) throw std::invalid_argument("ramdisk.roms: a ROM starts on a 256-byte boundary (segment ending in 0), not " + segs[i]);
        }
        return true;
    }
    // romN.FIELD
    if (key.rfind("rom", 0) != 0) return false;
    size_t dot = key.find('.');
    // A dot at position 3 means "rom." with no number in it.
    if (dot == std::string::npos || dot == 3) return false;
    size_t i = size_t(number(key, key.substr(3, dot - 3), 0, 15));
    // Naming a ROM past the end creates it and those before it with default settings, all at the
    // default segment until "roms" places them.
    if (i >= roms.size()) roms.resize(i + 1);
    RamdiskRomConfig& r = roms[i];
    std::string f = key.substr(dot + 1);
    if (f == "check") r.check = on_off(key, v);
    else if (f == "signature") r.signature = uint16_t(number(key, v, 0, 0xFFFF, 16));
    else if (f == "text") {
        if (v.size() > 12) throw std::invalid_argument("ramdisk." + key + " has at most 12 characters");
        r.text = v;
    }
    else if (f == "description") {
        if (v.size() > 160) throw std::invalid_argument("ramdisk." + key + " has at most 160 characters");
        r.description = v;
    } else if (f == "chips") r.chips = uint16_t(number(key, v, 0, 30000));
    else if (f == "installed") {
        // Only the missing chips are stored, so the list is inverted against the current chip
        // count: with 4 chips, "0,2" makes 1 and 3 missing. Set "chips" first, because a later
        // change of the count doesn't recompute this.
        r.missing.clear();
        if (v == "all") return true;
        auto in = number_set(key, v);
        for (uint16_t c = 0; c < r.chips; c++)
            if (!in.count(c)) r.missing.insert(c);
    } else if (f == "missing") r.missing = number_set(key, v);
    else if (f == "types") r.types = parse_types(key, v);
    else if (f == "max.chips") r.max_unit_chips = uint16_t(number(key, v, 0, 30000));
    else if (f.rfind("chip", 0) == 0 && f.size() > 10 && f.compare(f.size() - 6, 6, ".types") == 0) {
        // "chip" and ".types" take 10 characters, and what lies between is the chip number. The
        // value "none" stores an empty set, which differs from having no entry.
        uint16_t chip = uint16_t(number(key, f.substr(4, f.size() - 10), 0, 30000));
        r.chip_types[chip] = number_set(key, v);
    } else if (f.rfind("fault.chip", 0) == 0 && f.size() > 15 && f.compare(f.size() - 5, 5, ".type") == 0) {
        // fault.chipC.type = T:S,...: function 2 answers S for chip C and type T
        uint16_t chip = uint16_t(number(key, f.substr(10, f.size() - 15), 0, 30000));
        auto m = pairs<uint16_t>(key, v);
        if (m.empty()) r.type_status.erase(chip);
        else r.type_status[chip] = m;
    } else if (f.rfind("fault.chip", 0) == 0) {
        uint16_t chip = uint16_t(number(key, f.substr(10), 0, 30000));
        // "2/5" means status 2 with 5 bad sectors, and "2" alone means none bad. Status 0 removes
        // the chip's fault whatever follows the slash.
        auto slash = v.find('/');
        uint16_t st = uint16_t(number(key, v.substr(0, slash), 0, 65535));
        uint16_t bad = slash == std::string::npos ? 0 : uint16_t(number(key, v.substr(slash + 1), 0, 65535));
        if (st == 0) r.chip_fault.erase(chip);
        else r.chip_fault[chip] = {st, bad};
    } else if (f == "fault.serial") r.serial_collision = on_off(key, v);
    else if (f == "fault.function") r.function_status = pairs<uint16_t>(key, v);
    else if (f == "fault.write") {
        // The value replaces both earlier write settings. "*:5,10:3" puts 5 in write_status_all
        // and leaves "10:3" for pairs(); with only a "*" item, pairs() is given "none" and the map
        // becomes empty.
        r.write_status_all.reset();
        std::string rest;
        for (auto& item : split(v, ','))
            if (item.rfind("*:", 0) == 0) r.write_status_all = uint16_t(number(key, item.substr(2), 0, 65535));
            else rest += (rest.empty() ? "" : ",") + item;
        r.write_status = pairs<uint32_t>(key, rest.empty() ? "none" : rest);
    } else throw std::invalid_argument("unknown card setting: ramdisk." + key);
    return true;
}

std::vector<std::pair<std::string, std::string>> RamdiskRoms::entries() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::string segs;
    for (auto& r : roms) {
        char b[8];
        snprintf(b, sizeof b, "%04X", r.segment);
        segs += (segs.empty() ? "" : ",") + std::string(b);
    }
    // This entry comes first because setting it creates the ROMs that the romN keys then fill in.
    out.push_back({"ramdisk.roms", segs.empty() ? "none" : segs});
    for (size_t i = 0; i < roms.size(); i++) {
        const RamdiskRomConfig& r = roms[i];
        std::string p = "ramdisk.rom" + std::to_string(i) + ".";
        out.push_back({p + "check", r.check ? "on" : "off"});
        char sig[8];
        snprintf(sig, sizeof sig, "%04X", r.signature);
        out.push_back({p + "signature", sig});
        out.push_back({p + "text", r.text});
        out.push_back({p + "description", r.description});
        out.push_back({p + "chips", std::to_string(r.chips)});
        out.push_back({p + "missing", join(r.missing)});
        out.push_back({p + "types", join_types(r.types)});
        for (auto& [chip, types] : r.chip_types) out.push_back({p + "chip" + std::to_string(chip) + ".types", join(types)});
        // From here on, settings at their default are left out, so the entries describe a ROM
        // fully only when applied to one that starts from the defaults.
        if (r.max_unit_chips) out.push_back({p + "max.chips", std::to_string(r.max_unit_chips)});
        for (auto& [chip, f] : r.chip_fault)
            out.push_back({p + "fault.chip" + std::to_string(chip),
                           std::to_string(f.first) + (f.second ? "/" + std::to_string(f.second) : "")});
        for (auto& [chip, m] : r.type_status)
            out.push_back({p + "fault.chip" + std::to_string(chip) + ".type", join_pairs(m)});
        if (r.serial_collision) out.push_back({p + "fault.serial", "on"});
        if (!r.function_status.empty()) out.push_back({p + "fault.function", join_pairs(r.function_status)});
        if (!r.write_status.empty() || r.write_status_all) {
            std::string w = join_pairs(r.write_status);
            if (r.write_status_all) w += (w.empty() ? "*:" : ",*:") + std::to_string(*r.write_status_all);
            out.push_back({p + "fault.write", w});
        }
    }
    return out;
}

void RamdiskRoms::check_layout() const {
    for (size_t i = 0; i < roms.size(); i++) {
        // A segment counts 16-byte units, hence the shift. The end address is one past the image,
        // so an end of exactly E0000 is accepted. The lower limit C000 is enforced by set(), not
        // here.
        uint32_t a = uint32_t(roms[i].segment) << 4, an = a + roms[i].image_bytes();
        char at[8];
        snprintf(at, sizeof at, "%04X", roms[i].segment);
        if (an > 0xE0000) throw std::invalid_argument(std::string("ramdisk: the ROM at ") + at + " runs into E000, the flash BIOS");
        for (size_t j = 0; j < i; j++) {
            uint32_t b = uint32_t(roms[j].segment) << 4, bn = b + roms[j].image_bytes();
            // With half-open ranges, neighbours may touch: a 512-byte image at D000 ends at D0200,
            // where one at D020 may start. Comparing with earlier ROMs only tests each pair once.
            if (a < bn && b < an) throw std::invalid_argument(std::string("ramdisk: the ROM image at ") + at + " overlaps another");
        }
    }
}

}  // namespace platform
