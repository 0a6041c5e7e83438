/*
 * Builds the bytes of a RAMdisk ROM, maps them into memory and answers its driver calls through a
 * parameter block at ES:SI. function_entry() takes the function number from the block, runs one
 * handler and writes the status back; new_unit() joins chips into a unit, which the later calls
 * find by selector or handle. Sector contents belong to chips, not units, and a sector that is not
 * stored reads as zeros. Driver writes and the host-side unit methods share this store, and save()
 * and load() carry it with the unit list.
 */
#include "platform/card/ramdisk_rom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/common/state.h"


namespace platform {

namespace {

// Statuses, as the ROM answers them.
namespace st {
// The same number means different things by function: 3 is SKIP_TYPE from function 2,
// TOO_MANY_CHIPS from function 3 and TYPE_UNSUPPORTED in a chip row.
constexpr uint16_t OK = 0, UNSUPPORTED = 1;
// function 2
constexpr uint16_t SKIP_TYPE = 3, END_OF_TYPES = 4;
// function 3
constexpr uint16_t BAD_TYPE = 2, TOO_MANY_CHIPS = 3, SERIAL_COLLISION = 4, CHIP_ERRORS = 5, BAD_PARAMETER = 6;
// function 3, per chip
constexpr uint16_t CHIP_NUMBER = 1, NOT_INSTALLED = 2, TYPE_UNSUPPORTED = 3, WOULD_DESTROY = 6;
// functions 4, 7, 9
constexpr uint16_t NO_UNIT = 2, UNDEFINED = 5;
}  // namespace st

// Cannot clash with a number new_unit() accepts, as those end at 25.
constexpr uint8_t NEWEST_UNIT = 0xFF;

// Has no closing zero, so it must be used with an explicit length of 8.
const char CHIP_MAGIC[8] = {'V', 'O', 'R', 'N', 'C', 'H', 'I', 'P'};

// Low byte first on any host: 0x200 is appended as 00 02 00 00.
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    if (at + 4 > b.size()) throw std::runtime_error("a RAMdisk chip file is cut short");
    // The top byte is cast first because 0x80 or more would otherwise be shifted into the sign of
    // an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

bool all_zero(const uint8_t* p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// The block length of each function the ROM knows; any other: the function number and status.
uint16_t block_length(uint16_t fn) {
    // Each length ends with the last field the function uses: function 9 has its data segment at
    // bytes 13 and 14, hence 15. A handler that gains a field needs a new length here, or traces
    // cut it off.
    switch (fn) {
    case 1: return 6;
    case 2: return 12;
    case 3: return 28;
    case 4: return 14;
    case 7: return 11;
    case 9: return 15;
    default: return 4;
    }
}

std::string bytes_at(const Memory& mem, uint32_t at, size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; i++) b[i] = mem.read(uint32_t(at + i));
    return hex_bytes(b.data(), n);
}

std::string far_text(FarPtr p) {
    char b[16];
    snprintf(b, sizeof b, "%04X:%04X", p.seg, p.off);
    return b;
}

}  // namespace

// The image comes first because the mapping needs its size. The reader keeps this, so the object
// must stay where it is while mem_ can call it.
RamdiskRom::RamdiskRom(Memory& mem, const RamdiskRomConfig& config, int index) : mem_(mem), cfg_(config), index_(index) {
    build_image();
    uint32_t base = uint32_t(cfg_.segment) << 4;
    mem_.map({base, uint32_t(image_.size()), [this, base](uint32_t a) { return image_[a - base]; }, {}});
}

RamdiskRom::~RamdiskRom() = default;

// The image as a ROM of this kind holds it: the option-ROM header (signature,
// size in 512-byte blocks, an initialisation entry that returns at once), the
// driver's name, its description, the two entries, the device type names and
// a check byte that makes the sum of all bytes 0.
void RamdiskRom::build_image() {
    image_.assign(cfg_.image_bytes(), 0);
    image_[0] = uint8_t(cfg_.signature >> 8), image_[1] = uint8_t(cfg_.signature);
    image_[2] = uint8_t(image_.size() / 512);
    image_[3] = 0xCB;  // RETF
    memcpy(&image_[TEXT_AT], cfg_.text.data(), cfg_.text.size());
    memcpy(&image_[DESCRIPTION_AT], cfg_.description.data(), cfg_.description.size());
    // Check entry: MOV AX,1 / XOR AX,AX; RETF. Function entry: the driver's dispatcher.
    const uint8_t yes[] = {0xB8, 0x01, 0x00, 0xCB}, no[] = {0x31, 0xC0, 0xCB, 0x90};
    // Both variants are 4 bytes long so that one copy serves; the NOP behind the shorter one only
    // fills up.
    memcpy(&image_[CHECK_ENTRY], cfg_.check ? yes : no, 4);
    // Just a return: the work of a driver call is done by function_entry().
    image_[FUNCTION_ENTRY] = 0xCB;
    uint16_t at = NAMES_AT;
    name_at_.clear();
    for (auto& t : cfg_.types) {
        name_at_.push_back(at);
        memcpy(&image_[at], t.name.data(), t.name.size());
        // The image starts as zeros, so the extra 1 leaves a zero after each name: with 5 letters
        // at NAMES_AT, the next name starts at NAMES_AT + 6.
        at = uint16_t(at + t.name.size() + 1);
    }
    uint8_t sum = 0;
    for (uint8_t b : image_) sum = uint8_t(sum + b);
    // The last byte must still be 0 when the sum is taken, and nothing may change the image
    // afterwards. A sum of 0x34 stores 0xCC, which makes 0x100.
    image_.back() = uint8_t(-sum);
}

// The dot after the index keeps ROM 1 apart from ROM 10 when load() matches names by prefix.
std::string RamdiskRom::key(const std::string& what) const { return "ramdisk.rom" + std::to_string(index_) + "." + what; }

// Gives the same answer in AX as the machine code at CHECK_ENTRY.
void RamdiskRom::check_entry(Regs& r) const {
    r.ax = cfg_.check ? 1 : 0;
    if (trace_ && trace_->enabled()) {
        char b[80];
        snprintf(b, sizeof b, "rom %04X check ES:SI=%04X:%04X -> AX=%04X", cfg_.segment, r.es, r.si, r.ax);
        trace_->add(b);
    }
}

// Runs after the handler: the two strings hold what was copied before it, while the block and
// table are read again here to show the results.
void RamdiskRom::trace_call(const Regs& r, uint16_t fn, const std::string& before, const std::string& extra_before) const {
    uint32_t blk = FarPtr{r.es, r.si}.linear();
    char head[64];
    snprintf(head, sizeof head, "rom %04X fn %02X at %04X:%04X [", cfg_.segment, fn, r.es, r.si);
    std::string line = head + before + "] -> [" + bytes_at(mem_, blk, block_length(fn)) + "]";
    if (fn == 3) {  // the chip table's rows, as they went in and came back
        FarPtr table{mem_.read16(blk + 26), mem_.read16(blk + 24)};
        line += " table " + far_text(table) + " [" + extra_before + "] -> [" +
                bytes_at(mem_, table.linear(), size_t(mem_.read16(blk + 22)) * 6) + "]";
    } else if (fn == 9) {
        line += extra_before;
    }
    trace_->add(line);
}

void RamdiskRom::function_entry(Regs& r) {
    uint32_t blk = FarPtr{r.es, r.si}.linear();
    Memory& mem = mem_;
    uint16_t fn = mem.read16(blk);
    std::string before, extra;
    bool traced = trace_ && trace_->enabled();
    if (traced) {
        // Must be copied before the dispatch, as handlers write their answers into the same block.
        before = bytes_at(mem, blk, block_length(fn));
        if (fn == 3) {
            FarPtr table{mem.read16(blk + 26), mem.read16(blk + 24)};
            extra = bytes_at(mem, table.linear(), size_t(mem.read16(blk + 22)) * 6);
        } else if (const Unit* u = fn == 9 ? selected(mem.read(blk + 4)) : nullptr) {
            // The sectors the call hands over, as they are before it.
            FarPtr data{mem.read16(blk + 13), mem.read16(blk + 11)};
            size_t n = size_t(mem.read16(blk + 5)) * type_of(*u).sector_bytes;
            std::vector<uint8_t> b(n);
            for (size_t i = 0; i < n; i++) b[i] = mem.read(uint32_t(data.linear() + i));
            extra = " data " + far_text(data);
            if (trace_->sectors_shown()) {
                extra += " [" + hex_bytes(b.data(), n) + "]";
            } else {
                char crc[24];
                snprintf(crc, sizeof crc, " crc32 %08X", unsigned(crc32(b.data(), n)));
                extra += crc;
            }
        }
    }
    uint16_t status;
    // A configured status stands in for the whole function: no handler runs, and only the status
    // word of the block changes.
    if (auto f = cfg_.function_status.find(fn); f != cfg_.function_status.end()) {
        status = f->second;
    } else {
        switch (fn) {
        case 1:
            mem.write16(blk + 4, cfg_.chips);
            status = st::OK;
            break;
        case 2: status = chip_types(blk); break;
        case 3: status = new_unit(blk); break;
        case 4: status = geometry(blk); break;
        case 7: status = unit_info(blk); break;
        case 9: status = write_sectors(blk); break;
        default: status = st::UNSUPPORTED; break;
        }
    }
    mem.write16(blk + 2, status);
    r.flags |= 0x0400;  // the driver leaves the direction flag set: callers clear it
    if (traced) trace_call(r, fn, before, extra);
}

// Tells whether type t works on a chip and answers its name as a far pointer into the image. A
// type the chip lacks gives SKIP_TYPE, so a caller counting t upwards can go on; an absent chip or
// a t past the list gives END_OF_TYPES.
uint16_t RamdiskRom::chip_types(uint32_t blk) {
    Memory& mem = mem_;
    uint16_t chip = mem.read16(blk + 4), t = mem.read16(blk + 6);
    if (auto c = cfg_.type_status.find(chip); c != cfg_.type_status.end())
        if (auto f = c->second.find(t); f != c->second.end()) return f->second;  // and nothing else is written
    if (chip >= cfg_.chips || cfg_.missing.count(chip) || t >= cfg_.types.size()) return st::END_OF_TYPES;
    if (!cfg_.supports(chip, t)) return st::SKIP_TYPE;
    mem.write16(blk + 8, name_at_[t]);
    mem.write16(blk + 10, cfg_.segment);
    return st::OK;
}

// Works in two phases: all checks come first, and units_ and chips_ change only when nothing can
// be refused any more. The first failing check decides the status, so reordering them changes the
// answer to a block with several errors.
uint16_t RamdiskRom::new_unit(uint32_t blk) {
    Memory& mem = mem_;
    Unit u;
    u.type = mem.read16(blk + 4);
    uint16_t protect = mem.read16(blk + 6);
    for (int i = 0; i < 8; i++) u.serial[i] = mem.read(blk + 8 + i);
    u.floppy_bypass = mem.read(blk + 18);
    u.number = mem.read(blk + 19);
    u.options = mem.read16(blk + 20);
    uint16_t n = mem.read16(blk + 22);
    FarPtr table{mem.read16(blk + 26), mem.read16(blk + 24)};

    if (u.type >= cfg_.types.size()) return st::BAD_TYPE;
    // A max_unit_chips of 0 sets no limit.
    if (cfg_.max_unit_chips && n > cfg_.max_unit_chips) return st::TOO_MANY_CHIPS;
    // Function 4 gives the cylinders in 16 bits: a unit it cannot describe is not built.
    if (u.type < cfg_.types.size() && uint32_t(cfg_.types[u.type].cylinders) * n > 0xFFFF) return st::TOO_MANY_CHIPS;
    if (n == 0 || table.null() || protect > 1 || mem.read(blk + 16) || mem.read(blk + 17) || u.floppy_bypass > 1 ||
        u.number > 25 || (u.options != 0 && u.options != 2))
        return st::BAD_PARAMETER;
    // The table can pass 64 KB: its rows are found by their physical address, as the caller fills them.
    auto row_at = [&](uint16_t i) { return table.linear() + uint32_t(i) * 6; };
    // The whole list is needed before the serial check, which asks which old units share a chip.
    for (uint16_t i = 0; i < n; i++) u.chips.push_back(mem.read16(row_at(i)));
    auto shares_chips = [&](const Unit& old) {
        return std::any_of(old.chips.begin(), old.chips.end(),
                           [&](uint16_t c) { return std::count(u.chips.begin(), u.chips.end(), c); });
    };
    // The serial tells units apart: one the same as a unit that stays is refused.
    bool collision = cfg_.serial_collision;
    // A unit that shares a chip is about to be replaced, so its serial may be used again:
    // rebuilding on the same chips passes, while the same serial on other chips is refused.
    for (auto& old : units_) collision |= !shares_chips(old) && memcmp(old.serial, u.serial, 8) == 0;
    if (collision) return st::SERIAL_COLLISION;

    // Asked only with protect set; without it, units in the way are dropped further down.
    auto in_use = [&](uint16_t chip) {
        for (auto& old : units_)
            if (std::count(old.chips.begin(), old.chips.end(), chip)) return true;
        return false;
    };
    bool failed = false;
    // Goes on after a failure so that every row gets its own status. Within a row the first match
    // wins: a missing chip is NOT_INSTALLED whatever its type support.
    for (uint16_t i = 0; i < n; i++) {
        uint32_t row = row_at(i);
        uint16_t chip = mem.read16(row), cs = st::OK, bad = 0;
        if (chip >= cfg_.chips) cs = st::CHIP_NUMBER;
        else if (cfg_.missing.count(chip)) cs = st::NOT_INSTALLED;
        else if (!cfg_.supports(chip, u.type)) cs = st::TYPE_UNSUPPORTED;
        else if (auto f = cfg_.chip_fault.find(chip); f != cfg_.chip_fault.end()) cs = f->second.first, bad = f->second.second;
        else if (protect && in_use(chip)) cs = st::WOULD_DESTROY;
        mem.write16(row + 2, cs);
        mem.write16(row + 4, bad);
        failed |= cs != st::OK;
    }
    if (failed) return st::CHIP_ERRORS;

    // Units that share a chip with the new one are gone; all their chips are cleared.
    for (auto it = units_.begin(); it != units_.end();) {
        if (!shares_chips(*it)) {
            ++it;
            continue;
        }
        // Includes chips the new unit does not take: replacing a unit on 1 and 2 by one on 2 and 3
        // clears chip 1 as well.
        for (uint16_t c : it->chips) chips_.erase(c);
        it = units_.erase(it);
    }
    // Chips outside any unit can hold contents too, and a new unit has to read as zeros
    // throughout.
    for (uint16_t c : u.chips) chips_.erase(c);
    units_.push_back(u);
    return st::OK;
}

// Searches from the newest back, so among units with one number the last built answers. The
// pointer leads into units_ and is good only until that list changes.
const RamdiskRom::Unit* RamdiskRom::selected(uint8_t selector) const {
    if (units_.empty()) return nullptr;
    if (selector == NEWEST_UNIT) return &units_.back();
    for (auto it = units_.rbegin(); it != units_.rend(); ++it)
        if (it->number == selector) return &*it;
    return nullptr;
}

uint16_t RamdiskRom::unit_info(uint32_t blk) {
    Memory& mem = mem_;
    const Unit* u = selected(mem.read(blk + 4));
    if (!u) return st::NO_UNIT;
    mem.write16(blk + 5, type_of(*u).sector_bytes);
    // The handle is the unit's place in units_ on top of HANDLE_BASE, so the third unit gets
    // HANDLE_BASE + 2; geometry() turns it back.
    mem.write16(blk + 7, uint16_t(HANDLE_BASE + (u - units_.data())));
    mem.write16(blk + 9, cfg_.segment);
    return st::OK;
}

uint16_t RamdiskRom::geometry(uint32_t blk) {
    Memory& mem = mem_;
    FarPtr h{mem.read16(blk + 6), mem.read16(blk + 4)};
    // Accepts only what unit_info() can give out: this ROM's segment and an offset leading to a
    // present unit.
    if (h.seg != cfg_.segment || h.off < HANDLE_BASE || size_t(h.off - HANDLE_BASE) >= units_.size())
        return st::BAD_PARAMETER;
    const Unit& u = units_[h.off - HANDLE_BASE];
    const RamdiskType& t = type_of(u);
    mem.write(blk + 9, t.sectors);
    mem.write16(blk + 10, t.heads);
    // new_unit() and load() refuse a product above 0xFFFF, so the cast loses nothing: 1024
    // cylinders per chip allow 63 chips (64512), not 64 (65536).
    mem.write16(blk + 12, uint16_t(t.cylinders * u.chips.size()));
    return st::OK;
}

// Stores sector by sector, so a configured failure keeps what came before it: with a status set on
// the third of four sectors, two are written.
uint16_t RamdiskRom::write_sectors(uint32_t blk) {
    Memory& mem = mem_;
    const Unit* u = selected(mem.read(blk + 4));
    if (!u) return st::UNDEFINED;
    uint16_t count = mem.read16(blk + 5);
    uint32_t first = mem.read32(blk + 7);
    FarPtr data{mem.read16(blk + 13), mem.read16(blk + 11)};
    uint32_t bytes = type_of(*u).sector_bytes;
    // Added in 64 bits because 32 would wrap: 0xFFFFFFFF plus a count of 1 would come to 0 and
    // pass.
    if (uint64_t(first) + count > unit_sectors(*u)) return st::UNDEFINED;
    std::vector<uint8_t> buf(bytes);
    for (uint16_t i = 0; i < count; i++) {
        uint32_t sector = first + i;
        // The status of a single sector goes before write_status_all. A count of 0 reaches neither
        // and answers OK.
        if (auto f = cfg_.write_status.find(sector); f != cfg_.write_status.end()) return f->second;
        if (cfg_.write_status_all) return *cfg_.write_status_all;
        uint32_t from = FarPtr::from_linear(data.linear() + i * bytes).linear();
        for (uint32_t k = 0; k < bytes; k++) buf[k] = mem.read(from + k);
        put_sector(*u, sector, buf.data());
        // Counts sectors, not calls.
        writes_++;
    }
    return st::OK;
}

void RamdiskRom::put_sector(const Unit& u, uint32_t sector, const uint8_t* bytes) {
    uint32_t per_chip = type_of(u).chip_sectors(), n = type_of(u).sector_bytes;
    // With 256 sectors per chip, sector 600 of the unit falls on its third chip (600 / 256 = 2) as
    // sector 88.
    Chip& chip = chips_[u.chips.at(sector / per_chip)];
    // Zeros are stored by leaving the entry out, which read_sector() turns back into zeros.
    if (all_zero(bytes, n)) chip.erase(sector % per_chip);
    else chip[sector % per_chip].assign(bytes, bytes + n);
}

std::vector<uint8_t> RamdiskRom::read_sector(const Unit& u, uint32_t sector) const {
    uint32_t per_chip = type_of(u).chip_sectors(), n = type_of(u).sector_bytes;
    auto c = chips_.find(u.chips.at(sector / per_chip));
    if (c != chips_.end())
        if (auto s = c->second.find(sector % per_chip); s != c->second.end()) return s->second;
    return std::vector<uint8_t>(n, 0);
}

std::vector<uint8_t> RamdiskRom::read_unit(const Unit& u) const {
    uint32_t n = type_of(u).sector_bytes, total = unit_sectors(u);
    std::vector<uint8_t> out(size_t(total) * n, 0);
    uint32_t per_chip = type_of(u).chip_sectors();
    for (size_t i = 0; i < u.chips.size(); i++) {
        auto c = chips_.find(u.chips[i]);
        if (c == chips_.end()) continue;
        // load() takes sector numbers from a file as they are; one past the chip's end is skipped,
        // or it would land in the next chip's part.
        for (auto& [s, bytes] : c->second)
            if (s < per_chip) std::copy(bytes.begin(), bytes.end(), out.begin() + (i * per_chip + s) * n);
    }
    return out;
}

// Passes f sector numbers counted from the start of the unit. Sectors left out as zeros are not
// reported, and f must not change chips_ while it is being walked.
void RamdiskRom::each_stored_sector(const Unit& u,
                                    const std::function<void(uint32_t, const std::vector<uint8_t>&)>& f) const {
    uint32_t per_chip = type_of(u).chip_sectors();
    for (size_t i = 0; i < u.chips.size(); i++) {
        auto c = chips_.find(u.chips[i]);
        if (c == chips_.end()) continue;
        for (auto& [s, bytes] : c->second)
            if (s < per_chip) f(uint32_t(i * per_chip + s), bytes);
    }
}

// The unit itself stays defined and reads as zeros afterwards.
void RamdiskRom::clear_unit(const Unit& u) {
    for (uint16_t c : u.chips) chips_.erase(c);
}

void RamdiskRom::write_unit(const Unit& u, const std::vector<uint8_t>& image) {
    uint32_t n = type_of(u).sector_bytes, total = unit_sectors(u);
    // Tested before anything is erased, so an image of the wrong size leaves the old contents in
    // place.
    if (image.size() != size_t(total) * n)
        throw std::invalid_argument("the image has " + std::to_string(image.size()) + " bytes; the unit has " +
                                    std::to_string(size_t(total) * n));
    for (uint16_t c : u.chips) chips_.erase(c);
    for (uint32_t s = 0; s < total; s++) put_sector(u, s, image.data() + size_t(s) * n);
}

bool RamdiskRom::usable() const {
    return (cfg_.signature == 0x55AA || cfg_.signature == 0x66BB) && cfg_.text.compare(0, 9, "VORNRAMD2") == 0 &&
           cfg_.check;
}

// Counts over all chips, whether or not a unit uses them.
size_t RamdiskRom::stored_sectors() const {
    size_t n = 0;
    for (auto& [c, chip] : chips_) n += chip.size();
    return n;
}

// Units as values ("ramdisk.rom0.unit0" = number,type,serial,options,bypass,chip:chip:...);
// each chip with contents as a side file "ramdisk.rom0.chip3": "VORNCHIP", sector
// size, sector count, then per sector its number and bytes.
void RamdiskRom::save(State& s) const {
    s.set_int(key("units"), int64_t(units_.size()));
    for (size_t i = 0; i < units_.size(); i++) {
        const Unit& u = units_[i];
        char ser[17];
        // Each step writes two digits and a zero that the next step overwrites; the last zero
        // lands in ser[16].
        for (int k = 0; k < 8; k++) snprintf(ser + 2 * k, 3, "%02X", u.serial[k]);
        std::string v = std::to_string(u.number) + "," + std::to_string(u.type) + "," + ser + "," +
                        std::to_string(u.options) + "," + std::to_string(u.floppy_bypass) + ",";
        for (size_t k = 0; k < u.chips.size(); k++) v += (k ? ":" : "") + std::to_string(u.chips[k]);
        s.set(key("unit" + std::to_string(i)), v);
    }
    for (auto& [c, chip] : chips_) {
        // put_sector() can leave a chip with no sectors, and the size below is taken from the
        // first one.
        if (chip.empty()) continue;
        std::vector<uint8_t> f(CHIP_MAGIC, CHIP_MAGIC + 8);
        // One size stands for every sector of the chip, and load() steps through the file by it.
        put32(f, uint32_t(chip.begin()->second.size()));
        put32(f, uint32_t(chip.size()));
        for (auto& [sector, bytes] : chip) {
            put32(f, sector);
            f.insert(f.end(), bytes.begin(), bytes.end());
        }
        s.set_file(key("chip" + std::to_string(c)), std::move(f));
    }
}

void RamdiskRom::load(const State& s) {
    units_.clear();
    chips_.clear();
    int64_t n = s.get_int(key("units"), 0);
    for (int64_t i = 0; i < n; i++) {
        auto v = s.get(key("unit" + std::to_string(i)));
        auto damaged = [&] { return std::runtime_error("RAMdisk unit " + key("unit" + std::to_string(i)) + " is damaged"); };
        unsigned num = 0, type = 0, opt = 0, byp = 0;
        char ser[17] = {};
        // sscanf does not count %n among its 5 results; head stays 0 when the comma before the
        // chip list is missing.
        int head = 0;
        // The chip list runs to the end of the value, as long as the unit is: no buffer of its own.
        if (!v || sscanf(v->c_str(), "%u,%u,%16[0-9A-F],%u,%u,%n", &num, &type, ser, &opt, &byp, &head) != 5 ||
            head == 0 || type >= cfg_.types.size() || strlen(ser) != 16)
            throw damaged();
        Unit u;
        u.number = uint8_t(num), u.type = uint16_t(type), u.options = uint16_t(opt), u.floppy_bypass = uint8_t(byp);
        for (int k = 0; k < 8; k++) {
            unsigned b = 0;
            sscanf(ser + 2 * k, "%2X", &b);
            u.serial[k] = uint8_t(b);
        }
        const std::string chips = v->substr(size_t(head));
        // strtoul alone would let spaces and signs through.
        if (chips.find_first_not_of("0123456789:") != std::string::npos) throw damaged();
        for (const char* p = chips.c_str(); *p;) {
            char* end = nullptr;
            unsigned long c = strtoul(p, &end, 10);
            // In "3::4" the second colon gives no digits and is refused. A number too long for
            // strtoul comes back as its maximum and fails the range test.
            if (end == p || c > 0xFFFF) throw damaged();
            u.chips.push_back(uint16_t(c));
            p = end;
            if (*p == ':') p++;
        }
        if (u.chips.empty()) throw std::runtime_error("RAMdisk unit " + key("unit" + std::to_string(i)) + " has no chips");
        if (uint32_t(type_of(u).cylinders) * u.chips.size() > 0xFFFF) throw damaged();
        units_.push_back(u);
    }
    std::string prefix = key("chip");
    for (auto& [name, f] : s.files()) {
        if (name.rfind(prefix, 0) != 0) continue;
        uint16_t c = uint16_t(std::stoul(name.substr(prefix.size())));
        if (f.size() < 16 || memcmp(f.data(), CHIP_MAGIC, 8) != 0) throw std::runtime_error(name + " is not a chip file");
        uint32_t bytes = get32(f, 8), count = get32(f, 12);
        size_t at = 16;
        Chip chip;
        for (uint32_t k = 0; k < count; k++, at += 4 + bytes) {
            uint32_t sector = get32(f, at);
            if (at + 4 + bytes > f.size()) throw std::runtime_error(name + " is cut short");
            chip[sector].assign(f.begin() + long(at + 4), f.begin() + long(at + 4 + bytes));
        }
        // Kept only once the whole file has been read, so a damaged one adds no partial chip.
        chips_[c] = std::move(chip);
    }
}


}  // namespace platform
