// The card's keypad: a matrix of six columns and six rows behind an 8255
// parallel interface (port A 38h, port B 39h, port C 3Ah, control 3Bh), and
// the click port 35h beside it.
//
// Port A drives the column lines, port B reads the row lines: a key that is
// down joins its column to its row, so with its column driven low its row
// reads low (rows are pulled up; several keys in one column pull several rows
// low). Ports in input mode read the lines; a port in output mode reads back
// its latch. A mode-setting control word clears the output latches, as the
// part does; a control word with bit 7 clear sets or clears one bit of port C.
//
// Writes to the click port are counted as clicks when they turn it on (0 to
// non-zero); what it sounds is the card's business.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine/device.h"

namespace platform {

class Keypad8255 : public Device {
public:
    static constexpr uint16_t PORT_A = 0x38, PORT_B = 0x39, PORT_C = 0x3A, CONTROL = 0x3B, CLICK = 0x35;
    static constexpr int LINES = 6;

    // Whether the key at a row and column (0 to 5) is down now.
    using KeyDown = std::function<bool(int row, int col)>;
    explicit Keypad8255(KeyDown key_down) : key_down_(std::move(key_down)) {}
    void set_key_down(KeyDown key_down) { key_down_ = std::move(key_down); }

    std::string name() const override { return "keypad"; }
    std::vector<PortRange> ports() const override { return {{CLICK, 1, PortRange::WRITE}, {PORT_A, 4}}; }
    bool io_read(uint16_t port, uint8_t& v) override;
    bool io_write(uint16_t port, uint8_t v) override;
    void reset() override;

    uint8_t control() const { return control_; }
    uint8_t port_a() const { return latch_[0]; }
    unsigned clicks() const { return clicks_; }

private:
    bool input(int port) const;   // 0 = A, 1 = B, 2 = C (both halves together)
    uint8_t row_lines() const;    // the rows as read: a bit low for each row pulled low

    KeyDown key_down_;
    uint8_t control_ = 0x9B;      // after reset every port is an input
    uint8_t latch_[3] = {};
    uint8_t click_ = 0;
    unsigned clicks_ = 0;
};

}  // namespace platform
