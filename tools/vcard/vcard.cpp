// vcard: make, show, picture, transcript and reset virtual cards.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/boards/board.h"
#include "platform/boards/ramdisk_drives.h"
#include "platform/card/card_firmware.h"
#include "platform/card/flash_chip.h"
#include "platform/card/ramdisk_rom.h"
#include "platform/card/v40_scu.h"
#include "platform/host/card_dir.h"
#include "platform/host/host_main.h"
#include "platform/host/lcd_png.h"
#include "platform/host/live_channel.h"
#include "platform/machine/bios_rom.h"
#include "help_text.h"
#include "drive_commands.h"
#include "cmd_new_program.h"
#include "program_help.h"
#include "unit_images.h"
#include "cmd_control.h"
#include "cmd_serve.h"
#include "vcard_live.h"
#include "cmd_test.h"
#include "cmd_screen.h"

using namespace platform;

namespace {

// The usage is vcard's help in docs/virtual-card.md, its one source (also of vcard.1).
std::string usage_text() { return help::for_terminal(help::markdown_of("vcard")); }

// For a command line with nothing on it: the usage goes to standard error with exit code 1, while
// help that was asked for goes to standard output with 0.
int usage() {
    fputs(usage_text().c_str(), stderr);
    return 1;
}

// The commands the usage names ("vcard make DIR ..." and "vcard models | profile-keys | programs"),
// with help, and commands (this list, for the shell's completion).
std::vector<std::string> command_names() {
    // The names are read out of the usage text, and main refuses a command that is not among them.
    // A new command therefore needs its "vcard NAME" line in the docs as well as its branch in
    // main.
    std::vector<std::string> names{"help", "commands"};
    std::istringstream in(help::markdown_of("vcard"));
    for (std::string line; std::getline(in, line);) {
        // A line such as "vcard --help" names an option, not a command.
        if (line.rfind("vcard ", 0) != 0 || line[6] == '-') continue;
        std::istringstream words(line.substr(6));
        for (std::string w; words >> w;) {
            // "vcard stop|pause|go DIR" names three.
            for (size_t at = 0, bar; at <= w.size(); at = bar + 1) {
                // With no further bar, the end of the word stands in for one. For "stop|pause|go"
                // (13 characters) bar is 4, 10, then 13, and at becomes 14, which ends the loop.
                bar = std::min(w.find('|', at), w.size());
                std::string name = w.substr(at, bar - at);
                if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            }
            // Only a bar standing alone promises another name: "models | profile-keys | programs"
            // goes on to the next word, while in "make DIR" the DIR ends the line's names.
            if (!(words >> w) || w != "|") break;
        }
    }
    return names;
}

// How many single-character edits make a into b.
size_t edit_distance(const std::string& a, const std::string& b) {
    // One row of the usual edit distance table is enough. Before pass i, row[j] is the distance
    // from the first i - 1 characters of a to the first j of b; the pass rewrites it for i
    // characters.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        // The value up and to the left, kept aside because row[j - 1] has already been overwritten
        // when it is needed.
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t up = row[j];
            // The three choices are dropping a character of a, adding one of b, and replacing one
            // (free when they are equal). Two swapped letters count as two edits: "shwo" is 2 from
            // "show".
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

// " (did you mean 'NEAREST'?)" when one of the choices is near the word, else "".
std::string nearest(const std::string& word, const std::vector<std::string>& choices) {
    std::string best;
    // One more than the farthest distance accepted, since the test below is strict. Words of up to
    // 8 letters may be 2 edits off, words of 9 to 11 letters 3. Of equally near choices the first
    // stays.
    size_t best_d = std::max<size_t>(2, word.size() / 3) + 1;
    for (auto& c : choices)
        if (size_t d = edit_distance(word, c); d < best_d) best = c, best_d = d;
    return best.empty() ? "" : " (did you mean '" + best + "'?)";
}

// A usage error that names the word that was wrong: one line, exit code 1.
struct UsageError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Never returns, so an option loop can call it as its last else. The exception ends in main as one
// line and exit code 1.
[[noreturn]] void unknown_option(const std::string& cmd, const std::string& word, const std::vector<std::string>& options) {
    throw UsageError(cmd + ": unknown option '" + word + "'" + nearest(word, options));
}

// The command word is already off the list, so n counts what follows it: for most commands a[0] is
// the card's folder. Call this before indexing a.
void need_args(const std::string& cmd, const std::vector<std::string>& a, size_t n, const char* what) {
    if (a.size() < n) throw UsageError(cmd + " needs " + what);
}

// A host file named on the command line that cannot be read or written: exit code 2.
struct HostFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Changes the exception's type so that main answers with exit code 2 for a host file instead of
// CARD_ERROR_EXIT, which would blame the card.
std::vector<uint8_t> read_host_file(const std::string& path) {
    try {
        return read_file(path);
    } catch (const CardError& e) {
        throw HostFileError(e.what());
    }
}

// Makes each missing folder on the way to dir (not dir itself).
void make_parents(const std::string& dir) {
    // The search starts at 1 so that the slash of an absolute path does not ask for a folder with
    // no name: "/a/b/c" makes "/a" and "/a/b" and leaves c to the caller. A folder that is already
    // there is fine.
    for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1)) {
        std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            throw CardError("cannot make the folder " + part + ": " + strerror(errno));
    }
}

