// pcxshow: a PCX picture on the LCD of a 7R15 or QB20 card, one bit-block
// transfer per scan line, at an X and Y offset.
#include <cctype>

#include "cmdline/cmdline.h"
#include "cmdline/number.h"
#include "firmware/fw.h"
#include "pcx/pcx.h"
#include "platform/dos.h"

namespace {

constexpr size_t NAME_MAX = 80;

struct settings {
    std::string file;
    uint8_t x = 0, y = 0;
    bool blink = false, invert = false, show_header = false, plane1 = false, plane2 = false, wait = false;
};

constexpr int EXIT_FAILED = 2;  // usage and every failure

[[noreturn]] void usage() {
    cmdline::usage(EXIT_FAILED,
                   "\n"
                   "USAGE -> $ FILE X Y [-BRSW12]\n"
                   "FUNCT -> PCX > 7R15 or QB20 LCD display\n"
                   "\n"
                   "FILE = Monochrome PCX file\n"
                   "X is the X OFFSET\n"
                   "Y is the Y OFFSET\n"
                   "B enables blink, R inverts video,\n"
                   "S Shows PCX header data\n"
                   "W enables wait on return press to exit\n"
                   "1 enables writing to plane 1 only\n"
                   "2 enables writing to plane 2 only\n");
}

// A failure is reported on standard output, on a line of its own.
[[noreturn]] void fail(const std::string& msg) { cmdline::fail(EXIT_FAILED, msg + "\n", cmdline::to::OUT); }

// A decimal number with an optional sign; only its low 8 bits are kept.
bool read_offset(const std::string& s, uint8_t& v) {
    auto n = parse_number(s, {.rule = past_max::WRAP, .max = 0xFF, .sign = true});
    if (n) v = uint8_t(*n);
    return n.has_value();
}

settings parse(const platform::Args& args) {
    settings s;
    s.file = args[0];
    if (s.file.size() > NAME_MAX) fail("File name longer than 80 characters: " + s.file);
    if (args.size() > 1 && !read_offset(args[1], s.x)) fail("Bad X offset");
    if (args.size() > 2 && !read_offset(args[2], s.y)) fail("Bad Y offset");
    if (args.size() > 3 && args[3].find('-') != std::string::npos) {
        std::string opts;
        for (size_t i = 3; i < args.size() && i < 7; i++) opts += args[i];
        for (auto& c : opts) c = char(std::toupper(uint8_t(c)));
        auto has = [&](char c) { return opts.find(c) != std::string::npos; };
        s.blink = has('B');
        s.invert = has('R');
        s.show_header = has('S');
        s.wait = has('W');
        s.plane1 = has('1');
        s.plane2 = has('2');
    }
    return s;
}

void show_header(const pcx_header& h) {
    dos::printf("PCX Version = %u\n", h.version);
    dos::printf("image size = %u by %u\n", h.width, h.height);
    dos::printf("image resolution = %d by %d\n", h.hres, h.vres);
    dos::printf("image has %u planes\n", h.planes);
    dos::printf(" with %u bits per plane\n", h.bits_per_pixel);
    dos::printf(" press return to return to DOS\n");
}

}  // namespace

int pcxshow_main(const platform::Args& args) {
    if (args.empty()) usage();
    const settings s = parse(args);

    int pcx = pcx_open(s.file);
    if (pcx < 0) fail("File " + s.file + " not found");

    // The block is filled once; only the destination row changes per line.
    fw_block blt(fw::graphics::BITMAP_COPY);
    platform::FarPtr line_buf = platform::static_alloc(PCX_LINE_MAX);
    pcx_client client;
    client.check = [&](const pcx_header& h) {
        if (s.show_header) show_header(h);
        if ((h.planes != 1 && h.planes != 4) || h.bits_per_pixel != 1)
            fail("This program only works on monochrome or 16 color PCX files");
    };
    client.start = [&](const pcx_header& h) {
        fw_cursor(fw::graphics::CURSOR_HIDDEN);
        blt.setw(2, 0);
        blt.setw(4, 0);
        blt.setw(6, uint16_t(h.width - 1));  // the last pixel of the line: the rectangle is inclusive
        blt.setw(8, 0);
        blt.setw(10, h.bytes_per_line);
        blt.setp(12, line_buf);
        blt.setw(16, s.x);
        blt.set(26, uint8_t((s.invert ? 0 : 1) | (s.blink ? 0x80 : 0)));
        blt.set(27, s.plane2 ? 2 : s.plane1 ? 1 : 3);
    };
    client.line = [&](const pcx_header& h, const uint8_t* line, uint16_t row) {
        platform::write_mem(line_buf, line, h.bytes_per_line);
        blt.setw(18, uint16_t(s.y + row));
        fw_graphics_call(blt.ptr());
    };
    pcx_read(pcx, s.file, client);
    dos::close(pcx);

    if (s.wait) dos::read_line();
    fw_cursor(fw::graphics::CURSOR_SHOWN);
    return 0;
}
