// The card firmware (the ROM BIOS extensions) as a model: the four service
// groups on int 10h AH=80h/81h and int 1Ah AH=87h/88h, each a plain function
// with a switch on the block's function code, over the firmware's settings,
// the LCD (a device of its own) and the firmware's text console on it. The
// board builder hooks the groups into int 10h and int 1Ah.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/card/analog_inputs.h"
#include "platform/card/lcd.h"
#include "platform/card/lcd_console.h"
#include "platform/card/lcd_draw.h"
#include "platform/common/profile.h"
#include "platform/common/state.h"
#include "platform/machine/device.h"
#include "platform/machine/memory.h"
#include "platform/machine/trace.h"
#include "platform/machine/video.h"
#include "platform/platform.h"

namespace platform {

// Service group codes (AH).
namespace group {
constexpr uint8_t DISPLAY = 0x80, GRAPHICS = 0x81, SYSTEM = 0x87, SETUP = 0x88;
}

// Status codes the firmware writes in byte 1 of a block.
namespace fw_status {
constexpr uint8_t OK = 0, BAD_FUNCTION = 1, BAD_VALUE = 2, NOT_AT_LEVEL = 3, FAILED = 4;
}

// The parameter block of a firmware call, read and written in place.
class FwBlock {
public:
    FwBlock(Memory& mem, FarPtr at) : mem_(mem), at_(at) {}
    FarPtr address() const { return at_; }
    uint8_t function() const { return get(0); }
    void status(uint8_t s) { set(1, s); }
    uint8_t get(uint16_t i) const { return mem_.read((at_ + i).linear()); }
    uint16_t getw(uint16_t i) const { return uint16_t(get(i) | get(i + 1) << 8); }
    uint32_t getd(uint16_t i) const { return getw(i) | uint32_t(getw(i + 2)) << 16; }
    FarPtr getp(uint16_t i) const { return {getw(i + 2), getw(i)}; }
    void set(uint16_t i, uint8_t v) { mem_.write((at_ + i).linear(), v); }
    void setw(uint16_t i, uint16_t v) {
        set(i, v & 0xFF);
        set(i + 1, v >> 8);
    }
    void setd(uint16_t i, uint32_t v) {
        setw(i, v & 0xFFFF);
        setw(i + 2, v >> 16);
    }
    void setp(uint16_t i, FarPtr p) {
        setw(i, p.off);
        setw(i + 2, p.seg);
    }

private:
    Memory& mem_;
    FarPtr at_;
};

// Faults a test (or VORN_FAULTS) can ask of the firmware.
struct FwFaults {
    std::set<uint8_t> absent;                         // groups that do not answer at all
    std::map<std::pair<uint8_t, uint8_t>, uint8_t> fail;  // (group, function) -> status written
    std::set<uint8_t> no_answer;                      // groups whose presence test leaves 0x55
    bool display_unavailable = false;                 // the LCD query says "not available"

    // "absent=81,fail=87:04,fail=81:00:3,noanswer=80,unavailable"; throws std::invalid_argument.
    static FwFaults parse(const std::string& setting);
};

// A card set-up: the parameters that set-up function 7 sets one selector at
// a time. The firmware keeps a working one and a recorded one; a reset puts
// the recorded one in force.
struct CardSetup {
    // LCD display configuration (selector 0).
    uint16_t pixels_per_line = 128, number_of_lines = 64, nybbles_per_line = 32;
    uint16_t cl1_start_column = 34, cl1_end_column = 36;
    uint16_t flm_start_offset = 0, flm_end_offset = 1;
    uint8_t planes = 1, reverse_video = 0;  // selector 1
    uint8_t display_enable = 1;             // selector 2
    uint16_t contrast = 160;                // selector 3
    uint8_t baud_code = 11;                 // selector 4: 9600
    uint8_t backlight_timeout = 5;          // selector 5, minutes
    uint16_t backlight_mode = 4;            // selector 6: key or LCD write
    uint16_t backlight_intensity = 100;     // selector 8
    uint16_t tweak_numerator = 1, tweak_denominator = 1;  // selector 9

