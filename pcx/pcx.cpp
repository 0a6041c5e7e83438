/*
 * Turns PCX bytes into scan lines. pcx_decode pulls blocks from a read function, parses and checks
 * the header at the front of the first block, then feeds the rest to a pcx_decoder, which expands
 * the runs and calls the client once per full line. The client's hooks run in the order check,
 * start, line, and a header that fails the geometry test never reaches start. pcx_read puts this
 * loop on a DOS handle and turns failures into a console message and an exit.
 */
#include "pcx/pcx.h"

#include <cstring>

#include "platform/dos.h"

namespace {

uint16_t word_at(const uint8_t* p, int off) { return uint16_t(p[off] | p[off + 1] << 8); }

}  // namespace

uint8_t pcx_eol_mask(uint16_t width) {
    // Pixels fill a byte from its top bit: the bits below the last pixel are padding.
    unsigned used = width % 8;
    return used == 0 ? 0 : uint8_t(0xFF >> used);
}

pcx_header pcx_parse_header(const uint8_t* bytes) {
    pcx_header h;
    std::memcpy(h.raw, bytes, PCX_HEADER_SIZE);
    h.version = bytes[1];
    h.bits_per_pixel = bytes[3];
    h.xmin = word_at(bytes, 4);
    h.ymin = word_at(bytes, 6);
    h.xmax = word_at(bytes, 8);
    h.ymax = word_at(bytes, 10);
    h.hres = int16_t(word_at(bytes, 12));
    h.vres = int16_t(word_at(bytes, 14));
    h.planes = bytes[65];
    h.bytes_per_line = word_at(bytes, 66);
    // The sum is cut to 16 bits: columns 0 to 65535 give width 0, and xmin 10 with xmax 5 gives
    // 65532. pcx_geometry_error refuses both.
    h.width = uint16_t(h.xmax - h.xmin + 1);
    h.height = uint16_t(h.ymax - h.ymin + 1);
    h.eol_mask = pcx_eol_mask(h.width);
    return h;
}

std::string pcx_geometry_error(const pcx_header& h) {
    // pcx_decoder relies on these tests: emit writes line_[bpl_ - 1], so the length must be 1 to
    // 128, and its rows_ == height_ test comes after the first line, so height 0 would not stop it
    // there.
    if (h.bytes_per_line == 0) return "declares 0 bytes per line";
    if (h.bytes_per_line > PCX_LINE_MAX)
        return dos::format("declares %u bytes per line, more than the %u a line can hold", h.bytes_per_line,
                           PCX_LINE_MAX);
    if (h.width == 0 || h.width > uint32_t(h.bytes_per_line) * 8)
        return dos::format("declares a width of %u pixels, which does not fit its %u bytes per line", h.width,
                           h.bytes_per_line);
    if (h.height == 0) return "declares a height of 0 lines";
    return "";
}

pcx_decoder::pcx_decoder(const pcx_header& h, consumer line)
    : bpl_(h.bytes_per_line), height_(h.height), mask_(h.eol_mask), line_out_(std::move(line)) {}

void pcx_decoder::emit(uint8_t b) {
    line_[fill_++] = b;
    if (fill_ < bpl_) return;
    line_[bpl_ - 1] |= mask_;
    // The consumer gets the decoder's own buffer, which the next line overwrites, so it must copy
    // what it wants to keep.
    line_out_(line_, rows_);
    rows_++;
    if (rows_ == height_) done_ = true;
    fill_ = 0;
}

void pcx_decoder::feed(const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n && !done_; i++) {
        uint8_t b = data[i];
        if (want_data_) {
            want_data_ = false;
            for (uint8_t k = 0; k < count_ && !done_; k++) emit(b);
        } else if ((b & 0xC0) == 0xC0) {
            // 0xC5 then 0x11 gives five bytes of 0x11; a count of 0 just swallows the data byte.
            // emit splits a run that crosses a line end.
            count_ = b & 0x3F;
            want_data_ = true;
        } else {
            emit(b);
        }
    }
}

pcx_result pcx_decode(const std::function<long(uint8_t* buf, uint32_t n)>& read, const pcx_client& client) {
    uint8_t buf[PCX_READ_SIZE];
    pcx_result res;
    long got = read(buf, PCX_READ_SIZE);
    if (got < 0) {
        res.status = pcx_status::READ_ERROR;
        return res;
    }
    if (got <= PCX_HEADER_SIZE) {
        res.status = pcx_status::NOT_PCX;
        return res;
    }
    pcx_header h = pcx_parse_header(buf);
    if (client.check) client.check(h);
    res.message = pcx_geometry_error(h);
    if (!res.message.empty()) {
        res.status = pcx_status::BAD_HEADER;
        return res;
    }
    if (client.start) client.start(h);
    pcx_decoder dec(h, [&](const uint8_t* line, uint16_t row) {
        if (client.line) client.line(h, line, row);
    });
    dec.feed(buf + PCX_HEADER_SIZE, size_t(got) - PCX_HEADER_SIZE);
    while (!dec.done()) {
        got = read(buf, PCX_READ_SIZE);
        if (got < 0) {
            res.status = pcx_status::READ_ERROR;
            break;
        }
        // A file that ends early still counts as DECODED: rows gives the complete lines, and a
        // part line is dropped.
        if (got == 0) break;
        dec.feed(buf, size_t(got));
    }
    res.rows = dec.rows();
    return res;
}

int pcx_open(const std::string& name) { return dos::open(name, dos::OpenMode::Read); }

uint16_t pcx_read(int handle, const std::string& name, const pcx_client& client) {
    pcx_result r = pcx_decode([handle](uint8_t* buf, uint32_t n) { return dos::read(handle, buf, n); }, client);
    switch (r.status) {
    case pcx_status::DECODED: break;
    case pcx_status::NOT_PCX:
        dos::out(name + " is not a PCX file\n");
        dos::exit(2);
    case pcx_status::BAD_HEADER:
        dos::out(name + " " + r.message + "\n");
        dos::exit(2);
    case pcx_status::READ_ERROR:
        dos::out("Can't read " + name + "\n");
        dos::exit(2);
    }
    return r.rows;
}
