// vcard: make, show, picture, transcript and reset virtual cards.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/boards/board.h"
#include "platform/card/card_firmware.h"
#include "platform/card/flash_chip.h"
#include "platform/card/ramdisk_rom.h"
#include "platform/card/v40_scu.h"
#include "platform/host/card_dir.h"
#include "platform/host/host_main.h"
#include "platform/host/lcd_png.h"
#include "platform/host/live_channel.h"
#include "platform/machine/bios_rom.h"
#include "program_help.h"
#include "cmd_control.h"
#include "cmd_serve.h"
#include "vcard_live.h"

using namespace platform;

namespace {

constexpr const char* VERSION = "vcard (Vorn card kit) 1.0";

const char* const USAGE =
    "usage: vcard make DIR [--model QB10|QB20|7R15|3T50|3T51|3T52] [--set KEY=VALUE]...\n"
          "       vcard show DIR\n"
          "       vcard set DIR KEY=VALUE...\n"
          "       vcard png DIR [FILE]      (default DIR/lcd.png; FILE - for standard output)\n"
          "       vcard transcript DIR\n"
          "       vcard reset DIR\n"
          "       vcard bios DIR FILE [--upper] [signature=S] [bios.revision=1.2a]\n"
          "                                 (the BIOS the flash holds, to burn with romburn)\n"
          "       vcard watch DIR [--once]  (the LCD live while a program runs on the card)\n"
          "       vcard input DIR adc.N=SCRIPT|temp=SCRIPT...  (analog inputs of the running program)\n"
          "       vcard keys DIR SCRIPT     (keys and keypad presses for the running program)\n"
          "       vcard stop|pause|go DIR, vcard pace DIR FACTOR  (control of the running program)\n"
          "       vcard serve [--listen ADDR:PORT] [DIR...]  (the workbench page in a browser)\n"
          "       vcard unit-out DIR FILE [--rom N] [--unit U]\n"
          "       vcard unit-in DIR FILE [--rom N] [--unit U]\n"
          "                                 (a RAMdisk unit as a disk image file, and back)\n"
          "       vcard flash DIR [FILE]       (FILE, or the card's factory BIOS, into its flash)\n"
          "       vcard models | profile-keys | programs   (card models, profile keys, kit programs)\n"
          "       vcard help PROGRAM           (a kit program's usage, switches and exit codes)\n"
          "       vcard --help | -h | --version\n";

int usage() {
    fputs(USAGE, stderr);
    return 1;
}

// Makes each missing folder on the way to dir (not dir itself).
void make_parents(const std::string& dir) {
    for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1)) {
        std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            throw CardError("cannot make the folder " + part + ": " + strerror(errno));
    }
}

// The signature as text when it is printable, else byte by byte in hexadecimal.
std::string shown_signature(const std::string& sig) {
    for (unsigned char c : sig)
        if (!isprint(c)) {
            std::string hex = "bytes";
            char b[4];
            for (unsigned char h : sig) snprintf(b, sizeof b, " %02X", h), hex += b;
            return hex;
        }
    return "\"" + sig + "\"";
}

void split_kv(const std::string& kv, std::string& k, std::string& v) {
    auto eq = kv.find('=');
    if (eq == std::string::npos || eq == 0) throw std::invalid_argument("expected KEY=VALUE, not " + kv);
    k = kv.substr(0, eq), v = kv.substr(eq + 1);
}

int make(const std::vector<std::string>& a) {
    if (a.empty()) return usage();
    std::string model = "QB10";
    std::vector<std::string> sets;
    for (size_t i = 1; i < a.size(); i++) {
        if (a[i] == "--model" && i + 1 < a.size()) model = a[++i];
        else if (a[i] == "--set" && i + 1 < a.size()) sets.push_back(a[++i]);
        else return usage();
    }
    Profile p = Profile::of_model(model);
    make_parents(a[0]);
    bool sig_given = false;
    for (auto& kv : sets) {
        std::string k, v;
        split_kv(kv, k, v);
        p.set(k, v);
        sig_given |= k == "signature";
    }
    if (!sig_given) p.signature = "VORN" + p.model;
    CardDir::make(a[0], p);
    printf("made a %s card at %s\n", p.model.c_str(), a[0].c_str());
    return 0;
}

