// romburn: write a BIOS image file into the card's flash BIOS, page by page
// under software data protection, after loading and checking the whole file.
#include <cstdint>
#include <string>

#include "cmdline/cmdline.h"
#include "cmdline/number.h"
#include "firmware/fw.h"
#include "platform/dos.h"

using platform::FarPtr;
using platform::MK_FP;

namespace {

constexpr uint32_t PAGE = 128;
constexpr uint32_t STORE_BLOCK = 32768, STORE_BLOCKS = 4, STORE_SIZE = STORE_BLOCK * STORE_BLOCKS;
constexpr uint32_t READ_RECORDS = 64;  // 8K bytes a chunk
constexpr uint32_t TOP_OF_MEMORY = 0x100000;
constexpr long POLL_LIMIT = 100000;
constexpr uint16_t PORT_E0 = 0xE0, PORT_8060 = 0x8060;

[[noreturn]] void usage() {
    cmdline::usage(2,
                   "\n"
                   "USAGE: ROMBURN X000 OOOO FILE [R]\n"
                   "PURPOSE: Writes BIOS file into Atmel/SST Flash BIOS\n"
                   "\n"
                   "Where X000 is the (hex) target segment\n"
                   "      OOOO is the (hex) target offset\n"
                   "and   FILE is the file to be written.\n"
                   "\n"
                   "      if R option is present,      \n"
                   "      system is rebooted when done\n"
                   "\n"
                   "      Target address MUST be on a 128 byte boundary\n"
                   "      FILE MUST be a multiple of 128 bytes long\n"
                   "\n");
}

// A failure is reported on standard output, on a line of its own.
[[noreturn]] void fail(const std::string& msg) { cmdline::fail(2, "\n" + msg + "\n", cmdline::to::OUT); }

// Hexadecimal digits, either case, no prefix; no digits at all is 0. A number
// that does not fit in 32 bits is refused rather than wrapped to some other address.
bool address_value(const std::string& s, uint32_t& value) {
    if (s.empty()) {
        value = 0;
        return true;
    }
    auto v = parse_number(s, {.rule = past_max::REFUSE, .max = 0xFFFFFFFF, .base = 16});
    if (v) value = uint32_t(*v);
    return v.has_value();
}

// The image store: four 32K blocks from the far heap, taken at start and
// given back on every way out; byte n is in block n / 32768 at offset n % 32768.
class ImageStore {
public:
    ImageStore() {
        for (auto& b : block_) {
            b = platform::farmalloc(STORE_BLOCK);
            if (b.null()) {
                release();
                fail("Not enough memory for the image store... aborting");
            }
        }
    }
    ~ImageStore() { release(); }
    ImageStore(const ImageStore&) = delete;
    ImageStore& operator=(const ImageStore&) = delete;

    FarPtr at(uint32_t n) const { return block_[n / STORE_BLOCK] + (n % STORE_BLOCK); }

private:
    void release() {
        for (auto& b : block_)
            if (!b.null()) platform::farfree(b), b = {};
    }
    FarPtr block_[STORE_BLOCKS] = {};
};

// Reads the file into the store in chunks of up to 64 records, adding every
// byte to the checksum; one '*' for each full chunk. Returns the page count.
uint32_t load_file(int handle, const ImageStore& store, uint32_t& checksum) {
    static uint8_t chunk[READ_RECORDS * PAGE];
    dos::out("Reading file... each * is 8K bytes >> ");
    uint32_t records = 0;
    checksum = 0;
    while (records < STORE_SIZE / PAGE) {
        long got = dos::read(handle, chunk, sizeof chunk);
        uint32_t n = got > 0 ? uint32_t(got) / PAGE : 0;
        if (n == 0) break;
        platform::write_mem(store.at(records * PAGE), chunk, n * PAGE);
        for (uint32_t i = 0; i < n * PAGE; i++) checksum += chunk[i];
        records += n;
        if (n < READ_RECORDS) break;
        dos::out("*");
    }
    return records;
}

void dump_page(const uint8_t* page) {
    for (uint32_t i = 0; i < PAGE; i++) {
        dos::printf("%02X  ", page[i]);
        if (i % 16 == 15) dos::out("\n");
    }
}

// One page: the protection command in the target's 64K block, the 128 bytes
// back to back, then polling of the last byte until it reads back as written.
bool program_page(uint32_t target, const uint8_t* page) {
    uint16_t seg = uint16_t(target / 16);
    uint16_t block = seg & 0xF000;
    platform::pokeb(MK_FP(block, 0x5555), 0xAA);
    platform::pokeb(MK_FP(block, 0x2AAA), 0x55);
    platform::pokeb(MK_FP(block, 0x5555), 0xA0);
    for (uint16_t i = 0; i < PAGE; i++) platform::pokeb(MK_FP(seg, i), page[i]);
    for (long n = 0; n < POLL_LIMIT; n++)
        if (platform::peekb(MK_FP(seg, PAGE - 1)) == page[PAGE - 1]) return true;
    return false;
}

}  // namespace

