// imgtocode: a monochrome PCX picture as a Pascal, C or assembler constant.
#include <cctype>

#include "cmdline/cmdline.h"
#include "code_writer.h"
#include "pcx/pcx.h"
#include "platform/dos.h"

namespace {

constexpr size_t NAME_MAX = 80;
constexpr size_t FLUSH_AT = 16384;

constexpr int EXIT_FAILED = 2;  // usage and every failure

[[noreturn]] void usage() {
    cmdline::usage(EXIT_FAILED,
                   "\n"
                   "USAGE -> IMGTOCODE PCXFILE [TYPE] [I] \n"
                   "FUNCTION -> MONOCHROME PCX FILE > HEX CONSTANT\n"
                   "\n"
                   "PCXFILE = Monochrome PCX file\n"
                   "TYPE is ASM, C or Pascal\n"
                   "I option inverts picture bits\n"
                   "Output file has same name as PCX file,\n"
                   "but with .INC, .H, or .PAS extension\n");
}

// A failure is reported on standard output, on a line of its own.
[[noreturn]] void fail(const std::string& msg) { cmdline::fail(EXIT_FAILED, msg + "\n", cmdline::to::OUT); }

char first_upper(const std::string& s) { return s.empty() ? '\0' : char(std::toupper(uint8_t(s[0]))); }

// Where the name part of a DOS file name starts: after its drive and directory.
size_t name_start(const std::string& f) {
    size_t sep = f.find_last_of("\\/:");
    return sep == std::string::npos ? 0 : sep + 1;
}

const char* extension_of(code_kind k) {
    switch (k) {
    case code_kind::C: return ".h";
    case code_kind::ASM: return ".inc";
    case code_kind::PASCAL: break;
    }
    return ".pas";
}

// The output is written beside its name and takes the name's place when it is
// closed, as pullfile does with what it fetches: whatever has the name (a
// link, also one that leads nowhere) is replaced and nothing is written
// through it. A run that ends early (any failure, also one the PCX reader
// reports) leaves a file that existed as it was, and a new name with as much
// as was written.
struct output_file {
    int handle = -1;
    std::string name, temp;
    bool existed = false;

    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file() {
        if (handle >= 0) dos::close(handle);
        if (temp.empty()) return;
        if (existed) dos::remove(temp);
        else if (dos::replace(temp, name) != 0) dos::remove(temp);
    }
    void write(std::string& text) {
        if (!text.empty() && dos::write(handle, text.data(), uint32_t(text.size())) != long(text.size()))
            fail("Can't write " + name);
        text.clear();
    }
    bool finish() {
        bool ok = dos::close(handle) == 0;
        handle = -1;
        if (!ok) return false;
        ok = temp.empty() || dos::replace(temp, name) == 0;
        if (ok) temp.clear();
        return ok;
    }
};

}  // namespace

int imgtocode_main(const platform::Args& args) {
    if (args.empty()) usage();

    // F, N, the output kind and the output name.
    code_picture pic;
    pic.file = args[0];
    if (pic.file.size() > NAME_MAX) fail("File name longer than 80 characters: " + pic.file);
    std::string base = pic.file.substr(name_start(pic.file));
    size_t dot = base.rfind('.');
    if (dot == std::string::npos) pic.file += ".PCX";
    pic.name = base.substr(0, dot);
    code_kind kind = code_kind::PASCAL;
    if (args.size() >= 2) {
        char t = first_upper(args[1]);
        if (t == 'A') kind = code_kind::ASM;
        else if (t == 'C') kind = code_kind::C;
    }
    pic.inverted = (args.size() >= 2 && first_upper(args[1]) == 'I') || (args.size() >= 3 && first_upper(args[2]) == 'I');
    output_file out;
    out.name = pic.name + extension_of(kind);

    int pcx = pcx_open(pic.file);
    if (pcx < 0) fail("File " + pic.file + " not found");

    out.existed = dos::exists(out.name);
    if (out.existed) {
        dos::out(out.name + " exists, overwrite (Y/N)? ");
        std::string answer = dos::read_line();
        if (first_upper(answer) != 'Y') fail("Nothing done...");
    }
    out.handle = dos::create_temp(out.name, out.temp, true);
    if (out.handle < 0) fail("Can't write " + out.name);
    dos::out("Writing " + out.name + "\n");

    code_writer writer(kind, pic);
    pcx_client client;
    client.check = [](const pcx_header& h) {
        if (h.planes != 1) fail("This program only works on monochrome PCX files");
        if (h.bits_per_pixel != 1) fail("This program only works on monochrome or 16 color PCX files");
    };
    client.start = [&](const pcx_header& h) {
        pic.width = h.width;
        pic.height = h.height;
        pic.bytes_per_line = h.bytes_per_line;
        writer = code_writer(kind, pic);
        writer.head();
    };
    client.line = [&](const pcx_header& h, const uint8_t* line, uint16_t row) {
        writer.scan_line(line, row + 1 == h.height);
        if (writer.text().size() >= FLUSH_AT) out.write(writer.text());
    };
    uint16_t rows = pcx_read(pcx, pic.file, client);
    dos::close(pcx);
    writer.tail();
    out.write(writer.text());
    // A file that ends early gives a constant shorter than it declares: say so.
    if (rows < pic.height) fail(pic.file + dos::format(" ends after %u of %u lines", rows, pic.height));
    if (!out.finish()) fail("Can't write " + out.name);
    return 0;
}
