/*
 * Decodes the input with pcx_decode while the client's callbacks check the order and shape of what
 * they are handed, then compares the final result with what they saw. The callbacks share the line
 * count, the started flag and the header; a fault they note is returned ahead of the checks on the
 * result.
 */
#include "pcx_fuzz_entry.h"

#include <algorithm>

#include "pcx/pcx.h"

std::string pcx_fuzz_one(const uint8_t* data, size_t size) {
    size_t at = 0;
    std::string broken;
    uint32_t lines = 0;
    bool started = false;
    pcx_header seen;
    pcx_client c;
    c.check = [&](const pcx_header& h) { seen = h; };
    c.start = [&](const pcx_header& h) {
        started = true;
        if (!pcx_geometry_error(h).empty()) broken = "started on a header it refuses";
    };
    c.line = [&](const pcx_header& h, const uint8_t* line, uint16_t row) {
        if (!started) broken = "a line before the start";
        if (row != lines) broken = "rows out of order";
        if (h.bytes_per_line == 0 || h.bytes_per_line > PCX_LINE_MAX) broken = "a line longer than its buffer";
        // With a mask of 0x0F, a last byte of 0xAF passes and 0xA0 fails.
        if ((line[h.bytes_per_line - 1] & h.eol_mask) != h.eol_mask) broken = "the padding bits are not set";
        lines++;
    };
    auto read = [&](uint8_t* buf, uint32_t n) -> long {
        // The count is cut to what is left, so a read at the end returns 0.
        size_t k = std::min<size_t>(n, size - at);
        std::copy_n(data + at, k, buf);
        at += k;
        return long(k);
    };
    pcx_result r = pcx_decode(read, c);
    if (!broken.empty()) return broken;
    if (r.status == pcx_status::NOT_PCX && size > PCX_HEADER_SIZE) return "a long file called not a PCX file";
    if (r.status == pcx_status::DECODED) {
        if (r.rows != lines) return "the row count is not the lines handed on";
        if (lines > seen.height) return "more lines than the height";
        // every full line the data held was handed on (each data byte emits at most 63)
        if (lines < seen.height && at < size) return "stopped before the end with rows to go";
    }
    if (r.status == pcx_status::BAD_HEADER && (lines > 0 || started)) return "lines from a refused header";
    return "";
}
