// xferhost: serves files from the card's drives to pullfile clients over the
// V40's serial unit, one request after another, until a key is pressed or a
// client asks it to stop.
//   XFERHOST [BR]
#include <string>

#include "cmdline/number.h"
#include "firmware/fw.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "serial/serial_port.h"
#include "serial/xfer.h"

namespace {

const char* const V40_CARDS[] = {"VORN3T50", "VORN3T51", "VORN3T52", "VORN7R15", "VORNQB20"};

// Screen output through the video BIOS's character output, where the firmware can route it.
void say(const std::string& text) {
    for (char ch : text) {
        if (ch == '\n') say("\r");
        platform::Regs r;
        r.set_ah(0x0E);
        r.set_al(uint8_t(ch));
        platform::int86x(0x10, r);
    }
}

[[noreturn]] void fail(const char* message) {
    say(std::string("\n\a") + message + "\n");
    fw_cursor(fw::graphics::CURSOR_SHOWN);
    dos::exit(2);
}

[[noreturn]] void usage() {
    say("\nUSAGE: XFERHOST [BR]\nBR is a optional baud rate\nFUNCTION: Sends files to PULLFILE client\n");
    dos::exit(0);
}

// A rate from 1200 to 116000, the whole text decimal digits.
bool parse_rate(const std::string& s, int32_t& rate) {
    auto n = parse_number(s, {.rule = past_max::REFUSE, .max = 116000});
    if (!n) return false;
    rate = int32_t(*n);
    return rate >= 1200;
}

}  // namespace

int xferhost_main(const platform::Args& args) {
    int32_t rate = 9600;
    if (!args.empty() && !parse_rate(args[0], rate)) usage();
    fw_cursor(fw::graphics::CURSOR_HIDDEN);
    std::string sig = card_signature();
    bool v40 = false;
    for (const char* s : V40_CARDS) v40 |= sig == s;
    if (!v40) fail("XFERHOST only runs on VORN V40 CPU's!");
    if (!scu_open() || !scu_set_rate(rate)) fail("SCU problem");
    say("\nXFERHOST server \nSends files to PULLFILE client\n");

    xfer_engine engine(xfer_link::plain_scu_server(), fail, say);
    engine.serve();
    fw_cursor(fw::graphics::CURSOR_SHOWN);
    return 0;
}
