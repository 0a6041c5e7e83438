/*
 * Scans the upper memory area for driver ROM images and talks to the chosen one by far calls that
 * pass a parameter block at ES:SI. One static record holds both the scan position and the current
 * ROM, so a search must have found a ROM before rom_call or the functions built on it are used.
 * Those functions fill a zeroed block, make the call and switch on the status word the ROM left at
 * offset 2. Statuses without a case of their own end the program through rom_untrapped.
 */
#include "ramdisk/rom.h"

#include <cstring>

#include "platform/dos.h"

using platform::FarPtr;
using platform::StackBlock;

namespace {

// STEP counts paragraphs: 0x10 of them are 256 bytes. LAST_SEGMENT itself is not probed, so the
// last segment looked at is FFE0.
constexpr uint16_t FIRST_SEGMENT = 0xC000, LAST_SEGMENT = 0xFFF0, STEP = 0x10;
constexpr uint16_t TEXT_AT = 12, CHECK_ENTRY = 0xFE, FUNCTION_ENTRY = 0x104;
constexpr char ROM_TEXT[] = "VORNRAMD2";
constexpr uint16_t DIRECTION_FLAG = 0x0400;

struct rom_search {
    uint16_t next = FIRST_SEGMENT;
    bool finished = false;
    uint16_t current = 0;
} search;

// Either of two byte pairs may open the image, but the text at offset 12 must follow in both
// cases. It is compared without its terminating zero, nine characters in all.
bool signature_at(uint16_t seg) {
    uint8_t a = platform::peekb({seg, 0}), b = platform::peekb({seg, 1});
    if (!((a == 0x55 && b == 0xAA) || (a == 0x66 && b == 0xBB))) return false;
    for (uint16_t i = 0; i < sizeof ROM_TEXT - 1; i++)
        if (platform::peekb({seg, uint16_t(TEXT_AT + i)}) != uint8_t(ROM_TEXT[i])) return false;
    return true;
}

void far_call_clean(FarPtr entry, platform::Regs& r) {
    platform::far_call(entry, r);
    r.flags &= uint16_t(~DIRECTION_FLAG);  // CLD after every ROM call
}


}  // namespace

FarPtr rom_find(bool first) {
    // Resetting the whole record also clears finished; without it a search that once ran out would
    // keep answering null.
    if (first) search = rom_search{};
    if (search.finished) return {};
    for (uint32_t seg = search.next; seg < LAST_SEGMENT; seg += STEP) {
        if (!signature_at(uint16_t(seg))) continue;
        search.current = uint16_t(seg);
        // The image's length plays no part: the search goes on one step after a hit, so a ROM
        // found at C800 is followed by a probe of C810.
        search.next = uint16_t(seg + STEP);
        return {uint16_t(seg), 0};
    }
    search.finished = true;
    return {};
}

// Moves the same scan position as rom_find, so the two can't run interleaved as separate searches.
// An image whose check entry leaves AX zero is passed over and gets no number.
FarPtr rom_next_usable(bool first) {
    for (FarPtr rom = rom_find(first); !rom.null(); rom = rom_find(false)) {
        platform::Regs r;  // ES:SI = 0000:0000
        far_call_clean({rom.seg, CHECK_ENTRY}, r);
        if (r.ax != 0) return rom;
    }
    return {};
}

void rom_select(uint16_t number) {
    for (uint16_t i = 0; i <= number; i++) {
        // Numbers count usable ROMs from 0. For number 1 the first round restarts the search and
        // finds ROM 0, and the second continues to ROM 1, which the search leaves as the current
        // one.
        if (rom_next_usable(i == 0).null()) {
            dos::eprintf("\n\aCan't find RAMdisk driver ROM number %hu.\n", number);
            dos::exit(ramdisk_exit::BAD_REQUEST);
        }
    }
}

FarPtr rom_current() { return {search.current, 0}; }

// The registers are dropped after the call; results come back through the block alone, so the
// block must stay alive until the caller has read them.
void rom_call(FarPtr block) {
    platform::Regs r;
    r.es = block.seg;
    r.si = block.off;
    far_call_clean({search.current, FUNCTION_ENTRY}, r);
}

std::string far_text(FarPtr p) {
    std::string s;
    // The limit of 1024 characters ends the loop when no zero byte turns up.
    for (uint8_t c; (c = platform::peekb(p)) != 0 && s.size() < 1024; p = p + 1) s += char(c);
    return s;
}

void rom_unsupported(uint16_t function) { dos::eprintf("\n\aROM code doesn't understand function %hu.\n", function); }

void rom_untrapped(uint16_t status, uint16_t function) {
    dos::eprintf("\n\aUntrapped error code %hu returned by ROM function %hu.\n", status, function);
    dos::exit(ramdisk_exit::UNTRAPPED);
}

uint16_t rom_chip_locations() {
    rom_block b(6, rom_fn::CHIP_LOCATIONS);
    rom_call(b.ptr());
    if (b.status() != 0) rom_untrapped(b.status(), rom_fn::CHIP_LOCATIONS);
    return b.getw(4);
}

void rom_list_device_types(uint16_t chip) {
    const char* prefix = "";
    dos::printf("\n%sAvailable device types for chip %hu:", prefix, chip);
    bool listed = false;
    // The ROM decides where the list ends. Statuses 0, 3, 0, 4 for types 0 to 3 print types 0 and
    // 2: status 3 skips a number, status 4 ends the list.
    for (uint16_t t = 0;; t++) {
        // A new block each round, so no status or name pointer of the previous type is left in it.
        rom_block b(12, rom_fn::DEVICE_TYPE);
        b.setw(4, chip);
        b.setw(6, t);
        rom_call(b.ptr());
        switch (b.status()) {
        case 0:
            // The name comes back as a far pointer, offset at 8 and segment at 10.
            dos::printf("\n%s  %hu - %s.", prefix, t, far_text({b.getw(10), b.getw(8)}).c_str());
            listed = true;
            break;
        case 3: break;
        case 4:
            if (!listed) dos::printf("\n%s  (None.)", prefix);
            return;
        case 1: rom_unsupported(rom_fn::DEVICE_TYPE); return;
        case 2: return;
        default: rom_untrapped(b.status(), rom_fn::DEVICE_TYPE);
        }
    }
}

