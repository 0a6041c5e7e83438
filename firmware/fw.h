// The firmware service binding: one call routine per service group, the
// presence tests, the LCD console start-up and the tick delay; with the
// card identification reads.
#pragma once

#include <cstdint>
#include <string>

#include "firmware/fw_functions.h"
#include "platform/platform.h"

// A firmware parameter block on the caller's stack: byte 0 function code,
// byte 1 status (written by the firmware, never preset), data from byte 2.
class fw_block : public platform::StackBlock {
public:
    // A block of the size the function's entry gives, its function code set.
    explicit fw_block(fw_function f) : fw_block(f.block, f.code) {}
    // A block of any size, for callers that make up their own (the set-up
    // parser's parameter blocks, tests).
    fw_block(uint16_t size, uint8_t function) : StackBlock(size) { set(0, function); }
    // The status byte the firmware wrote.
    uint8_t status() const { return get(1); }
};

// Each call: AH = group, BX:CX = offset:segment of the block; 0, or -1 when
// the status byte is not 0.
int fw_display_call(platform::FarPtr blk);   // int 10h, AH = 80h
int fw_graphics_call(platform::FarPtr blk);  // int 10h, AH = 81h
int fw_system_call(platform::FarPtr blk);    // int 1Ah, AH = 87h
int fw_setup_call(platform::FarPtr blk);     // int 1Ah, AH = 88h

// 1 if the group answers the presence test (0x55 in byte 2 comes back 0xAA).
int fw_display_present();
// 1 if the system group answers the presence test.
int fw_system_present();
// 1 if the graphics group answers the presence test.
int fw_graphics_present();
// 1 if the set-up group answers the presence test.
int fw_setup_present();

// Routes console output to the LCD and proves that a display answers, or ends
// the program with exit code 1. Returns the graphics level from the query.
uint16_t lcd_console_open();

// The display checks after console output has gone to the LCD: the display
// group present, the graphics query answered and a display available; each
// failure routes back to video and ends the program with exit code 1.
// Returns the graphics level from the query.
uint16_t lcd_display_check();

// Gives console output back to the video display: system function 4 with
// route 0, its result ignored.
void route_to_video();

// System functions with byte operands: the byte at `at` after the call (its
// result ignored), and a call with bytes 2 and 3 (0, or -1 on a status).
uint8_t fw_system_get(fw_function f, uint8_t at = 2);
// A system function with bytes 2 and 3: 0, or -1 on a status.
int fw_system_set(fw_function f, uint8_t b2, uint8_t b3 = 0);

// The LCD cursor (graphics function 5): shown or hidden; 0, or -1 on a
// status. `before`, when given, gets the state it had.
int fw_cursor(uint8_t state, uint8_t* before = nullptr);

// The console's input selection and output route, to be put back after a
// program has taken the console over: read with system functions 1 and 3,
// written back with 2 and 4.
struct fw_console_state {
    //@{
    // The input selection and its argument.
    uint8_t input = 0, input_arg = 0;
    //@}
    uint8_t route = 0;  // the output route
};
// The console's selection and route as they stand (system functions 1 and 3).
fw_console_state fw_save_console();
// Puts a saved selection and route back (system functions 2 and 4).
void fw_restore_console(const fw_console_state& s);

// The display utilities' way out: the message on standard error, exit code 1.
[[noreturn]] void error_exit(const char* msg);
// The same after routing back, so the message is shown on the video display.
[[noreturn]] void error_exit_routed_back(const char* msg);

// Returns after that many BIOS timer ticks.
void tick_delay(uint16_t ticks);

// The 8 signature characters at F000:FF00 and the BIOS revision after them.
std::string card_signature();
// The card's BIOS revision.
struct bios_revision {
    //@{
    // The major and the minor number, and the letter after them.
    uint8_t major, minor, letter;  // letter 0 = a
//@}
};
// The BIOS revision after the signature.
bios_revision read_bios_revision();
