// admonitor: the twelve A/D converter channels on the text screen, eight
// inputs and the card's own monitor inputs, refreshed until a key.
#include <array>

#include "firmware/bios.h"
#include "firmware/fw.h"
#include "platform/dos.h"

namespace {

constexpr int CHANNELS = 12;

// One reading; the status is not looked at, the block's bytes are the reading.
uint16_t read_channel(uint8_t channel) {
    fw_block b(fw::system::AD_READ);
    b.set(2, 0);
    b.set(3, channel);
    fw_system_call(b.ptr());
    return b.getw(4);
}

double mean_of_ten(uint8_t channel) {
    uint32_t sum = 0;
    for (int i = 0; i < 10; i++) sum += read_channel(channel);
    return double(sum / 10);
}

// Label and value of a channel for a mean m.
std::string field(int channel, double m) {
    double u = m * 3.75 / 65535;
    switch (channel) {
    case 8: return dos::format("V =  %2.2f", m * 3.75 * 3.0 / 65535);
    case 9: return dos::format("T =  %2.2f", (0.66 - u) / 0.0022);
    case 10: return dos::format("G =  %1.3f", u);
    case 11: return dos::format("CK = %1.3f", u);
    default: return dos::format("Ch%2d=%1.3f", channel, u);
    }
}

}  // namespace

int admonitor_main(const platform::Args&) {
    route_to_video();
    bios_clear_screen();
    // How wide each field was written last: a shorter value blanks the rest.
    std::array<size_t, CHANNELS> shown{};
    while (!bios_key_waiting()) {
        read_channel(0);
        for (int i = 0; i < CHANNELS; i++) {
            std::string text = field(i, mean_of_ten(uint8_t(i)));
            size_t width = text.size();
            if (width < shown[i]) text.append(shown[i] - width, ' ');
            shown[i] = width;
            bios_gotoxy(i % 2 ? 13 : 1, i / 2 + 1);
            bios_write(text);
        }
    }
    bios_read_key();
    return 0;
}
