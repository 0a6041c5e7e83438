// PCX reading, shared by imgtocode and pcxshow: the 128-byte header, the
// run-length decoder whose state crosses 4096-byte reads, and whole scan
// lines handed one at a time to the tool's line consumer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The fields of the header the tools use, and the values derived from them.
struct pcx_header {
    uint8_t raw[128] = {};  // the header as read
    uint8_t version = 0;  // the format version (byte 1)
    uint8_t bits_per_pixel = 0;  // bits per pixel of a plane
    //@{
    // The picture's window: its first and last column and row.
    uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    //@}
    //@{
    // The resolution in dots per inch, across and down.
    int16_t hres = 0, vres = 0;
    //@}
    uint8_t planes = 0;  // colour planes
    uint16_t bytes_per_line = 0;  // bytes of one plane's scan line
    // Derived: 16-bit width and height, and the mask ORed into each line's last byte.
    //@{
    uint16_t width = 0, height = 0;
    //@}
    uint8_t eol_mask = 0;  // ORed into each line's last byte
};

// The size of each read of the file.
constexpr uint32_t PCX_READ_SIZE = 4096;
// The size of the header.
constexpr uint16_t PCX_HEADER_SIZE = 128;
// The longest scan line the reader decodes, in bytes.
constexpr uint16_t PCX_LINE_MAX = 128;

// The padding bits of a line's last pixel byte: 0xFF shifted right by
// (width mod 8), so 0x07 for a width of 21; 0 for a multiple of 8.
uint8_t pcx_eol_mask(uint16_t width);

// The header from the first 128 bytes of a file.
pcx_header pcx_parse_header(const uint8_t* bytes);

// Why the reader refuses a header it cannot decode into its line buffer,
// or "" when it can: bytes per line 1..128, width 1..8 x bytes per line, height 1 or more.
std::string pcx_geometry_error(const pcx_header& h);

// The run-length decoder: feed it the picture data in any pieces; it hands on
// each scan line when bytes-per-line bytes have been emitted, until height lines.
class pcx_decoder {
public:
    // What takes each scan line: its bytes and its row, from 0.
    using consumer = std::function<void(const uint8_t* line, uint16_t row)>;

    // The header must have passed pcx_geometry_error.
    pcx_decoder(const pcx_header& h, consumer line);
    // Decodes the next `n` bytes of picture data.
    void feed(const uint8_t* data, size_t n);
    // Whether every line of the picture has been handed on.
    bool done() const { return done_; }
    // How many lines have been handed on.
    uint16_t rows() const { return rows_; }

private:
    void emit(uint8_t b);

    uint8_t line_[PCX_LINE_MAX] = {};
    uint16_t fill_ = 0;
    uint16_t rows_ = 0;
    bool want_data_ = false;  // the next byte is the data byte of a run
    uint8_t count_ = 0;
    bool done_ = false;
    uint16_t bpl_, height_;
    uint8_t mask_;
    consumer line_out_;
};

// What a tool gives the reader.
struct pcx_client {
    // The tool's header check: may end the program.
    std::function<void(const pcx_header&)> check;
    // The header passed every check; lines follow.
    std::function<void(const pcx_header&)> start;
    // Each scan line of the picture, from row 0.
    std::function<void(const pcx_header&, const uint8_t* line, uint16_t row)> line;
};

// How a reading ended.
enum class pcx_status {
    DECODED,     // every row, or as many as the file held
    NOT_PCX,     // the first read gave 128 bytes or fewer
    BAD_HEADER,  // the reader cannot decode this header (see the message)
    READ_ERROR,
};

// How a reading ended, and how many lines it handed on.
struct pcx_result {
    pcx_status status = pcx_status::DECODED;  // how it ended
    std::string message;  // for BAD_HEADER: what is wrong with it
    uint16_t rows = 0;  // the lines handed on
};

// The reading loop over any source of reads (a DOS file, a buffer in a test):
// `read` fills up to n bytes and returns how many, 0 at the end, -1 on failure.
pcx_result pcx_decode(const std::function<long(uint8_t* buf, uint32_t n)>& read, const pcx_client& client);

// The reader as the tools use it, on DOS files.
int pcx_open(const std::string& name);  // a DOS handle, or -1

// Reads and decodes the open file. A file that is not a PCX file, or whose
// header cannot be decoded, is reported on the console and ends the program
// with exit code 2. Returns the number of lines handed on.
uint16_t pcx_read(int handle, const std::string& name, const pcx_client& client);