// The signature as text when it is printable, else byte by byte in hexadecimal.
std::string shown_signature(const std::string& sig) {
    // One unprintable byte turns the whole signature to hexadecimal, so text and codes are never
    // mixed: the bytes 'V' and 0 show as "bytes 56 00". The unsigned type matters, since isprint
    // is undefined for negative values.
    for (unsigned char c : sig)
        if (!isprint(c)) {
            std::string hex = "bytes";
            // Room for a space, two digits and the closing null.
            char b[4];
            for (unsigned char h : sig) snprintf(b, sizeof b, " %02X", h), hex += b;
            return hex;
        }
    return "\"" + sig + "\"";
}

void split_kv(const std::string& kv, std::string& k, std::string& v) {
    // The first equals sign divides, so a value may contain others: "k=a=b" is key k with value
    // "a=b". An empty value passes; an empty key does not.
    auto eq = kv.find('=');
    if (eq == std::string::npos || eq == 0) throw std::invalid_argument("expected KEY=VALUE, not " + kv);
    k = kv.substr(0, eq), v = kv.substr(eq + 1);
}

int make(const std::vector<std::string>& a) {
    need_args("make", a, 1, "DIR");
    std::string model = "QB10";
    std::vector<std::string> sets;
    for (size_t i = 1; i < a.size(); i++) {
        // Checked ahead of the branches below, which step to the next argument without looking
        // whether there is one.
        if ((a[i] == "--model" || a[i] == "--set") && i + 1 >= a.size())
            throw UsageError("make: " + a[i] + " needs a value");
        if (a[i] == "--model") model = a[++i];
        else if (a[i] == "--set") sets.push_back(a[++i]);
        else unknown_option("make", a[i], {"--model", "--set"});
    }
    // A model in any case (qb20 is QB20); the PC is no card.
    for (auto& c : model) c = char(toupper((unsigned char)c));
    auto models = Profile::card_models();
    if (std::find(models.begin(), models.end(), model) == models.end()) {
        std::string list;
        for (auto& m : models) list += (list.empty() ? "" : ", ") + m;
        throw UsageError("make: unknown card model '" + model + "' (" + list + ")" + nearest(model, models));
    }
    Profile p = Profile::new_card(model);
    make_parents(a[0]);
    bool sig_given = false;
    // Readings given in full replace the new card's, its sine on C3 with them.
    for (auto& kv : sets)
        if (kv.rfind("adc=", 0) == 0) p.adc_scripts.clear();
    // Clearing was a pass of its own above, so a second adc= does not wipe out the first. The
    // values are then applied in the order given.
    for (auto& kv : sets) {
        std::string k, v;
        split_kv(kv, k, v);
        p.set(k, v);
        sig_given |= k == "signature";
    }
    // Without a signature on the command line the model decides it: QB10 gives "VORNQB10", which
    // fills exactly the 8 bytes that show and bios read from the ROM.
    if (!sig_given) p.signature = "VORN" + p.model;
    CardDir::make(a[0], p);
    printf("made a %s card at %s\n", p.model.c_str(), a[0].c_str());
    return 0;
}

