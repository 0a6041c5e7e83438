#include "platform/card/flash_chip.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace platform {

FlashChip::FlashChip(Memory& mem, Trace& trace, std::vector<uint8_t> image)
    : BiosRom(mem, std::move(image)), trace_(trace) {
    mem_.map({BASE, SIZE, [this](uint32_t a) { return read(a); }, [this](uint32_t a, uint8_t v) { write(a, v); }});
    wake_ns = 0;  // looks at the time once, then sleeps until a command starts (below)
}

void FlashChip::fail_pages(const std::string& list) {
    size_t i = 0;
    for (;;) {
        size_t comma = list.find(',', i);
        std::string item = list.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
        char* end = nullptr;
        unsigned long a = strtoul(item.c_str(), &end, 16);
        if (item.empty() || !end || *end || a < BASE || a >= BASE + SIZE)
            throw std::invalid_argument("a failing flash page is a hexadecimal address from E0000 to FFFFF, not " +
                                        item);
        fail_page(uint32_t(a));
        if (comma == std::string::npos) break;
        i = comma + 1;
    }
}

uint8_t FlashChip::read(uint32_t addr) {
    if (mode_ == Mode::Loading || mode_ == Mode::Writing) {
        // Data polling: bit 7 inverted until the cycle ends; bit 6 toggles on each read.
        toggle_ = !toggle_;
        return uint8_t(((last_loaded_ ^ 0x80) & ~0x40) | (toggle_ ? 0x40 : 0));
    }
    return image_[addr - BASE];
}

void FlashChip::write(uint32_t addr, uint8_t v) {
    uint32_t off = addr - BASE;
    uint16_t in_block = uint16_t(addr & 0xFFFF);
    switch (mode_) {
    case Mode::Read:
        if (in_block == 0x5555 && v == 0xAA) mode_ = Mode::Cmd1, trace_command(addr, v);
        break;  // anything else: protected, ignored
    case Mode::Cmd1:
        mode_ = in_block == 0x2AAA && v == 0x55 ? Mode::Cmd2 : Mode::Read;
        if (mode_ == Mode::Cmd2) trace_command(addr, v);
        break;
    case Mode::Cmd2:
        mode_ = in_block == 0x5555 && v == 0xA0 ? Mode::Armed : Mode::Read;
        if (mode_ == Mode::Armed) trace_command(addr, v);
        break;
    case Mode::Armed:
        // The first byte picks the page; bytes of it that are not loaded read FF afterwards.
        page_ = off & ~(PAGE - 1);
        std::fill(buffer_.begin(), buffer_.end(), 0xFF);
        mode_ = Mode::Loading;
        [[fallthrough]];
    case Mode::Loading:
        if ((off & ~(PAGE - 1)) != page_) break;  // outside the page being loaded: ignored
        buffer_[off & (PAGE - 1)] = v;
        last_loaded_ = v;
        last_load_ns_ = now_;
        break;
    case Mode::Writing:
        break;  // busy: ignored
    }
    // From the first command byte to the end of the write cycle the chip follows every cycle:
    // its write cycle starts when the byte stream pauses. (A write above conventional memory
    // makes the machine look at its timed devices again.)
    if (mode_ != Mode::Read) wake_ns = 0;
}

void FlashChip::advance(uint64_t now_ns) {
    now_ = now_ns;
    if (mode_ == Mode::Loading && now_ns - last_load_ns_ > BYTE_LOAD_NS) {
        mode_ = Mode::Writing;
        write_end_ns_ = last_load_ns_ + BYTE_LOAD_NS + write_cycle_ns_;
    }
    if (mode_ == Mode::Writing && !page_fails() && now_ns >= write_end_ns_) finish_page();
    wake_ns = mode_ == Mode::Read ? UINT64_MAX : 0;
}

void FlashChip::trace_command(uint32_t addr, uint8_t v) {
    if (!trace_.enabled()) return;
    char b[40];
    snprintf(b, sizeof b, "flash %05X <- %02X", unsigned(addr), v);
    trace_.add(b);
}

void FlashChip::finish_page() {
    if (trace_.enabled()) {
        char b[48];
        snprintf(b, sizeof b, "flash page %05X %s", unsigned(BASE + page_), page_fails() ? "failed" : "written");
        trace_.add(b);
    }
    if (page_fails()) {
        std::fill(image_.begin() + page_, image_.begin() + page_ + PAGE, 0xFF);
    } else {
        std::copy(buffer_.begin(), buffer_.end(), image_.begin() + page_);
        pages_written_++;
    }
    mode_ = Mode::Read;
}

std::vector<uint8_t> FlashChip::settled() const {
    std::vector<uint8_t> img = image_;
    if (mode_ == Mode::Loading || mode_ == Mode::Writing) {
        if (page_fails()) std::fill(img.begin() + page_, img.begin() + page_ + PAGE, 0xFF);
        else std::copy(buffer_.begin(), buffer_.end(), img.begin() + page_);
    }
    return img;
}

void FlashChip::reset() {
    if (mode_ == Mode::Loading || mode_ == Mode::Writing) finish_page();
    mode_ = Mode::Read;
}

void FlashChip::save(State& s) const { s.set_blob("rom.image", settled()); }

}  // namespace platform
