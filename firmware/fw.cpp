/*
 * Calls the card's firmware through parameter blocks and builds the console, cursor and display
 * checks on those calls. Each group's wrapper passes its interrupt and group number to fw_call,
 * which turns the block's status byte into 0 or -1; results are then read from the same block.
 * lcd_console_open switches the route before lcd_display_check runs, so the failures of the latter
 * must undo it. The tick delay and the identification reads go straight to memory instead.
 */
#include "firmware/fw.h"

#include "cmdline/cmdline.h"
#include "platform/dos.h"

using platform::FarPtr;
using platform::Regs;

namespace {

int fw_call(uint8_t vector, uint8_t group, FarPtr blk) {
    Regs r;
    r.set_ah(group);
    r.bx = blk.off;
    r.cx = blk.seg;
    platform::int86x(vector, r);
    // The status is reduced to failed or not; a caller that needs the code itself can still read
    // it from byte 1 of its block.
    return platform::peekb(blk + 1) != 0 ? -1 : 0;
}

// Both tests are needed: a handler that leaves the block alone could pass on status, but byte 2
// would still hold 0x55.
int present(int (*call)(FarPtr)) {
    fw_block b(fw::PRESENCE);
    b.set(2, fw::PRESENCE_ASK);
    return call(b.ptr()) == 0 && b.get(2) == fw::PRESENCE_ANSWER ? 1 : 0;
}

// The BIOS tick count, through a far pointer in static data.
const FarPtr tick_count = platform::MK_FP(0x40, 0x6C);
constexpr uint32_t TICKS_AT_MIDNIGHT = 0x1800B0;

}  // namespace

void route_to_video() { fw_system_set(fw::system::SET_ROUTE, fw::system::ROUTE_VIDEO); }

uint8_t fw_system_get(fw_function f, uint8_t at) {
    fw_block b(f);
    fw_system_call(b.ptr());
    return b.get(at);
}

int fw_system_set(fw_function f, uint8_t b2, uint8_t b3) {
    fw_block b(f);
    b.set(2, b2);
    b.set(3, b3);
    return fw_system_call(b.ptr());
}

int fw_cursor(uint8_t state, uint8_t* before) {
    fw_block b(fw::graphics::CURSOR);
    b.set(2, state);
    int r = fw_graphics_call(b.ptr());
    // Byte 2 carries the new state in and the former one out, so it is read after the call, and
    // copied even when the result is -1.
    if (before) *before = b.get(2);
    return r;
}

fw_console_state fw_save_console() {
    fw_console_state s;
    fw_block input(fw::system::GET_CONSOLE);
    fw_system_call(input.ptr());
    s.input = input.get(2);
    s.input_arg = input.get(3);
    s.route = fw_system_get(fw::system::GET_ROUTE);
    return s;
}

void fw_restore_console(const fw_console_state& s) {
    fw_system_set(fw::system::SET_CONSOLE, s.input, s.input_arg);
    fw_system_set(fw::system::SET_ROUTE, s.route);
}

[[noreturn]] void error_exit(const char* msg) { cmdline::fail(1, msg); }

[[noreturn]] void error_exit_routed_back(const char* msg) {
    route_to_video();
    error_exit(msg);
}

int fw_display_call(FarPtr blk) { return fw_call(0x10, 0x80, blk); }
int fw_graphics_call(FarPtr blk) { return fw_call(0x10, 0x81, blk); }
int fw_system_call(FarPtr blk) { return fw_call(0x1A, 0x87, blk); }
int fw_setup_call(FarPtr blk) { return fw_call(0x1A, 0x88, blk); }

int fw_display_present() { return present(fw_display_call); }
int fw_system_present() { return present(fw_system_call); }
int fw_graphics_present() { return present(fw_graphics_call); }
int fw_setup_present() { return present(fw_setup_call); }

uint16_t lcd_console_open() {
    if (!fw_system_present()) error_exit("\n\aSpecial interrupt 0x1A function code is not available.\n");
    // A failure up to here ends without routing back, since no switch to the LCD has succeeded
    // yet.
    if (fw_system_set(fw::system::SET_ROUTE, fw::system::ROUTE_LCD) != 0)
        error_exit("\n\aCouldn't reroute video output to LCD display.\n");
    return lcd_display_check();
}

uint16_t lcd_display_check() {
    if (!fw_display_present()) error_exit_routed_back("\n\aSpecial interrupt 0x10 function code is not available.\n");
    fw_block query(fw::graphics::QUERY);
    query.set(2, fw::PRESENCE_ASK);
    if (fw_graphics_call(query.ptr()) != 0) error_exit_routed_back("\n\aCan't determine display availability.\n");
    if (query.get(2) != fw::PRESENCE_ANSWER) error_exit_routed_back("\n\aGraphics code doesn't respond to queries.\n");
    if (query.get(3) == 0) error_exit_routed_back("\n\aDisplay isn't available.\n");
    return query.getw(4);
}

void tick_delay(uint16_t ticks) {
    platform::disable();
    // Interrupts are off so that the timer can't advance the count in the middle of the read.
    uint32_t start = platform::peekd(tick_count);
    platform::enable();
    uint32_t end = start + ticks;
    uint32_t previous = start;
    for (;;) {
        platform::disable();
        uint32_t now = platform::peekd(tick_count);
        if (now < previous) {  // midnight has passed
            // The count restarted before reaching an end that lay ahead of midnight, so the delay
            // is already over.
            if (end < TICKS_AT_MIDNIGHT) {
                platform::enable();
                return;
            }
            // Moves the end into the new day: start 0x1800A0 plus 0x20 ticks gives 0x1800C0, which
            // becomes 0x10.
            end -= TICKS_AT_MIDNIGHT;
        }
        platform::enable();
        if (now >= end) return;
        previous = now;
    }
}

std::string card_signature() {
    std::string s;
    // FFF0:0000 and F000:FF00 are the same physical address, 0xFFF00; the revision bytes start
    // 0x12 further on.
    for (uint16_t i = 0; i < 8; i++) s += char(platform::peekb(platform::MK_FP(0xFFF0, i)));
    return s;
}

bios_revision read_bios_revision() {
    return {platform::peekb(platform::MK_FP(0xF000, 0xFF12)), platform::peekb(platform::MK_FP(0xF000, 0xFF13)),
            platform::peekb(platform::MK_FP(0xF000, 0xFF14))};
}