// What DOS makes of a RAMdisk unit: its drive, or why it is none.
void show_drive(const platform::RamdiskDrives::Report& r) {
    // A zero letter means DOS gives the unit no drive; then only the reason counts and the other
    // fields are not printed.
    if (!r.letter) {
        printf("    no drive: %s\n", r.why.c_str());
        return;
    }
    printf("    drive %c:  label %s, FAT%d, %llu bytes, %llu free%s\n", r.letter, r.label.empty() ? "(none)" : r.label.c_str(),
           r.fat_bits, (unsigned long long)r.total, (unsigned long long)r.free, r.read_only ? ", read-only" : "");
    if (r.read_only) printf("    read-only: %s\n", r.note.c_str());
}

// Prints the card's state and saves nothing. Sections whose device the machine lacks are left out,
// so a PC's listing is shorter than a card's.
int show(const std::string& dir) {
    CardDir card(dir, CardDir::Access::Look);
    auto m = card.load();
    auto img = m->bios_image();
    // The image begins at E000:0000, so F000:0000 is 0x10000 bytes in, and an offset of 0x10 reads
    // byte 0x10010. The lambda shares its name with the namespace rom; in rom::SIGNATURE the
    // lookup before :: passes over variables, so both can be used in one expression.
    auto rom = [&](uint16_t off) { return img[0x10000 + off]; };
    std::string sig;
    for (int i = 0; i < 8; i++) sig += char(rom(rom::SIGNATURE + i));
    printf("card %s\n", dir.c_str());
    // The revision's third byte counts from the letter a: bytes 1, 2, 2 print as 1.2c.
    printf("  BIOS ROM: signature %s, revision %u.%u%c\n", shown_signature(sig).c_str(), rom(rom::REVISION),
           rom(rom::REVISION + 1), char('a' + rom(rom::REVISION + 2)));
    printf("profile:\n");
    for (auto& [k, v] : m->profile().entries()) printf("  %-18s %s\n", k.c_str(), v.c_str());
    if (auto* fw = m->device<platform::CardFirmware>()) {
        static const char* routes[] = {"video display", "serial console", "LCD", "held (waiting for a key)"};
        printf("firmware settings:\n");
        // The route is a raw number from the card, so it is checked before it indexes the four
        // names; another value prints "?".
        printf("  %-18s %u (%s)\n", "route", fw->route, fw->route < 4 ? routes[fw->route] : "?");
        printf("  %-18s %u, %u%s\n", "console", fw->console_sel[0], fw->console_sel[1],
               fw->keyboard_enabled() ? "" : " (keyboard disabled)");
        printf("  %-18s %u\n", "scu baud code", fw->scu_baud);
        printf("  %-18s %u\n", "contrast", fw->lcd().contrast);
        printf("  %-18s %u\n", "backlight", fw->lcd().backlight);
        printf("  %-18s %u minute(s)\n", "display timeout", fw->lcd().timeout_minutes);
        printf("  %-18s %s\n", "inverted", fw->lcd().inverted ? "yes" : "no");
        auto& c = fw->console();
        printf("  %-18s window %d,%d %dx%d, font %d, cursor %d,%d %s\n", "text console", c.x, c.y, c.w, c.h,
               c.font_number, c.col, c.row, c.cursor_shown ? "shown" : "hidden");
        printf("  %-18s", "fill pattern");
        for (uint8_t b : fw->fill_pattern) printf(" %02X", b);
        printf("\n");
        auto& g = fw->gfx_font;
        printf("  %-18s %ux%u at %04X:%04X\n", "graphics font", g.cell_w, g.cell_h, g.bitmap.seg, g.bitmap.off);
        if (m->profile().group_setup) {
            // The set-up group's two set-ups side by side: the working one (what
            // set-up function 7 changed) and the recorded one (in force after a reset).
            auto w = fw->working_setup.entries(), r = fw->recorded_setup.entries();
            printf("set-up:                %-22s %s\n", "working", "recorded");
            // The two lists are paired by position, which relies on both set-ups giving the same
            // keys in the same order. A star marks a value that differs, one that a reset would
            // change.
            for (size_t i = 0; i < w.size(); i++)
                printf("  %-20s %-22s %s%s\n", w[i].first.c_str(), w[i].second.c_str(), r[i].second.c_str(),
                       w[i].second == r[i].second ? "" : "  *");
        }
    }
    if (auto* scu = m->device<platform::V40Scu>())
        printf("serial unit:\n  %-18s %04X, mode %02X, command %02X, mask %02X, FFFE %02X\n", "base", scu->base(),
               scu->mode(), scu->command(), scu->mask(), scu->opcn());
    for (auto& d : m->devices()) {
        // From here to the end of the loop this name hides the lambda rom above. Devices of other
        // kinds give null and are passed over, as are ROMs without units.
        auto* rom = dynamic_cast<RamdiskRom*>(d.get());
        if (!rom || rom->units().empty()) continue;
        printf("RAMdisk units on the ROM at %04X:\n", rom->segment());
        for (auto& u : rom->units()) {
            std::string chips;
            for (uint16_t c : u.chips) chips += (chips.empty() ? "" : ",") + std::to_string(c);
            printf("  unit %-13u type %u (%s), chips %s, %u sectors\n", u.number, u.type, rom->type_of(u).name.c_str(),
                   chips.c_str(), unsigned(rom->unit_sectors(u)));
            // The report covers the drives of the whole machine. Segment, unit number and serial
            // must all agree before a drive is listed under this unit, because unit numbers alone
            // may repeat from one ROM to another.
            if (auto* drives = m->device<platform::RamdiskDrives>())
                for (auto& r : drives->report())
                    if (r.segment == rom->segment() && r.unit == u.number && r.serial == platform::RamdiskDrives::serial_of(u))
                        show_drive(r);
        }
    }
    printf("pictures: %s/%s (LCD), %s/%s (transcript)\n", dir.c_str(), CardDir::PICTURE, dir.c_str(),
           CardDir::TRANSCRIPT);
    return 0;
}