int show(const std::string& dir) {
    CardDir card(dir, CardDir::Access::Look);
    auto m = card.load();
    auto img = m->bios_image();
    auto rom = [&](uint16_t off) { return img[0x10000 + off]; };
    std::string sig;
    for (int i = 0; i < 8; i++) sig += char(rom(rom::SIGNATURE + i));
    printf("card %s\n", dir.c_str());
    printf("  BIOS ROM: signature %s, revision %u.%u%c\n", shown_signature(sig).c_str(), rom(rom::REVISION),
           rom(rom::REVISION + 1), char('a' + rom(rom::REVISION + 2)));
    printf("profile:\n");
    for (auto& [k, v] : m->profile().entries()) printf("  %-18s %s\n", k.c_str(), v.c_str());
    if (auto* fw = m->device<platform::CardFirmware>()) {
        static const char* routes[] = {"video display", "serial console", "LCD", "held (waiting for a key)"};
        printf("firmware settings:\n");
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
            for (size_t i = 0; i < w.size(); i++)
                printf("  %-20s %-22s %s%s\n", w[i].first.c_str(), w[i].second.c_str(), r[i].second.c_str(),
                       w[i].second == r[i].second ? "" : "  *");
        }
    }
    if (auto* scu = m->device<platform::V40Scu>())
        printf("serial unit:\n  %-18s %04X, mode %02X, command %02X, mask %02X, FFFE %02X\n", "base", scu->base(),
               scu->mode(), scu->command(), scu->mask(), scu->opcn());
    for (auto& d : m->devices()) {
        auto* rom = dynamic_cast<RamdiskRom*>(d.get());
        if (!rom || rom->units().empty()) continue;
        printf("RAMdisk units on the ROM at %04X:\n", rom->segment());
        for (auto& u : rom->units()) {
            std::string chips;
            for (uint16_t c : u.chips) chips += (chips.empty() ? "" : ",") + std::to_string(c);
            printf("  unit %-13u type %u (%s), chips %s, %u sectors\n", u.number, u.type, rom->type_of(u).name.c_str(),
                   chips.c_str(), unsigned(rom->unit_sectors(u)));
        }
    }
    printf("pictures: %s/%s (LCD), %s/%s (transcript)\n", dir.c_str(), CardDir::PICTURE, dir.c_str(),
           CardDir::TRANSCRIPT);
    return 0;
}

int set(const std::vector<std::string>& a) {
    if (a.size() < 2) return usage();
    CardDir card(a[0]);
    auto m = card.load();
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
    std::string out = a.size() > 1 ? a[1] : a[0] + "/" + CardDir::PICTURE;
    // While a program runs on the card: the LCD it last published.
    if (auto live = read_live_frame(a[0])) {
        put_png(out, lcd_png(*live));
        return 0;
    }
    CardDir card(a[0], CardDir::Access::Look);
    auto m = card.load();
    auto* fw = m->device<platform::CardFirmware>();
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
    if (a.size() < 2) return usage();
    CardDir card(a[0]);
    auto m = card.load();
    auto img = m->bios_image();
    bool upper = false;
    Profile id = m->profile();
    auto rom = [&](uint16_t off) -> uint8_t& { return img[0x10000 + off]; };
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
        if (k != "signature" && k != "bios.revision")
            throw std::invalid_argument("vcard bios changes signature and bios.revision, not " + k);
        id.set(k, v);
    }
    for (int i = 0; i < 8; i++) rom(rom::SIGNATURE + i) = uint8_t(id.signature[i]);
    rom(rom::REVISION) = id.bios_major, rom(rom::REVISION + 1) = id.bios_minor, rom(rom::REVISION + 2) = id.bios_letter;
    if (upper) img.erase(img.begin(), img.begin() + 0x10000);
    write_file_atomic(a[1], img);
    printf("%s: %zu bytes, to burn at %s:0000\n", a[1].c_str(), img.size(), upper ? "F000" : "E000");
    return 0;
}

