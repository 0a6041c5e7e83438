// bootfeed: serve one file to a card's RIPL client over a serial line.
//
//   bootfeed filename [/c?] [/b?] [/t?] [/a] [/r?]
//
// The whole file is loaded into the far heap first; then the client is
// searched for until one answers, and the file is sent once.
#include <cctype>
#include <optional>
#include <string>

#include "cmdline/cmdline.h"
#include "cmdline/number.h"
#include "platform/dos.h"
#include "ripl/ripl.h"

using platform::FarPtr;

namespace {

constexpr unsigned MAX_COM = 4, DEFAULT_COM = 1;
constexpr uint8_t DEFAULT_BAUD_CODE = 7;
constexpr uint16_t DEFAULT_PARAGRAPH = 0x07C0;
constexpr uint32_t PIECE = 16384;

namespace exit_code {
constexpr int SERVED = 0, USAGE = 1, LENGTH = 4, MEMORY = 5, FAILURE = 7, ABORTED = 8;
}

const cmdline::switch_program PROGRAM{"BOOTFEED", "1.0", "Vorn Systems RIPL server utility.",
                                      "Program built Feb 07 1994 - 22:55:33.", exit_code::USAGE};

struct settings {
    unsigned com = DEFAULT_COM;
    uint8_t baud_code = DEFAULT_BAUD_CODE;
    uint16_t paragraph = DEFAULT_PARAGRAPH;
    bool abort_on_error = false;
    const char* point = RIPL_POINT_BOOT;
    bool have_file = false;
    FarPtr image;
    uint32_t length = 0;
};

[[noreturn]] void usage() {
    cmdline::usage_head(PROGRAM, " filename[ /c?][ /b?][ /t?][ /a]");
    dos::out("\n\nWhere:");
    dos::out("\nfilename is the name of the file to be transmitted.");
    dos::out("\n/c? specifies the COM port to be used.  ? is the COM port number, and can be");
    dos::printf("\n  in the range 1...%u.  Default is %u.", MAX_COM, DEFAULT_COM);
    dos::out("\n/b? specifies the baud rate to be used.  ? is the rate, and can be one of");
    dos::out("\n  1200, 1800, 2000, 2400, 3600, 4800, 7200, 9600, 19200, 38400, or 115200.");
    dos::printf("\n  Default is %lu.", (unsigned long)baud_rate(DEFAULT_BAUD_CODE));
    dos::out("\n/t? specifies the target paragraph in the client's memory at which the file");
    dos::printf("\n  will be loaded.  ? is the hexadecimal paragraph number.  Default is 0x%04X.", DEFAULT_PARAGRAPH);
    dos::out("\n/a toggles abort-on-error mode.  Default state is off.");
    dos::out("\nPurpose: Remote initial program load service.\n");
    dos::exit(exit_code::USAGE);
}

// The number at the start of a switch's value; text after it is ignored. A
// number past `max` is refused rather than cut short.
std::optional<uint64_t> leading_number(const std::string& s, unsigned base, uint32_t max) {
    return parse_number(s, {.rule = past_max::REFUSE, .max = max, .base = base, .leading = true});
}

// Rates that /b accepts, in the order of their baud codes 0 to 9, then 11.
bool baud_code_of(uint32_t rate, uint8_t& code) {
    static const uint32_t asked[11] = {1200, 1800, 2000, 2400, 3600, 4800, 7200, 9600, 19200, 38400, 115200};
    for (uint8_t i = 0; i < 11; i++)
        if (asked[i] == rate) {
            code = i < 10 ? i : 11;
            return true;
        }
    return false;
}

void load_file(settings& s, const std::string& name) {
    if (s.have_file) cmdline::second_name(PROGRAM);
    int h = dos::open(name, dos::OpenMode::Read);
    if (h < 0) cmdline::fail(exit_code::USAGE, dos::format("\n\aCan't open file: %s\n", name.c_str()));
    long end = dos::seek(h, 0, dos::SEEK_FROM_END);
    long length = end;
    if (end < 0 || dos::seek(h, 0, dos::SEEK_FROM_START) < 0 || length < 0)
        cmdline::fail(exit_code::LENGTH, "\n\aCan't determine file length.\n");
    if (length == 0) cmdline::fail(exit_code::USAGE, "\n\aFile has zero length.\n");
    FarPtr image = platform::farmalloc(uint32_t(length));
    if (image.null()) cmdline::fail(exit_code::MEMORY, "\n\aInsufficent memory to load file.\n");
    FarPtr at = image;
    for (uint32_t left = uint32_t(length); left > 0;) {
        uint32_t n = left < PIECE ? left : PIECE;
        if (dos::read(h, at, n) != long(n)) cmdline::fail(exit_code::FAILURE, "\n\aFile read error.\n");
        at = FarPtr::from_linear(at.linear() + n);
        left -= n;
    }
    dos::close(h);
    s.have_file = true;
    s.image = image;
    s.length = uint32_t(length);
}

[[noreturn]] void bad_value(const char* what, const std::string& value) {
    cmdline::fail(exit_code::USAGE, dos::format("\n\aInvalid %s: %s\n", what, value.c_str()));
}

void parse_switch(settings& s, const std::string& arg, const cmdline::switch_arg& sw) {
    const std::string& value = sw.value;
    switch (sw.letter) {
    case 'c': {
        auto v = leading_number(value, 10, 0xFFFF);
        if (!v || *v < 1 || *v > MAX_COM || !com_port_present(com_base(unsigned(*v))))
            bad_value("COM port number", value);
        s.com = unsigned(*v);
        break;
    }
    case 'b': {
        auto v = leading_number(value, 10, 0xFFFFFFFF);
        if (!v || !baud_code_of(uint32_t(*v), s.baud_code)) bad_value("baud rate", value);
        break;
    }
    case 't': {
        // A paragraph is 16 bits: a larger number is refused rather than cut short.
        auto v = leading_number(value, 16, 0xFFFF);
        if (!v) bad_value("target paragraph", value);
        s.paragraph = uint16_t(*v);
        break;
    }
    case 'a': s.abort_on_error = !s.abort_on_error; break;
    case 'r': {
        char p = char(std::tolower(uint8_t(value.c_str()[0])));
        if (p == 'b') s.point = RIPL_POINT_BOOT;
        else if (p == 'm') s.point = RIPL_POINT_MFG;
        else bad_value("RIPL point specifier", value);
        break;
    }
    case '.': cmdline::show_build_stamp(PROGRAM);
    default: cmdline::invalid_switch(PROGRAM, arg);
    }
}

[[noreturn]] void internal_error(const char* tag) {
    dos::err(dos::format("\n\n\aFatal internal error in %s.\n", tag));
    dos::exit(exit_code::FAILURE);
}

[[noreturn]] void transmitter_failure() {
    dos::out("\n\aTransmitter failure.\n");
    dos::exit(exit_code::FAILURE);
}

// A step's result: true to go on, false to search again; ends the program
// where its outcome says so.
bool outcome(const settings& s, int r, const char* tag) {
    switch (r) {
    case LINK_OK: return true;
    case LINK_TX_FAIL: transmitter_failure();
    case LINK_NO_REPLY: dos::out("\n\n\aClient connection lost.\n"); break;
    case LINK_BAD_ECHO: dos::out("\n\n\aClient echo bad.\n"); break;
    default: internal_error(tag);
    }
    if (s.abort_on_error) dos::exit(exit_code::ABORTED);
    return false;
}

// While Ctrl is held, let DOS look at the keyboard: it acts on Ctrl+C and
// Ctrl+Break there. The answer does not matter and no key is read.
void let_dos_see_ctrl_c() {
    if (platform::peekb({0x0040, 0x0017}) & 0x04) {
        platform::Regs r;
        r.set_ah(0x0B);
        platform::int86x(0x21, r);
    }
}

int find_client(uint16_t port, const char* point) {
    for (;;) {
        let_dos_see_ctrl_c();
        int r = search_client(port, point);
        switch (r) {
        case LINK_OK: return r;
        case LINK_TX_FAIL: transmitter_failure();
        case LINK_NO_REPLY:
        case LINK_BAD_ECHO: continue;
        default: internal_error("ripl #1");
        }
    }
}

void serve_client(const settings& s, uint16_t port) {
    ripl_header h;
    h.load_offset = 0;
    h.load_segment = s.paragraph;
    h.byte_count = s.length;
    h.baud_code = clamp_baud_code(s.baud_code);
    uint32_t rate = baud_rate(h.baud_code);

    for (;;) {
        dos::out("\nSearching for RIPL client...");
        set_baud(port, 0);
        find_client(port, s.point);
        dos::out("\nRIPL Client found.");

        char sysid[257];
        int r = rcvsysid(port, sysid, 256);
        if (r == LINK_BAD_ECHO) internal_error("ripl #2");  // the identification compares nothing
        if (!outcome(s, r, "ripl #2")) continue;
        dos::printf("\n\nClient system I.D.:  %s", sysid);

        if (!outcome(s, xmitriplheader(port, h), "ripl #3")) continue;
        dos::printf("\nTarget load address: 0x%04X:%04X", h.load_segment, h.load_offset);
        dos::printf("\nNumber of bytes:     %lu", (unsigned long)h.byte_count);
        dos::printf("\nBaud rate:           %lu", (unsigned long)rate);

        set_baud(port, h.baud_code);
        wait_ticks(3);
        dos::out("\n\nTransmitting...\n");
        if (!outcome(s, xmitripldata(port, s.image, s.length, uint16_t(rate / 100)), "ripl #4")) continue;
        dos::out("\nRIPL completed successfully.");
        return;
    }
}

}  // namespace

int bootfeed_main(const platform::Args& args) {
    cmdline::banner(PROGRAM);
    if (args.empty()) usage();

    settings s;
    for (const auto& a : args) {
        cmdline::switch_arg sw;
        if (cmdline::parse_switch(a, sw)) parse_switch(s, a, sw);
        else load_file(s, a);
    }
    uint16_t port = com_base(s.com);
    if (!s.have_file) cmdline::fail(exit_code::USAGE, "\n\aA file name must be specified.\n");

    serve_client(s, port);
    platform::farfree(s.image);
    dos::out("\n\nThat's all, folks.\n");
    return exit_code::SERVED;
}
