// The set-up file scanner: tokens, the line count and the scanner's own
// messages (message lines on standard output, unrecognised words on standard
// error), over a DOS file handle.
#pragma once

#include <cstdint>

// The value of a token or of a grammar symbol: one unsigned 32-bit number,
// or two for the contrast tweak (numerator, denominator).
struct setup_value {
    uint32_t n = 0;  // the number
    uint32_t d = 0;  // the tweak's denominator
};

namespace setup {

// A match longer than this ends the program with "yylex: Token buffer overflow".
constexpr int TOKEN_BUFFER = 99;

// Where the scanner is in the file.
struct ScanState {
    int handle = -1;  // the DOS handle it reads
    unsigned line = 1;  // the line being read
    unsigned pending_lines = 0;  // line feeds in the previous match
};

// The scanner over a set-up file open on a DOS handle.
class Scanner {
public:
    // A scanner reading the file open on `handle`.
    explicit Scanner(int handle);
    // Gives the scanner's buffers back.
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // The next token's code (0 at the end of the input); a NUMBER's value in *value.
    int next(uint32_t* value);
    // The line on which the token being examined begins.
    unsigned line() const { return state_.line; }

private:
    ScanState state_;
    void* yy_ = nullptr;
};

}  // namespace setup