// The RAMdisk unit a command names: on ROM N of the card's list (default: the
// first that has units), unit number U (default: that ROM's newest unit).
std::pair<RamdiskRom*, const RamdiskRom::Unit*> find_unit(Machine& m, const std::vector<std::string>& a) {
    long rom = -1, unit = -1;
    for (size_t i = 2; i < a.size(); i++) {
        if ((a[i] == "--rom" || a[i] == "--unit") && i + 1 < a.size()) {
            long& v = a[i] == "--rom" ? rom : unit;
            v = std::stol(a[++i]);
        } else {
            throw std::invalid_argument("unit-out and unit-in take --rom N and --unit U, not " + a[i]);
        }
    }
    std::vector<RamdiskRom*> roms;
    for (auto& d : m.devices())
        if (auto* r = dynamic_cast<RamdiskRom*>(d.get())) roms.push_back(r);
    for (size_t i = 0; i < roms.size(); i++) {
        if (rom >= 0 ? long(i) != rom : roms[i]->units().empty()) continue;
        const auto& units = roms[i]->units();
        for (auto it = units.rbegin(); it != units.rend(); ++it)
            if (unit < 0 || it->number == unit) return {roms[i], &*it};
        break;
    }
    throw std::invalid_argument("the card has no such RAMdisk unit (make one with chipdisk)");
}

int unit_out(const std::vector<std::string>& a) {
    if (a.size() < 2) return usage();
    CardDir card(a[0], CardDir::Access::Look);
    auto m = card.load();
    auto [rom, unit] = find_unit(*m, a);
    write_file_atomic(a[1], rom->read_unit(*unit));
    const RamdiskType& t = rom->type_of(*unit);
    printf("%s: unit %u of the ROM at %04X, %u sectors of %u bytes (%u cylinders, %u heads, %u sectors a track)\n",
           a[1].c_str(), unit->number, rom->segment(), unsigned(rom->unit_sectors(*unit)), t.sector_bytes,
           unsigned(t.cylinders * unit->chips.size()), t.heads, t.sectors);
    return 0;
}

int unit_in(const std::vector<std::string>& a) {
    if (a.size() < 2) return usage();
    CardDir card(a[0]);
    auto m = card.load();
    auto [rom, unit] = find_unit(*m, a);
    rom->write_unit(*unit, read_file(a[1]));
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
    auto& img = chip->image();
    std::vector<uint8_t> from = a.size() > 1 ? read_file(a[1]) : make_bios_image(m->profile());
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
    for (size_t i = 0; i < PROGRAM_HELP_COUNT; i++)
        if (name == PROGRAM_HELP[i].name) {
            printf("%s: from %s\n\n%s", name.c_str(), PROGRAM_HELP[i].page, PROGRAM_HELP[i].text);
            return 0;
        }
    fprintf(stderr, "vcard: no kit program %s; the programs are:", name.c_str());
    for (size_t i = 0; i < PROGRAM_HELP_COUNT; i++) fprintf(stderr, " %s", PROGRAM_HELP[i].name);
    fprintf(stderr, "\n");
    return 1;
}

int reset(const std::string& dir) {
    struct stat st;
    // A card in use: its program is reset through the live channel.
    if (::stat((dir + "/" + LIVE_SOCKET).c_str(), &st) == 0 && reset_running(dir)) return 0;
    CardDir card(dir);
    auto m = card.load();
    m->reset();
    card.save(*m);
    printf("card %s reset\n", dir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) return usage();
    if (a[0] == "help" && a.size() > 1) return program_help(a[1]);
    if (a[0] == "--help" || a[0] == "-h" || a[0] == "help") {
        fputs(USAGE, stdout);
        return 0;
    }
    if (a[0] == "--version") {
        printf("%s\n", VERSION);
        return 0;
    }
    std::string cmd = a[0];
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
        if (cmd == "programs") {
            for (size_t i = 0; i < PROGRAM_HELP_COUNT; i++) printf("%s\n", PROGRAM_HELP[i].name);
            return 0;
        }
        if (cmd == "serve") return vcard_serve(a);
        if (a.empty()) return usage();
        if (cmd == "show") return show(a[0]);
        if (cmd == "set") return set(a);
        if (cmd == "png") return png(a);
        if (cmd == "transcript") return transcript(a[0]);
        if (cmd == "reset") return reset(a[0]);
        if (cmd == "bios") return bios(a);
        if (cmd == "watch") return vcard_watch(a);
        if (cmd == "input") return vcard_input(a);
        if (cmd == "keys") return vcard_keys(a);
        if (cmd == "stop" || cmd == "pause" || cmd == "go" || cmd == "pace") return vcard_control(cmd, a);
        if (cmd == "unit-out") return unit_out(a);
        if (cmd == "unit-in") return unit_in(a);
        if (cmd == "flash") return flash(a);
        return usage();
    } catch (const std::invalid_argument& e) {
        fprintf(stderr, "vcard: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        fprintf(stderr, "vcard: %s\n", e.what());
        return CARD_ERROR_EXIT;
    }
}
