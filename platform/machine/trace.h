// The bus trace: every port access and firmware call with its block, so a
// test can check a register sequence literally. Each event is one line of
// text; docs/virtual-card.md gives the grammar of every kind of line. A file
// takes the lines as they are, or (a name ending in .jsonl) as JSON lines with
// the same fields: trace_json gives the one for the other.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

class Trace {
public:
    bool enabled() const { return on_; }
    void enable(bool on) { on_ = on; }
    // A file that receives every line from now on: as text, or as JSON lines.
    // More than one may be given; null closes none and adds nothing.
    void to_file(FILE* f, bool json = false) {
        if (f) files_.push_back({f, json});
        on_ = f != nullptr || on_;
    }

    void add(std::string line);
    void port_in(uint16_t port, uint8_t v) {
        if (on_) add_port('i', port, v);
    }
    void port_out(uint16_t port, uint8_t v) {
        if (on_) add_port('o', port, v);
    }

    // RAMdisk sectors in full (the default), or only their CRC-32, which keeps
    // the trace of a big format small (VORN_TRACE_SECTORS=off).
    void show_sectors(bool on) { sectors_ = on; }
    bool sectors_shown() const { return sectors_; }

    // Whether lines() keeps every line (the default, for tests); a run that
    // writes its trace to a file need not hold it in memory too.
    void keep_lines(bool on) { keep_ = on; }
    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

private:
    void add_port(char dir, uint16_t port, uint8_t v);
    struct File {
        FILE* f;
        bool json;
    };
    bool on_ = false, sectors_ = true, keep_ = true;
    std::vector<File> files_;
    std::vector<std::string> lines_;
};

std::string hex_bytes(const uint8_t* p, size_t n);
// `digits` upper-case hexadecimal digits of v, after what s holds (the trace's lines are made
// of these, faster than by printf).
void append_hex(std::string& s, uint32_t v, int digits);

// One line of the trace as a JSON object with its kind and its fields (the
// names docs/virtual-card.md gives them), each value a string as the line
// has it (a DOS write's text as the program wrote it). A line of no known
// kind is {"kind":"other","text":LINE}.
std::string trace_json(const std::string& line);

// A name ending in .jsonl: the file takes JSON lines.
bool trace_file_is_json(const std::string& name);

}  // namespace platform
