// Small serial devices for the transfer tests: a polled 8250-style UART and a
// V40-style serial unit, each joined to a LineEnd with the byte timing of its
// rate (the unit's rate comes from TCU counter 1). They model what the
// transfer programs drive and nothing more.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/machine/device.h"
#include "platform/machine/machine.h"
#include "platform/machine/serial_line.h"

namespace kit_test {

class PolledUart : public platform::Device {
public:
    PolledUart(platform::Machine& m, uint16_t base, platform::LineEnd* line) : m_(m), base_(base), line_(line) {}
    std::string name() const override { return "test-uart"; }
    bool io_read(uint16_t port, uint8_t& v) override;
    bool io_write(uint16_t port, uint8_t v) override;

    uint16_t divisor = 0;
    uint8_t lcr = 0, mcr = 0, ier = 0;
    uint32_t rate() const { return divisor ? 115200 / divisor : 0; }

private:
    void fetch();
    platform::Machine& m_;
    uint16_t base_;
    platform::LineEnd* line_;
    std::optional<uint8_t> rbr_;
    uint64_t tx_free_ = 0;
};

class PolledScu : public platform::Device {
public:
    static constexpr uint8_t OPHA = 0xFF, SULA = 0xF1;  // base FFF0 (the low bits of SULA are not address)
    PolledScu(platform::Machine& m, platform::LineEnd* line) : m_(m), line_(line) {}
    std::string name() const override { return "test-scu"; }
    bool io_read(uint16_t port, uint8_t& v) override;
    bool io_write(uint16_t port, uint8_t v) override;

    uint16_t base() const { return uint16_t(OPHA << 8 | (SULA & 0xFC)); }
    uint32_t rate() const;
    uint8_t command = 0, mode = 0, mask = 0;

private:
    void fetch();
    platform::Machine& m_;
    platform::LineEnd* line_;
    std::optional<uint8_t> rx_;
    uint64_t tx_free_ = 0;
};

}  // namespace kit_test