int set(const std::vector<std::string>& a) {
    need_args("set", a, 2, "DIR KEY=VALUE...");
    CardDir card(a[0]);
    auto m = card.load();
    // The changes go into a copy, and the card is written only at the end, so one bad KEY=VALUE
    // among several leaves the card as it was.
    Profile p = m->profile();
    for (size_t i = 1; i < a.size(); i++) {
        std::string k, v;
        split_kv(a[i], k, v);
        // The identification bytes are in the BIOS the flash holds, written when the card was made.
        if (k == "signature" || k.rfind("bios.", 0) == 0)
            throw std::invalid_argument(k + " is written into the card's BIOS when the card is made, and the "
                                        "flash keeps it: make an image with vcard bios DIR FILE " + k +
                                        "=VALUE and burn it with romburn, or write it with vcard flash DIR FILE");
        p.set(k, v);
    }
    // A new profile: keep all the card holds, with the new values.
    State s;
    // The order matters: the machine's whole state first, then the profile over it, so the new
    // values replace the old. The machine is then built from the new profile before it loads that
    // state, since it must have the new shape, not that of m.
    m->save(s);
    p.save(s);
    auto changed = make_machine(p);
    changed->load(s);
    card.save(*changed);
    return 0;
}

// The picture into FILE (and its name on standard output), or with FILE "-" the PNG itself on
// standard output.
void put_png(const std::string& out, const std::vector<uint8_t>& png) {
    // Standard output carries the picture itself here, so no file name may be printed with it. The
    // flush is part of the test because a full disk or a closed pipe may show only when the buffer
    // is written out.
    if (out == "-") {
        if (fwrite(png.data(), 1, png.size(), stdout) != png.size() || fflush(stdout) != 0)
            throw CardError(std::string("cannot write the picture to standard output: ") + strerror(errno));
        return;
    }
    write_file_atomic(out, png);
    printf("%s\n", out.c_str());
}

