// vroute: send DOS console output to the video display (1) or the LCD (2).
#include "cmdline/cmdline.h"
#include "cmdline/number.h"
#include "firmware/fw.h"
#include "platform/dos.h"

namespace {

[[noreturn]] void usage() {
    cmdline::usage(1,
                   "\nSpecify 1 to route video output to video display."
                   "\nSpecify 2 to route video output to LCD display.\n",
                   cmdline::to::ERR);
}

// Leading decimal digits as an unsigned 16-bit number, as a DOS word keeps
// it; false if there are none.
bool read_number(const std::string& s, uint16_t& n) {
    auto v = parse_number(s, {.rule = past_max::WRAP, .max = 0xFFFF, .leading = true});
    if (v) n = uint16_t(*v);
    return v.has_value();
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
