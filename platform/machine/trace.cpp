#include "platform/machine/trace.h"

namespace platform {

void Trace::add(std::string line) {
    if (!on_) return;
    if (file_) {
        fputs(line.c_str(), file_);
        fputc('\n', file_);
    }
    lines_.push_back(std::move(line));
}

void Trace::add_port(char dir, uint16_t port, uint8_t v) {
    char b[40];
    snprintf(b, sizeof b, dir == 'i' ? "in %04X -> %02X" : "out %04X <- %02X", port, v);
    add(b);
}

std::string hex_bytes(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

}  // namespace platform