    // The as-shipped set-up of a card with this LCD.
    static CardSetup as_shipped(uint16_t lcd_width, uint16_t lcd_height);
    bool operator==(const CardSetup&) const = default;
    void save(State& s, const std::string& prefix) const;
    void load(const State& s, const std::string& prefix, const CardSetup& fallback);
    // "name value" lines, as the card tool shows them.
    std::vector<std::pair<std::string, std::string>> entries() const;
};

class CardFirmware : public Device {
public:
    // Route 0 of the console goes to `video`; the firmware draws on `lcd`.
    CardFirmware(const Profile& p, Memory& mem, Trace& trace, VideoDisplay& video, Lcd& lcd);

    std::string name() const override { return "firmware"; }
    void reset() override;  // power-on: settings from the recorded set-up
    void save(State& s) const override;
    void load(const State& s) override;

    // A call of int 10h or int 1Ah: false when AH names none of the four groups.
    bool dispatch(uint8_t grp, Regs& r);

    Lcd& lcd() { return lcd_; }
    LcdConsole& console() { return console_; }
    FwFaults& faults() { return faults_; }
    // The converter's inputs and the temperature sensor the system group reads (none: no channels).
    AnalogInputs* analog = nullptr;

    // Console output as the route sends it.
    void teletype(uint8_t c, Stream s);
    bool keyboard_enabled() const { return !(console_sel[0] == 2 && console_sel[1] == 0); }

    // Where route 1 (the serial console) sends its characters, when a serial unit is fitted.
    std::function<void(uint8_t)> serial_console;

    // Console text no one can read: written while the route held it back (3, the graphics
    // library waiting for a key) or sent it where nothing listens (since the machine was made).
    uint64_t unheard_chars() const { return unheard_chars_; }
    uint64_t unheard_lines() const { return unheard_lines_; }
    const std::string& unheard_tail() const { return unheard_tail_; }  // the last of it
    uint8_t unheard_route() const { return unheard_route_; }
    // A program has ended. One that ended while the graphics library waited for a key (stopped
    // by the host, say) leaves the route as the library leaves it after the key: the LCD.
    void program_ended();

    // Settings kept by the firmware between programs.
    uint8_t route = 0;                  // console output route (system function 3/4)
    uint8_t console_sel[2] = {0, 0xFF}; // console I/O selection (system function 1/2)
    uint8_t scu_baud = 11;              // SCU baud code (system function 5/6): 9600
    uint16_t gfx_level() const;

    // The set-up group's two set-ups (set-up functions 1, 2 and 7).
    CardSetup working_setup;
    CardSetup recorded_setup;
    // Graphics state kept by the firmware between programs.
    uint8_t fill_pattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // function 9 / 0Ah
    FontDesc gfx_font;          // the font of function 19h (17h/18h)
    uint8_t tty_owner = 0xFF;   // byte 26 of the text state: 00h a program owns the screen

private:
    void unheard(uint8_t c);
    uint64_t unheard_chars_ = 0, unheard_lines_ = 0;
    std::string unheard_tail_;
    uint8_t unheard_route_ = 0;

public:

    // The groups. Each returns after writing the status byte.
    void display_service(FwBlock& b);
    void graphics_service(FwBlock& b);
    void system_service(FwBlock& b);
    void setup_service(FwBlock& b);

private:
    void fill_pattern_rect(const Rect& r, const uint8_t pattern[8], const DrawOp& op);
    void put_text_state(FwBlock& b);
    bool take_text_state(FwBlock& b);
    bool group_present(uint8_t grp) const;
    uint8_t setup_set(FwBlock& b);  // set-up function 7: the status to write

    const Profile& profile_;
    Memory& mem_;
    Trace& trace_;
    VideoDisplay& video_;
    Lcd& lcd_;
    LcdConsole console_;
    FwFaults faults_;
};

}  // namespace platform
