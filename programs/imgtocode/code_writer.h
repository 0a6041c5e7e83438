// The text of a picture constant: a Pascal include file, a C header or an
// assembler include file, built into a string as the scan lines come.
#pragma once

#include <cstdint>
#include <string>

enum class code_kind { PASCAL, C, ASM };

struct code_picture {
    std::string file;  // the PCX file name as given (F)
    std::string name;  // the constant's name (N)
    uint16_t width = 0, height = 0, bytes_per_line = 0;
    bool inverted = false;
};

class code_writer {
public:
    code_writer(code_kind kind, const code_picture& pic) : kind_(kind), pic_(pic) {}

    void head();
    // One decoded scan line of bytes-per-line bytes; `last` for the picture's last row.
    void scan_line(const uint8_t* bytes, bool last);
    void tail();

    // The text written so far, taken away by the caller.
    std::string& text() { return out_; }

    // A C output line holds at most this many bytes of a scan line.
    static constexpr int C_BYTES_PER_LINE = 50;

private:
    void line(const std::string& s) {
        out_ += s;
        out_ += '\n';
    }
    uint8_t byte(const uint8_t* bytes, int i) const { return pic_.inverted ? uint8_t(bytes[i] ^ 0xFF) : bytes[i]; }

    code_kind kind_;
    code_picture pic_;
    std::string out_;
};

// Decimal, right-aligned to n columns (wider numbers take the room they need).
std::string number_field(unsigned long v, int n);
