// vcard ls DIR D:\PATH: a folder of a RAMdisk drive, or one file, as DOS's DIR shows them.
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "drive_commands.h"
#include "platform/host/card_dir.h"
#include "platform/host/drive_root.h"
#include "platform/machine/dos_services.h"

using namespace platform;

// The first two characters decide, so "D:" alone names a drive just as "D:\NAME" does, while
// "/tmp/x" does not. The cast to uint8_t is needed because isalpha is undefined for a negative
// char.
bool names_a_drive(const std::string& name) { return name.size() >= 2 && std::isalpha(uint8_t(name[0])) && name[1] == ':'; }

// Codes without a case of their own keep their number in the text, so the caller's message still
// tells them apart.
std::string dos_error_text(int code) {
    switch (code) {
    case fat::err::FILE_NOT_FOUND: return "no such file";
    case fat::err::PATH_NOT_FOUND: return "no such folder, or a name DOS does not allow";
    case fat::err::ACCESS_DENIED: return "access denied";
    case fat::err::WRITE_PROTECTED: return "the drive is read-only";
    case fat::err::DISK_FULL: return "disk full";
    default: return "DOS error " + std::to_string(code);
    }
}

// Turns a name such as "d:\sub\file" into an upper-case letter, the drive's volume and a list of
// path parts. It checks only that the drive exists and that each part can be a DOS name. Whether
// the path itself exists is left to the volume calls that follow.
DriveName drive_name(Machine& m, const std::string& name) {
    if (!names_a_drive(name)) throw std::invalid_argument(name + " names no drive (D:\\NAME)");
    DriveName out;
    out.letter = char(std::toupper(uint8_t(name[0])));
    auto it = m.dos().drives().find(out.letter);
    if (it == m.dos().drives().end() || !it->second.fat)
        throw std::invalid_argument(std::string(1, out.letter) +
                                    ": is no RAMdisk drive of the card (vcard show lists them; a new unit is a drive "
                                    "after vcard reset)");
    out.volume = it->second.fat;
    DosPath parts;
    // "D:" with nothing after it is read as the drive's root, so an empty remainder becomes a
    // single backslash.
    if (!split_dos_name(name.substr(2).empty() ? "\\" : name.substr(2), {}, parts))
        throw std::invalid_argument(name + " leads above the drive's root");
    for (auto& p : parts) {
        uint8_t packed[11];
        // Packing into the 11-byte directory form and unpacking again gives each part the spelling
        // that form yields, so the path does not depend on how the user typed it.
        if (!fat::pack_name(p, packed)) throw std::invalid_argument(name + ": " + p + " is no DOS name");
        out.path.push_back(fat::unpack_name(packed));
    }
    return out;
}

namespace {

void show_entry(const fat::Entry& e) {
    std::string base = e.name.substr(0, e.name.find('.')), ext;
    if (e.name.find('.') != std::string::npos) ext = e.name.substr(e.name.find('.') + 1);
    char size[16];
    if (e.attr & fat::attr::FOLDER) snprintf(size, sizeof size, "%-9s", "<DIR>");
    else snprintf(size, sizeof size, "%9u", e.size);
    // The packed date holds years since 1980 from bit 9 up, the month in bits 5 to 8 and the day
    // in the low five bits. 0x58C5 gives 44, 6 and 5, printed as 2024-06-05. The low five bits of
    // the time hold the seconds and are not shown.
    printf("%-8s %-3s %s %04u-%02u-%02u %02u:%02u\n", base.c_str(), ext.c_str(), size, 1980u + (e.stamp.date >> 9),
           (e.stamp.date >> 5) & 15u, e.stamp.date & 31u, e.stamp.time >> 11, (e.stamp.time >> 5) & 63u);
}

}  // namespace

int vcard_ls(const std::vector<std::string>& a) {
    if (a.size() != 2) throw std::invalid_argument("ls takes a card folder and a drive's folder: vcard ls DIR D:\\PATH");
    CardDir card(a[0], CardDir::Access::Look);
    auto m = card.load();
    DriveName n = drive_name(*m, a[1]);
    fat::Volume& v = *n.volume;
    std::vector<fat::Entry> entries;
    fat::Entry one;
    // The folder test comes first because a folder is listed by its contents. Any other path goes
    // to stat, whose single entry then passes through the same printing below as a list of one.
    if (v.folder_exists(n.path) == 0) {
        if (int r = v.list(n.path, entries)) throw std::invalid_argument(a[1] + ": " + dos_error_text(r));
    } else if (int r = v.stat(n.path, &one)) {
        throw std::invalid_argument(a[1] + ": " + dos_error_text(r));
    } else {
        entries.push_back(one);
    }
    std::string label = v.label();
    printf(" Volume in drive %c is %s\n", n.letter, label.empty() ? "unlabelled" : label.c_str());
    std::string folder;
    for (auto& p : n.path) folder += "\\" + p;
    printf(" Directory of %c:%s\n\n", n.letter, folder.empty() ? "\\" : folder.c_str());
    // The sum is 64 bits wide because the sizes of several entries together can pass 32 bits.
    uint64_t bytes = 0;
    for (auto& e : entries) {
        show_entry(e);
        bytes += e.size;
    }
    printf("%9zu file(s) %12llu bytes\n%22llu bytes free\n", entries.size(), (unsigned long long)bytes,
           (unsigned long long)v.free_bytes());
    if (v.read_only()) printf(" (read-only: %s)\n", v.note().c_str());
    return 0;
}