int romburn_main(const platform::Args& args) {
    if (args.size() < 3 || args[2].empty()) usage();
    uint32_t segment, offset;
    if (!address_value(args[0], segment)) fail("Could not extract hex address variable");
    // A segment is a 16-bit value: a bigger one is no place in the BIOS area either.
    if (segment < 0x8000 || segment > 0xFFFF) fail("Target address is not in BIOS area");
    if (!address_value(args[1], offset)) fail("Could not extract hex address variable");
    std::string file = args[2].substr(0, 80);
    bool reboot = args.size() > 3 && (args[3][0] == 'R' || args[3][0] == 'r');
    // Without wrap-around: an offset can only move the start up.
    uint64_t start = uint64_t(segment) * 16 + offset;

    if (card_signature() != "VORNQB10") fail("This Program only works with a Vorn QB10");

    dos::out("\nFlashBIOS - ATMEL - SST BIOS WRITER\n\n");

    ImageStore store;
    int h = dos::open(file, dos::OpenMode::Read);
    if (h < 0) fail(file + " not found... ");
    long length = dos::filelength(h);
    if (length < 0 || length % PAGE != 0) fail("File is not a multiple of 128 bytes... aborting");
    if (start + uint64_t(length) > TOP_OF_MEMORY) fail("File length + start address > 1M byte ... aborting");
    if (uint64_t(length) > STORE_SIZE) fail("File is larger than the 131072 byte image store... aborting");
    if (start % PAGE != 0) fail("Target address is not on a 128 byte boundary... aborting");

    uint32_t checksum;
    uint32_t pages = load_file(h, store, checksum);
    dos::close(h);
    dos::printf("\nStart address is %05XH\n", unsigned(start));
    dos::printf("File size is %05XH bytes\n", unsigned(pages * PAGE));
    dos::printf("File checksum is %08XH\n", unsigned(checksum));

    dos::out("\nAbout to Re-Write BIOS ... Continue y/(n)? ");
    std::string answer = dos::read_line();
    if (answer.empty() || (answer[0] != 'Y' && answer[0] != 'y')) dos::exit(2);

    platform::disable();
    platform::outp(PORT_E0, 0);
    uint8_t page[PAGE];
    for (uint32_t p = 0; p < pages; p++) {
        uint32_t source = p * PAGE;
        uint32_t target = uint32_t(start) + source;
        platform::read_mem(store.at(source), page, PAGE);
        if (!program_page(target, page)) {
            dos::printf("Error at source address %08X and target address %08X\n", unsigned(source),
                        unsigned(target));
            dump_page(page);
            fail("Foo!");
        }
        platform::outp(PORT_8060, 0);
    }

    if (reboot) {
        platform::Regs r;
        platform::far_call(MK_FP(0xFFFF, 0x0000), r);
    }
    dos::out("Done!.\n");
    return 0;
}
