/*
 * Draws a whole romburn run from the input, works out from the drawn values what must happen, runs
 * romburn_main on a new QB10 machine and compares the two. The prediction has two parts: whether
 * the arguments, file and answer are accepted, and the first page, if there is one, that cannot be
 * burnt. It must be made, and the flash copied, before the run, since the run may change both. The
 * drive folder is shared by all inputs; its BIOS.BIN is replaced for each.
 */
#include "romburn_input.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/boards/board.h"
#include "platform/card/flash_chip.h"
#include "platform/card/port_recorder.h"
#include "platform/card/ramdisk_rom.h"
#include "platform/machine/dos_services.h"
#include "platform/run.h"

int romburn_main(const platform::Args&);

namespace {

struct Input {
    const uint8_t* p;
    size_t n, i = 0;
    // Past the end it gives 0, so a short or empty input still makes a complete run.
    uint8_t byte() { return i < n ? p[i++] : 0; }
    uint32_t word() { return byte() | uint32_t(byte()) << 8; }
};

std::string hex_text(Input& in) {
    static const char* known[] = {"8000", "7FFF", "E000", "e000", "F000", "FFE0", "FFF0", "FFFF", "10000",
                                  "0",    "",     "FF80", "8000", "100008000", "FFF80000", "0040", "F00G"};
    uint8_t k = in.byte();
    // Three quarters of the byte values pick one of the 17 listed texts: 20 gives index 3, "e000".
    if (k < 0xC0) return known[k % (sizeof known / sizeof *known)];
    static const char alphabet[] = "0123456789abcdefABCDEFxg- ";
    std::string s;
    // Up to 10 characters; the - 1 leaves out the alphabet's closing NUL. The x, g, minus and
    // space are there to make text that strict_hex refuses.
    for (int len = in.byte() % 11; len > 0; len--) s += alphabet[in.byte() % (sizeof alphabet - 1)];
    return s;
}

size_t file_size(Input& in) {
    static const size_t known[] = {0, 127, 128, 130, 256, 8192, 8320, 65536, 65664, 131072, 131200, 384};
    uint8_t k = in.byte();
    if (k < 0x80) return known[k % (sizeof known / sizeof *known)];
    // Whole 128-byte pages, from 0 to 16 of them; the branch below gives lengths that are mostly
    // not whole pages.
    if (k < 0xE0) return 128 * (in.byte() % 17);
    return in.word() % 2200;
}

// romburn's rules, stated again: the address and file it accepts.
bool strict_hex(const std::string& s, uint64_t& v) {
    v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + uint64_t(d);
        // Testing after each digit keeps v far from overflowing 64 bits. "100008000" is refused at
        // its ninth digit, while leading zeros may run to any length.
        if (v > 0xFFFFFFFFull) return false;
    }
    return true;
}

// The card's option ROMs: writes to them are lost, so a page burnt there
// completes only where the ROM's byte at the page's end is the page's last.
bool in_rom(platform::Machine& m, uint32_t a) {
    for (auto& d : m.devices())
        if (auto* rom = dynamic_cast<platform::RamdiskRom*>(d.get())) {
            // A segment counts 16-byte steps, so segment 0xE000 starts at 0xE0000.
            uint32_t base = uint32_t(rom->segment()) * 16;
            if (a >= base && a < base + rom->image().size()) return true;
        }
    return false;
}

// The folder goes when the process ends: libFuzzer ends it with exit().
struct Folder {
    std::string path;
    ~Folder() {
        if (path.empty()) return;
        unlink((path + "/BIOS.BIN").c_str());
        rmdir(path.c_str());
    }
};

std::string drive_folder() {
    static Folder folder;
    std::string& dir = folder.path;
    if (dir.empty()) {
        const char* t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/romburn_input.XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) abort();
        dir = buf.data();
    }
    return dir;
}

}  // namespace

