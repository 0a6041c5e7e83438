// A serial device or pty of the host as the far end of a UART's line.
//
// The device is opened raw, 8N1, with no flow control, and locked for this
// program alone. The rate follows the UART's divisor: a standard rate through
// the usual speed settings, any other (1986 baud, for one) through the
// kernel's arbitrary-rate interface; a driver that refuses a rate stops the
// run with a message naming the device and the rate. A break on the UART is
// a break on the device. Received bytes reach the UART one character time
// apart at the rate in force, as they would come off the wire. Output is
// drained before the device is closed.
#pragma once

#include <string>

#include "platform/lines/line_end.h"

namespace platform {

class TtyLine : public LineEnd {
public:
    // Throws std::runtime_error naming the device when it cannot be opened,
    // locked or set raw.
    explicit TtyLine(const std::string& path);
    ~TtyLine() override;

    std::string name() const override { return "tty:" + path_; }
    void set_rate(uint32_t baud, int bits_per_char) override;
    void transmit(uint8_t byte, uint64_t at_ns) override;
    void set_break(bool on, uint64_t at_ns) override;
    void set_modem(bool dtr, bool rts) override;
    std::optional<SerialByte> receive(uint64_t now_ns) override;
    void close() override;

    int fd() const { return fd_; }
    uint32_t rate() const { return baud_; }
    // Bytes the device has for us now, without pacing (for a host program on a pty).
    std::string read_now();
    void write_all(const uint8_t* p, size_t n);

private:
    std::string path_;
    int fd_ = -1;
    bool have_saved_ = false;
    unsigned char saved_[256];  // the device's settings before we took it (struct termios)
    uint32_t baud_ = 0;
    int bits_ = 10;
    uint64_t next_poll_ns_ = 0;
    ArrivalQueue in_;
};

}  // namespace platform
