// Machine profiles: the six card models and the PC. Every value can be
// changed when a card is made (the card tool's --set key=value); the defaults
// are in docs/machines.md.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/machine/state.h"

namespace platform {

enum class Cpu { I8086, V40 };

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

    // The sixteen rates of the baud codes, code 0 first.
    static const uint32_t BAUD_RATES[16];

    // The named default of a model; throws std::invalid_argument for an unknown one.
    static Profile of_model(const std::string& model);
    static const std::vector<std::string>& card_models();

    // key=value forms, as the card tool and the card state use them.
    void set(const std::string& key, const std::string& value);  // throws std::invalid_argument
    void save(State& s) const;
    static Profile load(const State& s);
    std::vector<std::pair<std::string, std::string>> entries() const;
};

}  // namespace platform
