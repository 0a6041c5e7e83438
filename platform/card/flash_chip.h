// The card's flash BIOS chip: 128 KB at E000:0000 to FFFF:000F, written in
// 128-byte pages under software data protection. A page write is armed by the
// command sequence AA to the block's 5555, 55 to its 2AAA and A0 to its 5555
// (the block is the 64 KB the address lies in), then takes the bytes of one
// page; when the byte stream pauses the chip runs its internal write cycle.
// While it loads and writes, every read of the chip gives the status byte
// (bit 7 the complement of the last byte loaded, bit 6 toggling), so the
// writer polls the page's last byte until it reads back as written. Writes
// without the command sequence are ignored. The bus trace shows each step of
// a command ("flash F5555 <- AA") and the end of each page write.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "platform/machine/bios_rom.h"
#include "platform/machine/trace.h"

namespace platform {

class FlashChip : public BiosRom {
public:
    static constexpr uint32_t PAGE = 128;
    static constexpr uint64_t BYTE_LOAD_NS = 150000;   // the pause that ends a page load
    static constexpr uint64_t WRITE_CYCLE_NS = 5000000;  // the internal write cycle of a page, as made

    enum class Mode { Read, Cmd1, Cmd2, Armed, Loading, Writing };

    FlashChip(Memory& mem, Trace& trace, std::vector<uint8_t> image);
    std::string name() const override { return "flash"; }

    // A reset does not stop the chip: a page being written is finished first.
    void reset() override;
    void save(State& s) const override;
    void advance(uint64_t now_ns) override;

    // A page that fails: its write cycle never ends, so polling never sees
    // the byte written; the page is left erased (FF) when the chip is next
    // reset or the card is saved. Physical address of the page.
    void fail_page(uint32_t addr) { failing_.insert(addr & ~(PAGE - 1)); }
    // "F2000,F2080": physical page addresses in hexadecimal; throws std::invalid_argument.
    void fail_pages(const std::string& list);

    // A faster part (runs that check what is written, not how long it takes).
    void set_write_cycle_ns(uint64_t ns) { write_cycle_ns_ = ns; }

    Mode mode() const { return mode_; }
    // The chip's contents with a page in progress finished (or failed).
    std::vector<uint8_t> settled() const;
    uint32_t pages_written() const { return pages_written_; }

private:
    uint8_t read(uint32_t addr);
    void write(uint32_t addr, uint8_t v);
    void finish_page();
    void trace_command(uint32_t addr, uint8_t v);
    bool page_fails() const { return failing_.count(BASE + page_) != 0; }

    Trace& trace_;
    Mode mode_ = Mode::Read;
    uint64_t now_ = 0;
    uint64_t last_load_ns_ = 0;
    uint64_t write_end_ns_ = 0;
    uint64_t write_cycle_ns_ = WRITE_CYCLE_NS;
    uint32_t page_ = 0;  // offset of the page being written, in the chip
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(PAGE, 0xFF);
    uint8_t last_loaded_ = 0;
    bool toggle_ = false;
    std::set<uint32_t> failing_;
    uint32_t pages_written_ = 0;
};

}  // namespace platform