std::string romburn_one_input(const uint8_t* data, size_t size) {
    Input in{data, size};
    // The order of the draws here and below fixes which input byte decides what; changing it gives
    // saved inputs another meaning.
    std::string seg = hex_text(in), off = hex_text(in);
    size_t length = file_size(in);
    static const char* answers[] = {"y", "Y", "n", "N", "", "yes", "x", " y"};
    std::string answer = answers[in.byte() % 8];
    // An accepted burn is therefore at most 1024 bytes, or 8 pages.
    if (length > 1024 && (answer[0] == 'y' || answer[0] == 'Y')) answer = "n";  // keep a run short
    std::string fourth = in.byte() & 1 ? "R" : "";
    std::vector<uint8_t> file(length);
    // Mixing in the position makes an exhausted input give 0, 1, 2 and so on instead of all zeros,
    // so a page burnt at the wrong place within a 256-byte stretch still shows.
    for (auto& b : file) b = in.byte() ^ uint8_t(&b - file.data());

    std::string drive = drive_folder();
    std::string path = drive + "/BIOS.BIN";
    unlink(path.c_str());  // a new file each time: no flush of the old one's blocks
    FILE* f = fopen(path.c_str(), "wb");
    // fclose is checked as well, because buffered bytes may fail to reach the file only then.
    if (!f || (!file.empty() && fwrite(file.data(), 1, file.size(), f) != file.size()) || fclose(f) != 0)
        return "cannot write the file";

    auto m_board = platform::make_machine(platform::Profile::of_model("QB10"));
    platform::Machine& m = *m_board;
    m.dos().set_drive('C', platform::Drive{drive, "\\"});
    m.keyboard().script(platform::parse_key_script(answer + "{enter}"), m.clock().now_ns());
    m.clock().set_budget_ns(m.clock().now_ns() + 60'000'000'000ull);
    auto& flash = *m.device<platform::FlashChip>();
    flash.set_write_cycle_ns(10000);  // what is written matters here, not how long it takes
    auto before = flash.settled();
    // The first page that cannot complete: it lies in a ROM that holds another last byte.
    uint64_t s, o;
    // The order matters: s and o are set by strict_hex, so each is used only after its own call
    // succeeds. The end may touch 0x100000 but not pass it: FFF0 and 80 give 0xFFF80, where a file
    // of 128 bytes just fits.
    bool accepted = strict_hex(seg, s) && s >= 0x8000 && s <= 0xFFFF && strict_hex(off, o) &&
                    length % 128 == 0 && s * 16 + o + length <= 0x100000 && length <= 131072 &&
                    (s * 16 + o) % 128 == 0 && (answer[0] == 'y' || answer[0] == 'Y');
    // Left equal to length, it means that no page is expected to fail.
    size_t failing = length;
    if (accepted)
        for (size_t p = 0; p < length; p += 128) {
            uint32_t last = uint32_t(s * 16 + o + p + 127);
            if (in_rom(m, last) && m.memory().read(last) != file[p + 127]) {
                failing = p;
                break;
            }
        }
    platform::Args args{seg, off, "BIOS.BIN"};
    if (!fourth.empty()) args.push_back(fourth);
    auto r = platform::run_program(m, romburn_main, args);

    if (!r.stopped.empty()) return "the run was stopped: " + r.stopped;
    auto after = flash.settled();
    if (!accepted) {
        if (r.exit_code != 2) return "a refused run ended with " + std::to_string(r.exit_code);
        if (after != before) return "a refused run changed the flash";
        if (!m.device<platform::PortRecorder>()->writes().empty()) return "a refused run wrote the ports";
        return "";
    }
    uint32_t start = uint32_t(s * 16 + o);
    if (failing < length) {
        if (r.exit_code != 2 || r.out.find("Foo!") == std::string::npos)
            return "a burn into a ROM ended with " + std::to_string(r.exit_code) + ": " + r.out;
        if (r.restarted) return "a failed burn restarted the card";
    } else {
        if (r.exit_code != 0) return "an accepted run ended with " + std::to_string(r.exit_code) + ": " + r.out;
        if (r.restarted != !fourth.empty()) return "restart does not follow the R argument";
    }
    // Compares the whole 128 KB flash window, so a stray write outside the file's range is caught.
    // Pages ahead of the failing one must hold the file, and the rest must be as before: with
    // start 0xE0000 and failing 256, 0xE0000 to 0xE00FF are new and 0xE0100 onwards is old.
    for (uint32_t a = 0xE0000; a < 0x100000; a++) {
        bool in_file = a >= start && a < start + failing;
        uint8_t want = in_file ? file[a - start] : before[a - 0xE0000];
        if (after[a - 0xE0000] != want) {
            char b[80];
            snprintf(b, sizeof b, "flash byte %05X is %02X, not %02X", a, after[a - 0xE0000], want);
            return b;
        }
    }
    return "";
}
