// addemo: list the readings of all A/D converter channels, sweep after
// sweep, until control-C.
#include "cmdline/cmdline.h"
#include "firmware/fw.h"
#include "platform/dos.h"

namespace {

// The channel count (system function 0Ch), or -1 when it cannot be read.
long channel_count() {
    fw_block b(fw::system::AD_CHANNELS);
    if (fw_system_call(b.ptr()) != 0) return -1;
    return b.getw(6);
}

uint16_t read_channel(unsigned channel) {
    fw_block b(fw::system::AD_READ);
    b.set(2, 0);
    b.set(3, uint8_t(channel));
    if (fw_system_call(b.ptr()) != 0) cmdline::fail(1, dos::format("\n\aConverter channel %u read failed.\n", channel));
    return b.getw(4);
}

}  // namespace

int addemo_main(const platform::Args&) {
    dos::out("\nA-to-D converter read API demo.");
    long count = channel_count();
    // With no channels there is nothing to list: that counts as a failed count.
    if (count <= 0) cmdline::fail(1, "\n\aCan't determine number of A-to-D converter channels.\n");
    dos::out("\nType control-C to quit.");
    unsigned c = unsigned(count);
    // Rows of a third of the channels; with fewer than 3 channels, one reading a row.
    unsigned per_row = c / 3 ? c / 3 : 1;
    for (unsigned i = 0;; i++) {
        i %= c;
        if (i == 0) dos::out("\n");
        if (i % per_row == 0) dos::out("\n");
        uint16_t v = read_channel(i);
        dos::printf("%2u: %-6hu", i, v);
    }
}
