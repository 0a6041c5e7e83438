// vroute: send DOS console output to the video display (1) or the LCD (2).
#include <cctype>

#include "firmware/fw.h"
#include "platform/dos.h"

namespace {

[[noreturn]] void usage() {
    dos::err("\nSpecify 1 to route video output to video display.");
    dos::err("\nSpecify 2 to route video output to LCD display.\n");
    dos::exit(1);
}

// Leading decimal digits as an unsigned 16-bit number; false if there are none.
bool read_number(const std::string& s, uint16_t& n) {
    size_t i = 0;
    n = 0;
    while (i < s.size() && std::isdigit(uint8_t(s[i]))) n = uint16_t(n * 10 + (s[i++] - '0'));
    return i > 0;
}

}  // namespace

int vroute_main(const platform::Args& args) {
    if (args.empty()) usage();
    uint16_t dest;
    if (!read_number(args[0], dest)) error_exit(dos::format("\n\aInvalid destination: %s\n", args[0].c_str()).c_str());
    uint8_t route;
    if (dest == 1) route = fw::system::ROUTE_VIDEO;
    else if (dest == 2) route = fw::system::ROUTE_LCD;
    else usage();

    if (!fw_system_present()) error_exit("\n\aSpecial interrupt 0x1A function code is not available.\n");
    if (fw_system_set(fw::system::SET_ROUTE, route) != 0) error_exit("\n\aCouldn't reroute video output.\n");
    if (route == fw::system::ROUTE_LCD) lcd_display_check();
    return 0;
}
