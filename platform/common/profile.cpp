/*
 * Builds a machine's settings and turns them into text and back. of_model gives the defaults of a
 * model, and new_card adds input readings to them. set changes one setting from a key and a text
 * value, and throws std::invalid_argument for what it can't take; entries writes the settings out
 * under the same keys. save stores those entries with a "profile." prefix, and load starts again
 * from of_model and passes each stored value through set, so a new setting needs a branch in set
 * and a line in entries.
 */
#include "platform/common/profile.h"

#include "platform/common/signal_script.h"

#include <sstream>
#include <stdexcept>

namespace platform {

// The index is the baud code, and also the bit number in setup_bauds, so changing the order
// changes the meaning of saved codes and bits.
const uint32_t Profile::BAUD_RATES[16] = {110,  150,  300,  600,   1200,  1800,  2000,  2400,
                                           3600, 4800, 7200, 9600, 19200, 38400, 57600, 115200};

const std::vector<std::string>& Profile::card_models() {
    static const std::vector<std::string> m{"QB10", "QB20", "7R15", "3T50", "3T51", "3T52"};
    return m;
}

// Worked out from the current fields at each call: a card whose cpu is changed to 8086 through set
// loses v40_units, whatever its model.
Capabilities Profile::capabilities() const {
    Capabilities c;
    c.bios_rom = !is_card;
    c.com_slots = !is_card;
    c.second_pic = !is_card;
    c.flash = c.lcd = c.firmware = c.keypad = is_card;
    c.v40_units = is_card && cpu == Cpu::V40;
    c.speaker_gate_50 = is_card && model == "QB20";
    c.ramdisk_roms = is_card && !ramdisk.roms.empty();
    return c;
}

Profile Profile::of_model(const std::string& model) {
    Profile p;
    p.model = model;
    // Eight inputs, then the card's own monitor inputs: the supply through a 1:3
    // divider (5.0 V), the temperature (25 C), G (0 V) and CK (1.25 V).
    p.adc = {512, 1023, 256, 768, 100, 900, 0, 640, 29127, 10573, 0, 21845};
    // The PC leaves early, with no ADC readings, no RAMdisk ROMs and a zero LCD size, so none of
    // the card defaults below reach it.
    if (model == "PC") {
        p.is_card = false;
        p.signature = "IBM PC  ";
        p.bios_major = 1, p.bios_minor = 0, p.bios_letter = 0;
        p.gfx_revision = 0;
        p.group_display = p.group_graphics = p.group_system = p.group_setup = false;
        p.display_available = false;
        p.lcd_width = p.lcd_height = 0;
        p.adc.clear();
        p.ramdisk.roms.clear();
        return p;
    }
    // The prefix and a four-character model fill the eight characters of a signature exactly, as
    // in "VORNQB10".
    p.signature = "VORN" + model;
    if (model == "QB10") {
        p.cpu = Cpu::I8086;
        p.group_setup = true;
        p.lcd_width = 128, p.lcd_height = 64;
    } else if (model == "QB20" || model == "7R15") {
        p.cpu = Cpu::V40;
        p.lcd_width = 320, p.lcd_height = 240;
    } else if (model == "3T50" || model == "3T51" || model == "3T52") {
        p.cpu = Cpu::V40;
        p.lcd_width = 240, p.lcd_height = 128;
        // These models have four more inputs, which follow the twelve above and make sixteen
        // readings.
        p.adc.insert(p.adc.end(), {777, 888, 999, 111});
    } else {
        throw std::invalid_argument("unknown card model: " + model + " (QB10, QB20, 7R15, 3T50, 3T51, 3T52, PC)");
    }
    return p;
}

Profile Profile::new_card(const std::string& model) {
    Profile p = of_model(model);
    if (!p.is_card) return p;
    // C0..C7: 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 0.8 and 1.2 V; C3 swings about 2 V over 8 s.
    static const uint16_t inputs[8] = {8738, 17476, 26214, 34952, 43690, 52428, 13981, 20972};
    // Only the first eight readings are replaced; the monitor inputs behind them keep the values
    // from of_model. The scale is 65535 for 3.75 V, so 0.5 V is 0.5 / 3.75 * 65535 = 8738.
    std::copy(std::begin(inputs), std::end(inputs), p.adc.begin());
    p.adc_scripts[3] = "sine 2V 1V 8s";
    return p;
}

namespace {

// An input's script, its faults named by the input: "adc.3: ramp takes ...".
SignalScript parse_input_script(const std::string& k, const std::string& v) {
    try {
        return SignalScript::parse(v);
    } catch (const std::invalid_argument& e) {
        // Thrown again as the same type, because load catches std::invalid_argument from set.
        throw std::invalid_argument(k + ": " + e.what());
    }
}

bool parse_bool(const std::string& k, const std::string& v) {
    if (v == "1" || v == "on" || v == "yes" || v == "true") return true;
    if (v == "0" || v == "off" || v == "no" || v == "false") return false;
    throw std::invalid_argument(k + " takes on or off, not " + v);
}

// Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8. The whole text must be
// used, so "12x" fails with used = 2 of 3 characters. Text that is no number, or too large for a
// long, ends in the same message as one out of range.
long parse_num(const std::string& k, const std::string& v, long lo, long hi) {
    size_t used = 0;
    long n = 0;
    try {
        n = std::stol(v, &used, 0);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != v.size() || n < lo || n > hi)
        throw std::invalid_argument(k + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                                    ", not " + v);
    return n;
}

}  // namespace

void Profile::set(const std::string& k, const std::string& v) {
    if (k == "model") {
        // Changes the name alone; the defaults that go with a model come from of_model.
        model = v;
    } else if (k == "signature") {
        if (v.size() > 8) throw std::invalid_argument("signature has at most 8 characters");
        // Padded with spaces to eight characters; entries takes the padding off again.
        signature = v + std::string(8 - v.size(), ' ');
    } else if (k == "bios.revision") {
        // major.minor letter, as romlevel prints it: 1.2a
        unsigned a = 0, b = 0;
        char c = 0;
        if (sscanf(v.c_str(), "%u.%u%c", &a, &b, &c) != 3 || a > 255 || b > 255 || c < 'a')
            throw std::invalid_argument("bios.revision looks like 1.2a, not " + v);
        // The letter is kept as a distance from 'a': 1.2a stores 0 and 1.2c stores 2.
        bios_major = uint8_t(a), bios_minor = uint8_t(b), bios_letter = uint8_t(c - 'a');
    } else if (k == "bios.major") {
        bios_major = uint8_t(parse_num(k, v, 0, 255));
    } else if (k == "bios.minor") {
        bios_minor = uint8_t(parse_num(k, v, 0, 255));
    } else if (k == "bios.letter") {
        bios_letter = uint8_t(parse_num(k, v, 0, 255));
    } else if (k == "gfx.revision") {
        gfx_revision = uint16_t(parse_num(k, v, 0, 65535));
    } else if (k == "cpu") {
        if (v == "8086") cpu = Cpu::I8086;
        else if (v == "V40" || v == "v40") cpu = Cpu::V40;
        else throw std::invalid_argument("cpu is 8086 or V40, not " + v);
    } else if (k == "lcd.width") {
        lcd_width = uint16_t(parse_num(k, v, 8, 1024));
    } else if (k == "lcd.height") {
        lcd_height = uint16_t(parse_num(k, v, 8, 1024));
    } else if (k == "group.display") {
        group_display = parse_bool(k, v);
    } else if (k == "group.graphics") {
        group_graphics = parse_bool(k, v);
    } else if (k == "group.system") {
        group_system = parse_bool(k, v);
    } else if (k == "group.setup") {
        group_setup = parse_bool(k, v);
    } else if (k == "display.available") {
        display_available = parse_bool(k, v);
    } else if (k == "tcu.clock") {
        tcu_clock_hz = uint32_t(parse_num(k, v, 1, 100000000));
    } else if (k == "adc") {
        // comma-separated readings, one per channel
        adc.clear();
        std::stringstream ss(v);
        std::string item;
        // Empty items are skipped and take no channel: "5,,7" gives two readings, 5 on channel 0
        // and 7 on channel 1.
        while (std::getline(ss, item, ','))
            if (!item.empty()) adc.push_back(uint16_t(parse_num(k, item, 0, 65535)));
        // Channel scripts beyond the new count have no channel left.
        adc_scripts.erase(adc_scripts.lower_bound(unsigned(adc.size())), adc_scripts.end());
    } else if (int ch = adc_channel_of(k, adc.size()); ch >= 0) {
        SignalScript script = parse_input_script(k, v);
        // A constant script becomes a plain reading and any earlier script of the channel goes;
        // otherwise the text is kept, for entries to write out as it was given.
        if (script.is_constant()) {
            adc[size_t(ch)] = script.at(0);
            adc_scripts.erase(unsigned(ch));
        } else {
            adc_scripts[unsigned(ch)] = v;
        }
    } else if (k == "temp") {
        // Parsed only to turn down a bad script before the old one is replaced; the result is not
        // kept.
        parse_input_script(k, v);
        temp_script = v;
    } else if (k == "setup.bauds") {
        // comma-separated rates, for instance 1200,9600,19200; "none" for no rate at all
        uint16_t bits = 0;
        // The bits gather in a local, so a rate that is turned down leaves setup_bauds as it was.
        // "1200,9600" sets bits 4 and 11, which is 0810h.
        std::stringstream ss(v);
        std::string item;
        while (v != "none" && std::getline(ss, item, ',')) {
            if (item.empty()) continue;
            long rate = parse_num(k, item, 0, 115200);
            int code = -1;
            for (int i = 0; i < 16; i++)
                if (BAUD_RATES[i] == uint32_t(rate)) code = i;
            if (code < 0) throw std::invalid_argument("setup.bauds: " + item + " is not one of the sixteen baud rates");
            bits = uint16_t(bits | 1u << code);
        }
        setup_bauds = bits;
    } else if (k == "memory.kb") {
        conventional_kb = uint32_t(parse_num(k, v, 128, 640));
    } else if (k.rfind("ramdisk.", 0) == 0 && ramdisk.set(k.substr(8), v)) {
    } else {
        // Also reached when ramdisk.set returns false, since that call is part of the condition
        // above.
        throw std::invalid_argument("unknown card setting: " + k);
    }
}

std::vector<std::pair<std::string, std::string>> Profile::entries() const {
    std::string adcs;
    for (size_t i = 0; i < adc.size(); i++) adcs += (i ? "," : "") + std::to_string(adc[i]);
    // The longest text, such as "255.255a", takes nine bytes with its end mark.
    char rev[16];
    snprintf(rev, sizeof rev, "%u.%u%c", bios_major, bios_minor, char('a' + bios_letter));
    std::string bauds;
    for (int i = 0; i < 16; i++)
        if (setup_bauds & 1u << i) bauds += (bauds.empty() ? "" : ",") + std::to_string(BAUD_RATES[i]);
    // Written as a word, which set takes back as an empty set of rates.
    if (bauds.empty()) bauds = "none";
    std::string sig = signature;
    while (!sig.empty() && sig.back() == ' ') sig.pop_back();
    std::vector<std::pair<std::string, std::string>> e{
        {"model", model},
        {"signature", sig},
        {"bios.revision", rev},
        {"gfx.revision", std::to_string(gfx_revision)},
        {"cpu", cpu == Cpu::V40 ? "V40" : "8086"},
        {"lcd.width", std::to_string(lcd_width)},
        {"lcd.height", std::to_string(lcd_height)},
        {"group.display", group_display ? "on" : "off"},
        {"group.graphics", group_graphics ? "on" : "off"},
        {"group.system", group_system ? "on" : "off"},
        {"group.setup", group_setup ? "on" : "off"},
        {"display.available", display_available ? "on" : "off"},
        {"tcu.clock", std::to_string(tcu_clock_hz)},
        {"adc", adcs},
        {"memory.kb", std::to_string(conventional_kb)},
        {"setup.bauds", bauds},
    };
    // Placed after "adc", since set looks up a channel against the number of readings the profile
    // has by then.
    for (auto& [ch, script] : adc_scripts) e.push_back({"adc." + std::to_string(ch), script});
    e.push_back({"temp", temp_script});
    for (auto& kv : ramdisk.entries()) e.push_back(kv);
    return e;
}

void Profile::save(State& s) const {
    for (auto& [k, v] : entries()) s.set("profile." + k, v);
    // Written for the state alone: load skips it, because of_model decides it from the model.
    s.set("profile.is_card", is_card ? "1" : "0");
}

Profile Profile::load(const State& s) {
    auto model = s.get("profile.model");
    if (!model) throw std::runtime_error("card state has no model");
    // The model comes first, as of_model fills in every default; a setting the state lacks keeps
    // that default.
    Profile p = of_model(*model);
    for (auto& [k, v] : s.values()) {
        if (k.rfind("profile.", 0) != 0 || k == "profile.is_card" || k == "profile.model") continue;
        try {
            // Drops the eight characters of "profile.", which leaves the key that set knows.
            p.set(k.substr(8), v);
        } catch (const std::invalid_argument& e) {
            // A bad stored value is reported as std::runtime_error, the same type as a missing
            // model.
            throw std::runtime_error(std::string("card state: ") + e.what());
        }
    }
    return p;
}

}  // namespace platform
