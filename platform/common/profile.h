// Machine profiles: the six card models and the PC. Every value can be
// changed when a card is made (the card tool's --set key=value); the defaults
// are in docs/machines.md. What a board has fitted follows from its profile
// (capabilities()); the board builder makes a device for each.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/common/ramdisk_config.h"
#include "platform/common/state.h"

namespace platform {

enum class Cpu { I8086, V40 };

// What a board has fitted. The board builder (platform/boards/board.cpp) has
// one entry per capability.
struct Capabilities {
    bool bios_rom = false;         // a plain BIOS ROM (the PC)
    bool flash = false;            // the flash BIOS chip, and the latches its writer sets
    bool com_slots = false;        // four COM slots with 8250 UARTs
    bool second_pic = false;       // the second 8259, cascaded on IRQ 2 (the PC)
    bool lcd = false;              // the LCD panel
    bool firmware = false;         // the card firmware's service groups
    bool v40_units = false;        // the V40's serial unit and timer counter 1
    bool timer = true;             // the 8254 timer and the speaker
    bool keypad = false;           // the keypad matrix behind an 8255, and its click port
    bool speaker_gate_50 = false;  // port 0x50 bit 7 gates the speaker too (QB20)
    bool ramdisk_roms = false;     // RAMdisk driver ROMs with their chips
};

struct Profile {
    std::string model = "QB10";  // QB10, QB20, 7R15, 3T50, 3T51, 3T52, or PC
    bool is_card = true;
    std::string signature = "VORNQB10";  // 8 characters at F000:FF00
    uint8_t bios_major = 1, bios_minor = 2, bios_letter = 0;
    uint16_t gfx_revision = 5;  // graphics firmware revision (level)
    Cpu cpu = Cpu::I8086;
    uint16_t lcd_width = 128, lcd_height = 64;

    // Which firmware service groups answer.
    bool group_display = true;   // INT 10h AH=80h
    bool group_graphics = true;  // INT 10h AH=81h
    bool group_system = true;    // INT 1Ah AH=87h
    bool group_setup = false;    // INT 1Ah AH=88h

    bool display_available = true;
    uint32_t tcu_clock_hz = 1843200;  // input of V40 timer counter 1 (SCU rate clock, x16)
    std::vector<uint16_t> adc;        // A/D readings, one per channel
    // Channels that follow a script over virtual time instead (key adc.N), and
    // the temperature sensor's script (key temp); see analog_inputs.h.
    std::map<unsigned, std::string> adc_scripts;
    std::string temp_script = "0.6V";
    uint32_t conventional_kb = 640;
    // Baud codes (0..15) the card's local serial port can start at: bit n for
    // code n. Set-up function 7, selector 4, answers status 2 for the others.
    uint16_t setup_bauds = 0xFFFC;  // 300 to 115200 baud
    RamdiskRoms ramdisk;            // the RAMdisk driver ROMs and their chips (keys ramdisk.*)

    // The sixteen rates of the baud codes, code 0 first.
    static const uint32_t BAUD_RATES[16];

    Capabilities capabilities() const;

    // The named default of a model; throws std::invalid_argument for an unknown one.
    static Profile of_model(const std::string& model);
    static const std::vector<std::string>& card_models();
    // A new card of the model, as `vcard make` makes it: the model's default with readings that
    // show the programs at work (inputs of a few volts, one of them a slow sine). A card's profile
    // is its own once made, so these never change a card that exists.
    static Profile new_card(const std::string& model);

    // key=value forms, as the card tool and the card state use them.
    void set(const std::string& key, const std::string& value);  // throws std::invalid_argument
    void save(State& s) const;
    static Profile load(const State& s);
    std::vector<std::pair<std::string, std::string>> entries() const;
};

}  // namespace platform
