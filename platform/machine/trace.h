// The bus trace: every port access and firmware call with its block, so a
// test can check a register sequence literally.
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
    void to_file(FILE* f) { file_ = f; on_ = f != nullptr || on_; }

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

    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

private:
    void add_port(char dir, uint16_t port, uint8_t v);
    bool on_ = false, sectors_ = true;
    FILE* file_ = nullptr;
    std::vector<std::string> lines_;
};

std::string hex_bytes(const uint8_t* p, size_t n);

}  // namespace platform