namespace {

// Per-row report of a chip-error status.
void report_chip(uint16_t chip, uint16_t status, uint16_t bad, uint16_t type) {
    switch (status) {
    case 0: break;
    case 1: dos::eprintf("\n%hu isn't a valid chip number.", chip); break;
    case 2: dos::eprintf("\nChip %hu isn't installed.", chip); break;
    case 3: dos::eprintf("\nChip %hu doesn't support device type %hu.", chip, type); break;
    case 4:
        if (bad == 0) dos::eprintf("\nWrite failure in chip %hu.", chip);
        else dos::eprintf("\nWrite failure in chip %hu - %hu bad sector(s).", chip, bad);
        break;
    case 5: dos::eprintf("\nWrite verification failure in chip %hu.", chip); break;
    case 6: dos::eprintf("\nInitializing chip %hu would destroy existing RAMdisk data.", chip); break;
    // Shown as a signed number, so status FFFF prints as -1.
    default: dos::eprintf("\nUnknown chip initialization error code in chip %hu: %d.", chip, int(int16_t(status))); break;
    }
}

}  // namespace

// Hands the ROM a table with a six-byte row per chip: chip number, then status and bad sector
// count, which are read back when the call ends with status 5.
void rom_init_unit(const unit_request& req) {
    constexpr uint16_t ROW = 6;
    FarPtr table = platform::farmalloc(uint32_t(req.chips) * ROW);
    if (table.null()) {
        dos::eprintf("\n\a%s is out of memory.\n", "CHIPDISK");
        dos::exit(ramdisk_exit::NO_MEMORY);
    }
    // Rows start as zeros, so a chip the ROM wrote no status for reads as status 0 and report_chip
    // prints nothing for it.
    for (uint32_t i = 0; i < uint32_t(req.chips) * ROW; i++) platform::pokeb(FarPtr::from_linear(table.linear() + i), 0);
    // Goes through linear addresses because the table may pass 64 KB: row 20000 starts at byte
    // 120000, beyond a 16-bit offset.
    auto row = [&](uint16_t i) { return FarPtr::from_linear(table.linear() + uint32_t(i) * ROW); };
    for (uint16_t i = 0; i < req.chips; i++) platform::pokew(row(i), uint16_t(req.first_chip + i));

    rom_block b(28, rom_fn::NEW_UNIT);
    b.setw(4, req.device_type);
    b.setw(6, req.protect ? 1 : 0);
    // The clock and the tick count both move on, so another try after a serial number collision
    // passes different values.
    b.setd(8, dos_clock_time());
    b.setd(12, platform::peekd({0x0040, 0x006C}));
    b.set(16, 0);
    b.set(17, 0);
    b.set(18, req.floppy_bypass ? 1 : 0);
    b.set(19, req.unit_number);
    // The sense is reversed here: 0 asks for data checking, 2 turns it off.
    b.setw(20, req.data_checking ? 0 : 2);
    b.setw(22, req.chips);
    b.setp(24, table);

    dos::out("\nInitializing new unit...");
    rom_call(b.ptr());
    switch (b.status()) {
    case 0:
        platform::farfree(table);
        dos::out("\nNew unit successfully initialized.");
        return;
    // rom_unsupported just prints, so the exit has to follow it here.
    case 1: rom_unsupported(rom_fn::NEW_UNIT); dos::exit(ramdisk_exit::FAILED);
    case 2:
        dos::eprintf("\n\a%u is not a valid device type.\n", unsigned(req.device_type));
        dos::exit(ramdisk_exit::BAD_REQUEST);
    case 3:
        dos::eprintf("\n\a%hu is too many chip locations.\n", req.chips);
        dos::exit(ramdisk_exit::BAD_REQUEST);
    case 4: dos::err("\n\aSerial number collision.  Try again.\n"); dos::exit(ramdisk_exit::FAILED);
    case 5:
        dos::out("\a");
        for (uint16_t i = 0; i < req.chips; i++)
            report_chip(platform::peekw(row(i)), platform::peekw(row(i) + 2), platform::peekw(row(i) + 4),
                        req.device_type);
        dos::out("\n");
        dos::exit(ramdisk_exit::FAILED);
    case 6:
        dos::eprintf("\n\aInvalid parameter in call to ROM function number %hu.\n", rom_fn::NEW_UNIT);
        dos::exit(ramdisk_exit::FAILED);
    default: rom_untrapped(b.status(), rom_fn::NEW_UNIT);
    }
}

uint32_t dos_clock_time() {
    platform::Regs d, t;
    d.set_ah(0x2A);
    platform::int86x(0x21, d);
    t.set_ah(0x2C);
    platform::int86x(0x21, t);
    // Days from 1970-01-01 to the civil date (the DOS clock is taken as UTC).
    int y = d.cx, m = d.dh(), day = d.dl();
    // Counts years from March, which puts the leap day at the end. For 1 January 1980, y becomes
    // 1979, era 4, yoe 379, doy 306 and doe 138732, giving day 3652 after 1 January 1970.
    y -= m <= 2;
    int era = y / 400, yoe = y - era * 400;
    int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long days = long(era) * 146097 + doe - 719468;
    return uint32_t(days * 86400 + t.ch() * 3600L + t.cl() * 60L + t.dh());
}