int png(const std::vector<std::string>& a) {
    if (a.empty()) return usage();
    // With no FILE the picture goes into the card's own folder.
    std::string out = a.size() > 1 ? a[1] : a[0] + "/" + CardDir::PICTURE;
    // While a program runs on the card: the LCD it last published.
    if (auto live = read_live_frame(a[0])) {
        put_png(out, lcd_png(*live));
        return 0;
    }
    CardDir card(a[0], CardDir::Access::Look);
    auto m = card.load();
    auto* fw = m->device<platform::CardFirmware>();
    // The firmware device owns the LCD and the console drawn on it; without it there is nothing to
    // picture.
    if (!fw) throw CardError("a PC has no LCD");
    put_png(out, lcd_png(fw->lcd(), &fw->console()));
    return 0;
}

int transcript(const std::string& dir) {
    CardDir card(dir, CardDir::Access::Look);
    auto m = card.load();
    if (auto* fw = m->device<platform::CardFirmware>()) {
        const auto& t = fw->console().transcript();
        std::string plain;
        // Leaves out a carriage return only when a line feed follows it, so the host gets plain
        // line ends: "A\r\nB\rC" becomes "A\nB\rC". One at the very end stays too.
        for (size_t i = 0; i < t.size(); i++)
            if (!(t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')) plain += t[i];
        fwrite(plain.data(), 1, plain.size(), stdout);
    }
    return 0;
}

// The card's BIOS as its flash holds it (E000:0000-FFFF:000F, or with --upper
// only F000:0000-FFFF:000F), with the identification bytes changed as asked:
// an image for romburn.
int bios(const std::vector<std::string>& a) {
    need_args("bios", a, 2, "DIR FILE");
    CardDir card(a[0]);
    auto m = card.load();
    // A copy: the changes below go to FILE only, and the card is not saved.
    auto img = m->bios_image();
    bool upper = false;
    Profile id = m->profile();
    auto rom = [&](uint16_t off) -> uint8_t& { return img[0x10000 + off]; };
    // The identification is taken from the ROM bytes and not from the profile, so whatever the
    // command line does not name goes back exactly as the flash holds it.
    id.signature.clear();
    for (int i = 0; i < 8; i++) id.signature += char(rom(rom::SIGNATURE + i));
    id.bios_major = rom(rom::REVISION), id.bios_minor = rom(rom::REVISION + 1), id.bios_letter = rom(rom::REVISION + 2);
    for (size_t i = 2; i < a.size(); i++) {
        if (a[i] == "--upper") {
            upper = true;
            continue;
        }
        std::string k, v;
        split_kv(a[i], k, v);
        // Other profile keys have no place in the bytes written below, so they are refused instead
        // of being silently dropped.
        if (k != "signature" && k != "bios.revision")
            throw std::invalid_argument("vcard bios changes signature and bios.revision, not " + k);
        id.set(k, v);
    }
    for (int i = 0; i < 8; i++) rom(rom::SIGNATURE + i) = uint8_t(id.signature[i]);
    rom(rom::REVISION) = id.bios_major, rom(rom::REVISION + 1) = id.bios_minor, rom(rom::REVISION + 2) = id.bios_letter;
    // Cut only after the bytes are written, because the rom lambda counts its offsets from the
    // full image. What is left starts at F000:0000.
    if (upper) img.erase(img.begin(), img.begin() + 0x10000);
    write_file_atomic(a[1], img);
    printf("%s: %zu bytes, to burn at %s:0000\n", a[1].c_str(), img.size(), upper ? "F000" : "E000");
    return 0;
}

// The RAMdisk unit a command names: on ROM N of the card's list (default: the
// first that has units), unit number U (default: that ROM's newest unit).
std::pair<RamdiskRom*, const RamdiskRom::Unit*> find_unit(Machine& m, const std::vector<std::string>& a) {
    // -1 stands for an option not given. The result points into m, so the machine must outlive it
    // and its list of units must not change meanwhile. Arguments are read from the third on, after
    // DIR and FILE.
    long rom = -1, unit = -1;
    for (size_t i = 2; i < a.size(); i++) {
        // An option with no value after it fails this test too and is reported by the else branch.
        if ((a[i] == "--rom" || a[i] == "--unit") && i + 1 < a.size()) {
            long& v = a[i] == "--rom" ? rom : unit;
            v = std::stol(a[++i]);
        } else {
            throw std::invalid_argument("unit-out and unit-in take --rom N and --unit U, not " + a[i]);
        }
    }
    // N counts from 0 over the card's RAMdisk ROMs, those without units included.
    std::vector<RamdiskRom*> roms;
    for (auto& d : m.devices())
        if (auto* r = dynamic_cast<RamdiskRom*>(d.get())) roms.push_back(r);
    for (size_t i = 0; i < roms.size(); i++) {
        // With --rom, only that position gets through; without it, the first ROM that has units.
        if (rom >= 0 ? long(i) != rom : roms[i]->units().empty()) continue;
        const auto& units = roms[i]->units();
        // Walked from the back, so that with no --unit the last one in the list is taken.
        for (auto it = units.rbegin(); it != units.rend(); ++it)
            if (unit < 0 || it->number == unit) return {roms[i], &*it};
        // One ROM is searched and no more: a unit that is only on the second ROM is not found
        // without --rom 1.
        break;
    }
    throw std::invalid_argument("the card has no such RAMdisk unit (make one with chipdisk)");
}

// --partition: the unit's FAT partition alone (for mtools' -i FILE, fsck.fat FILE).
int unit_out(std::vector<std::string> a) {
    need_args("unit-out", a, 2, "DIR FILE");
    // The list is taken by value because the flag must be removed before find_unit, which refuses
    // arguments it does not know. Starting at the third argument relies on need_args having
    // checked that two are there.
    auto p = std::find(a.begin() + 2, a.end(), "--partition");
    bool partition = p != a.end();
    if (partition) a.erase(p);
    CardDir card(a[0], CardDir::Access::Look);
    auto m = card.load();
    auto [rom, unit] = find_unit(*m, a);
    const RamdiskType& t = rom->type_of(*unit);
    if (partition) {
        // This way holds the whole unit in memory, unlike the streamed copy below.
        std::vector<uint8_t> img = rom->read_unit(*unit);
        platform::fat::ImageSectors whole(img, 0, t.sector_bytes);
        std::string why;
        long start = platform::fat::partition_start(whole, &why);
        if (start < 0) throw std::invalid_argument("unit " + std::to_string(unit->number) + " holds " + why);
        // Everything from the partition's first sector to the unit's end: a start of 17 with
        // 512-byte sectors leaves off the first 8704 bytes.
        std::vector<uint8_t> part(img.begin() + long(start) * t.sector_bytes, img.end());
        write_file_atomic(a[1], part);
        printf("%s: the partition of unit %u of the ROM at %04X, %zu sectors of %u bytes from sector %ld (mdir -i %s)\n",
               a[1].c_str(), unit->number, rom->segment(), part.size() / t.sector_bytes, t.sector_bytes, start,
               a[1].c_str());
        return 0;
    }
    // The whole unit, streamed a sector at a time; the partition table is in its first sector.
    write_unit_image(a[1], *rom, *unit);
    std::vector<uint8_t> first;
    // Only the first 128 sectors, or fewer on a smaller unit, are read again to find where the
    // partition starts; the full copy is already written.
    for (uint32_t i = 0; i < 128 && i < rom->unit_sectors(*unit); i++) {
        auto sector = rom->read_sector(*unit, i);
        first.insert(first.end(), sector.begin(), sector.end());
    }
    platform::fat::ImageSectors head(first, 0, t.sector_bytes);
    long start = platform::fat::partition_start(head);
    printf("%s: unit %u of the ROM at %04X, %u sectors of %u bytes (%u cylinders, %u heads, %u sectors a track)",
           a[1].c_str(), unit->number, rom->segment(), unsigned(rom->unit_sectors(*unit)), t.sector_bytes,
           unsigned(t.cylinders * unit->chips.size()), t.heads, t.sectors);
    // The number after @@ is a byte offset, as mtools expects it, so the sector is multiplied out.
    // When no partition is found, or it starts at 0, the hint is left out.
    if (start > 0) printf("; the partition at byte %ld (mdir -i %s@@%ld)", start * long(t.sector_bytes), a[1].c_str(),
                          start * long(t.sector_bytes));
    printf("\n");
    return 0;
}

int unit_in(const std::vector<std::string>& a) {
    need_args("unit-in", a, 2, "DIR FILE");
    CardDir card(a[0]);
    auto m = card.load();
    auto [rom, unit] = find_unit(*m, a);
    try {
        // The unit may be half overwritten when this throws, but only in memory: the save comes
        // after it, so the card's folder keeps the old contents. An image of the wrong size gives
        // exit code 1, one that cannot be read gives 2.
        read_unit_image(a[1], *rom, *unit);
    } catch (const CardError& e) {
        throw HostFileError(e.what());  // the image cannot be read: the card is fine
    }
    card.save(*m);
    printf("unit %u of the ROM at %04X now holds %s\n", unit->number, rom->segment(), a[1].c_str());
    return 0;
}

// Writes a BIOS image into the card's flash from the host, as a programmer would on a card whose
// flash a failed burn left unusable: FILE (128 KB for E000:0000, or 64 KB for F000:0000), or
// without it the image the card was made with.
int flash(const std::vector<std::string>& a) {
    CardDir card(a[0]);
    auto m = card.load();
    auto* chip = m->device<FlashChip>();
    if (!chip) throw CardError("a PC has no flash BIOS");
    // A reference to the chip's own bytes, so what is assigned below is what the save writes.
    auto& img = chip->image();
    std::vector<uint8_t> from = a.size() > 1 ? read_host_file(a[1]) : make_bios_image(m->profile());
    // A full image replaces everything. One of half the size goes into the upper half, where
    // F000:0000 lies, and the lower half stays as it was. Another size is refused before a byte
    // changes.
    if (from.size() == BiosRom::SIZE) img = from;
    else if (from.size() == BiosRom::SIZE / 2) std::copy(from.begin(), from.end(), img.begin() + BiosRom::SIZE / 2);
    else throw std::invalid_argument(a[1] + " holds " + std::to_string(from.size()) +
                                     " bytes: a BIOS image is 131072 bytes (E000:0000) or 65536 (F000:0000)");
    card.save(*m);
    printf("card %s: the flash holds %s\n", a[0].c_str(), a.size() > 1 ? a[1].c_str() : "the factory BIOS");
    return 0;
}

// A kit program's usage, switches and exit codes, as docs/ gives them.
int program_help(const std::string& name) {
    // The name must match exactly. On a miss the nearest name and the full list go to standard
    // error, with exit code 1.
    for (size_t i = 0; i < PROGRAM_HELP_COUNT; i++)
        if (name == PROGRAM_HELP[i].name) {
            printf("%s: from %s\n\n%s", name.c_str(), PROGRAM_HELP[i].page, help::for_terminal(PROGRAM_HELP[i].text).c_str());
            return 0;
        }
    std::vector<std::string> names;
    for (size_t i = 0; i < PROGRAM_HELP_COUNT; i++) names.push_back(PROGRAM_HELP[i].name);
    fprintf(stderr, "vcard: no kit program %s%s; the programs are:", name.c_str(), nearest(name, names).c_str());
    for (auto& n : names) fprintf(stderr, " %s", n.c_str());
    fprintf(stderr, "\n");
    return 1;
}

int reset(const std::string& dir) {
    struct stat st;
    // A card in use: its program is reset through the live channel.
    if (::stat((dir + "/" + LIVE_SOCKET).c_str(), &st) == 0 && reset_running(dir)) return 0;
    CardDir card(dir);
    auto m = card.load();
    // The reset happens on the loaded machine, so it lasts only through the save that follows.
    m->reset();
    card.save(*m);
    printf("card %s reset\n", dir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) return usage();
    // Takes only a lone --help or --version, and -1 lets everything else through. It comes before
    // the try block and before a card is opened.
    if (int answered = help::answer_long_option("vcard", argc, argv); answered >= 0) return answered;
    if (a[0] == "help" && a.size() > 1) return program_help(a[1]);
    if (a[0] == "-h" || a[0] == "help") {
        fputs(usage_text().c_str(), stdout);
        return 0;
    }
    std::string cmd = a[0];
    // From here on a holds only the command's own arguments, which is the numbering that need_args
    // and the commands count on.
    a.erase(a.begin());
    try {
        if (cmd == "make") return make(a);
        if (cmd == "models") {
            for (auto& m : Profile::card_models()) printf("%s\n", m.c_str());
            return 0;
        }
        // What the shell's completion offers: the profile keys and the kit programs.
        if (cmd == "profile-keys") {
            for (auto& [k, v] : Profile::of_model("QB10").entries()) printf("%s\n", k.c_str());
            return 0;
        }
        if (cmd == "commands") {
            for (auto& n : command_names()) printf("%s\n", n.c_str());
            return 0;
        }
        if (cmd == "programs") {
            for (size_t i = 0; i < PROGRAM_HELP_COUNT; i++) printf("%s\n", PROGRAM_HELP[i].name);
            return 0;
        }
        // Checked before DIR is asked for, so a mistyped command gets a suggestion and not a
        // complaint about its arguments. The commands handled above return before this check.
        auto names = command_names();
        if (std::find(names.begin(), names.end(), cmd) == names.end())
            throw UsageError("unknown command '" + cmd + "'" + nearest(cmd, names) + "; vcard --help lists them");
        // These three get their arguments unchecked, since the DIR test below is not meant for
        // them.
        if (cmd == "test") return vcard_test(a);
        if (cmd == "new-program") return new_program(a);
        if (cmd == "serve") return vcard_serve(a);
        // Everything from here on works on a card, so a[0] is there in each branch below.
        need_args(cmd, a, 1, "DIR");
        if (cmd == "show") return show(a[0]);
        if (cmd == "set") return set(a);
        if (cmd == "png") return png(a);
        if (cmd == "transcript") return transcript(a[0]);
        if (cmd == "reset") return reset(a[0]);
        if (cmd == "bios") return bios(a);
        if (cmd == "watch") return vcard_watch(a);
        if (cmd == "screen") return vcard_screen(a);
        if (cmd == "input") return vcard_input(a);
        if (cmd == "keys") return vcard_keys(a);
        // The four share one function, which gets the command's name to tell them apart.
        if (cmd == "stop" || cmd == "pause" || cmd == "go" || cmd == "pace") return vcard_control(cmd, a);
        if (cmd == "unit-out") return unit_out(a);
        if (cmd == "unit-in") return unit_in(a);
        if (cmd == "ls") return vcard_ls(a);
        if (cmd == "cp") return vcard_cp(a);
        if (cmd == "flash") return flash(a);
        // Reached when the docs' usage names a command that has no branch here.
        throw UsageError("unknown command '" + cmd + "'; vcard --help lists them");
    } catch (const std::invalid_argument& e) {
        fprintf(stderr, "vcard: %s\n", e.what());
        return 1;
    } catch (const HostFileError& e) {
        fprintf(stderr, "vcard: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        fprintf(stderr, "vcard: %s\n", e.what());
        return CARD_ERROR_EXIT;
    }
}
