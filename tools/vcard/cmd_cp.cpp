// vcard cp DIR D:\NAME HOSTFILE, and vcard cp DIR HOSTFILE D:\NAME: a file off
// a RAMdisk drive of the card, or onto one. Onto the card, the file is whole
// or not there: a copy that does not fit changes nothing, and the card is
// saved as every run saves it (atomically).
#include <cstdio>
#include <stdexcept>

#include "drive_commands.h"
#include "platform/host/card_dir.h"

using namespace platform;

int vcard_cp(const std::vector<std::string>& a) {
    if (a.size() != 3 || names_a_drive(a[1]) == names_a_drive(a[2]))
        throw std::invalid_argument("cp copies between a drive of the card and the host: vcard cp DIR D:\\NAME HOSTFILE, "
                                    "or vcard cp DIR HOSTFILE D:\\NAME");
    if (names_a_drive(a[1])) {
        CardDir card(a[0], CardDir::Access::Look);
        auto m = card.load();
        DriveName n = drive_name(*m, a[1]);
        std::shared_ptr<fat::Node> f;
        if (int r = n.volume->open(n.path, false, &f)) throw std::invalid_argument(a[1] + ": " + dos_error_text(r));
        std::vector<uint8_t> bytes(f->size);
        int error = 0;
        if (n.volume->read(*f, 0, bytes.data(), f->size, &error) != long(f->size))
            throw std::invalid_argument(a[1] + ": " + dos_error_text(error));
        write_file_atomic(a[2], bytes);
        printf("%s: %zu bytes from %s\n", a[2].c_str(), bytes.size(), a[1].c_str());
        return 0;
    }
    std::vector<uint8_t> bytes = read_file(a[1]);
    CardDir card(a[0]);
    auto m = card.load();
    DriveName n = drive_name(*m, a[2]);
    if (n.volume->read_only())
        throw std::invalid_argument(a[2] + ": the drive is read-only (" + n.volume->note() + ")");
    // Into a folder: under the host file's name.
    if (n.volume->folder_exists(n.path) == 0) {
        std::string base = a[1].substr(a[1].find_last_of('/') + 1);
        uint8_t packed[11];
        if (!fat::pack_name(base, packed)) throw std::invalid_argument(base + " is no DOS name: name the file on the drive");
        n.path.push_back(fat::unpack_name(packed));
    }
    if (bytes.size() >= 0xFFFFFFFFull) throw std::invalid_argument(a[1] + " is larger than a DOS file can be");
    std::shared_ptr<fat::Node> f;
    if (int r = n.volume->create(n.path, &f)) throw std::invalid_argument(a[2] + ": " + dos_error_text(r));
    int error = 0;
    if (!bytes.empty() && n.volume->write(*f, 0, bytes.data(), uint32_t(bytes.size()), &error) != long(bytes.size()))
        throw std::invalid_argument(a[2] + ": " + dos_error_text(error) + " (the card is left as it was)");
    card.save(*m);
    std::string to(1, n.letter);
    to += ":";
    for (auto& p : n.path) to += "\\" + p;
    printf("%s: %zu bytes from %s\n", to.c_str(), bytes.size(), a[1].c_str());
    return 0;
}
