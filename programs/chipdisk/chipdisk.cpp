// chipdisk: list a card's RAMdisk driver ROMs with their chips and device
// types, or build a new RAMdisk unit from a run of chips and format it.
//
//   chipdisk /c? /n? /d? [/y] [/f?] [/r?] [/v?] [/b?] [/l] [/u?]
#include <cctype>
#include <optional>
#include <string>

#include "cmdline/cmdline.h"
#include "cmdline/number.h"
#include "platform/dos.h"
#include "ramdisk/format.h"
#include "ramdisk/rom.h"

namespace {

const cmdline::switch_program PROGRAM{"CHIPDISK", "1.2", "Vorn Systems RAMdisk initialization utility.",
                                      "Program built Jun 06 1995 - 17:22:53.", ramdisk_exit::SHOWN};
constexpr long MAX_NUMBER = 30000;
constexpr uint16_t DEFAULT_ROM = 0;
constexpr uint16_t DESCRIPTION_AT = 0x58;

struct settings {
    uint16_t chip = 0, chips = 0, type = 0, rom = DEFAULT_ROM;
    uint8_t unit = 0;
    bool have_chip = false, have_chips = false, have_type = false, have_rom = false, have_unit = false;
    bool destroy = false, format = false, checking = true, bypass = false, list = false;
    format_kind kind = format_kind::dos_compatible;
};

[[noreturn]] void fail(const std::string& msg) { cmdline::fail(ramdisk_exit::BAD_REQUEST, msg); }

[[noreturn]] void usage() {
    cmdline::usage_head(PROGRAM, " /c? /n? /d?[ /y][ /f?][ /r?][ /v?][ /b?][ /l?]");
    dos::out("\nWhere:");
    dos::out("\n/c? specifies the starting chip number.  ? is the chip number.");
    dos::out("\n/n? specifies the number of chips.  ? is the number of chips.");
    dos::out("\n/d? specifies the device type to be used, as displayed by the /l switch.  ? is");
    dos::out("\n  the device type number.");
    dos::out("\n/y causes the specified chips to be formatted even if it would destroy existing");
    dos::out("\n  RAMdisk information.");
    dos::out("\n/f? causes the new RAMdisk drive to be formatted for use with DOS.  ? is the");
    dos::out("\n  format to be used.  If ? is d or is omitted, DOS-compatible format is used.");
    dos::out("\n  If ? is o, the format is optimized for use with small RAMdisks under ROM-DOS.");
    dos::out("\n/r? specifies which ROM to select, as displayed by the /l switch.  ? is the");
    dos::printf("\n  ROM number.  Defaults to %hu.", DEFAULT_ROM);
    dos::out("\n/v? specifies whether or not data checking is to be performed.  ? is + or");
    dos::out("\n  omitted to enable checking, - to disable it.  Defaults to enabled.");
    dos::out("\n/b? specifies whether floppy disk boot is to be bypassed during system launch.");
    dos::out("\n  ? is + or omitted to enable floppy boot bypass, - to disable it.  Defaults to");
    dos::out("\n  disabled.");
    dos::out("\n/l lists available RAMdisk ROMs and device types that can be used by this");
    dos::out("\n  program.  /r? and /c? select which chip's information is to be displayed.");
    dos::out("\nPurpose: RAMdisk initialization.\n");
    dos::exit(ramdisk_exit::SHOWN);
}

// A signed decimal number at the start of s, as "%d" reads it (leading
// blanks, a sign, digits; what follows is ignored). Nothing when no digit
// starts it; a number too large for an int saturates.
std::optional<long> leading_int(const std::string& s) {
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos) return std::nullopt;
    bool minus = s[i] == '-';
    if (s[i] == '+' || s[i] == '-') i++;
    auto v = parse_number(std::string_view(s).substr(i), {past_max::SATURATE, 0x7FFFFFFF, 10, false, true});
    if (!v) return std::nullopt;
    return minus ? -long(*v) : long(*v);
}

// A numbered setting: once only, then a number in lo..hi.
uint16_t numbered(bool& given, const char* already, const char* invalid, const std::string& value, long lo, long hi) {
    if (given) fail(already);
    auto v = leading_int(value);
    if (!v || *v < lo || *v > hi) fail(dos::format(invalid, value.c_str()));
    given = true;
    return uint16_t(*v);
}

// The value of /v and /b: nothing or + is on, - is off.
bool flag_value(const std::string& v, const char* invalid) {
    if (v.empty() || v == "+") return true;
    if (v == "-") return false;
    fail(dos::format(invalid, v.c_str()));
}

void parse_switch(settings& s, const std::string& arg) {
    cmdline::switch_arg sw;
    if (!cmdline::parse_switch(arg, sw)) fail(dos::format("\n\aInvalid switch: %s\n", arg.c_str()));
    const std::string& value = sw.value;
    switch (sw.letter) {
    case 'c':
        s.chip = numbered(s.have_chip, "\n\aStarting chip number already specified.\n", "\n\aInvalid chip number: %s\n",
                          value, 0, MAX_NUMBER);
        break;
    case 'n':
        s.chips = numbered(s.have_chips, "\n\aNumber of chips already specified.\n",
                           "\n\aInvalid number of chips: %s\n", value, 1, MAX_NUMBER);
        break;
    case 'd':
        s.type = numbered(s.have_type, "\n\aDevice type already specified.\n", "\n\aInvalid device type: %s\n", value,
                          0, MAX_NUMBER);
        break;
    case 'r':
        s.rom = numbered(s.have_rom, "\n\aROM number already specified.\n", "\n\aInvalid ROM number: %s\n", value, 0,
                         MAX_NUMBER);
        break;
    case 'u': {
        if (s.have_unit) fail("\n\aUnit number already specified.\n");
        auto v = leading_int(value);
        if (!v) fail(dos::format("\n\aInvalid unit number: %s\n", value.c_str()));
        if (*v < 0 || *v > 25) fail("\n\aUnit numbers must be in the range 0...25.\n");
        s.have_unit = true;
        s.unit = uint8_t(*v);
        break;
    }
    case 'y': s.destroy = true; break;
    case 'f': {
        const std::string& v = value;
        if (v.empty() || v == "d" || v == "D") s.kind = format_kind::dos_compatible;
        else if (v == "o" || v == "O") s.kind = format_kind::optimized;
        else fail(dos::format("\n\aInvalid format type switch: %s\n", arg.c_str()));
        s.format = true;
        break;
    }
    case 'v': s.checking = flag_value(value, "\n\aInvalid data checking xable flag: %s\n"); break;
    case 'b': s.bypass = flag_value(value, "\n\aInvalid data floppy boot bypass xable flag: %s\n"); break;
    case 'l': s.list = true; break;
    case '.': cmdline::show_build_stamp(PROGRAM);
    default: fail(dos::format("\n\aInvalid switch: %s\n", arg.c_str()));
    }
}

void print_rom(uint16_t number, const char* prefix, uint16_t locations) {
    dos::printf("\n%sROM number %u:", prefix, unsigned(number));
    dos::printf("\n%s", far_text({rom_current().seg, DESCRIPTION_AT}).c_str());
    dos::printf("\nAvailable chip locations: %hu", locations);
}

void list_all_chips(uint16_t locations) {
    for (uint16_t c = 0; c < locations; c++) rom_list_device_types(c);
}

void list(const settings& s) {
    if (s.have_chip) {
        rom_select(s.rom);
        uint16_t locations = rom_chip_locations();
        if (s.chip >= locations) {
            dos::eprintf("\n\a%hu is not a valid chip number for ROM %hu.\n", s.chip, s.rom);
            dos::exit(ramdisk_exit::BAD_REQUEST);
        }
        print_rom(s.rom, "", locations);
        rom_list_device_types(s.chip);
    } else if (s.have_rom) {
        rom_select(s.rom);
        uint16_t locations = rom_chip_locations();
        print_rom(s.rom, "", locations);
        list_all_chips(locations);
    } else {
        uint16_t number = 0;
        for (bool first = true; !rom_next_usable(first).null(); first = false, number++) {
            uint16_t locations = rom_chip_locations();
            print_rom(number, first ? "" : "\n", locations);
            list_all_chips(locations);
        }
        if (number == 0) {
            dos::eprintf("\n\aCan't find RAMdisk driver ROM number %hu.\n", s.rom);
            dos::exit(ramdisk_exit::BAD_REQUEST);
        }
    }
}

void initialise(const settings& s) {
    if (!s.have_chip) fail("\n\aStarting chip number must be specified.\n");
    if (!s.have_chips) fail("\n\aNumber of chips must be specified.\n");
    if (!s.have_type) fail("\n\aDevice type must be specified.\n");
    rom_select(s.rom);
    uint16_t locations = rom_chip_locations();
    if (uint32_t(s.chip) + s.chips > locations)
        fail(dos::format("\n\aToo many chips specified - %hu are supported.\n", locations));
    unit_request req;
    req.first_chip = s.chip;
    req.chips = s.chips;
    req.device_type = s.type;
    req.protect = !s.destroy;
    req.unit_number = s.unit;
    req.floppy_bypass = s.bypass;
    req.data_checking = s.checking;
    rom_init_unit(req);
    if (s.format && !format_unit(s.kind)) {
        // Every sector was tried; the unit is not fully formatted.
        dos::err("\n");
        dos::exit(ramdisk_exit::FAILED);
    }
}

}  // namespace

int chipdisk_main(const platform::Args& args) {
    cmdline::banner(PROGRAM);
    if (args.empty()) usage();
    settings s;
    for (const auto& a : args) parse_switch(s, a);
    if (s.list) list(s);
    else initialise(s);
    dos::out("\n\nFunction complete.\n");
    return ramdisk_exit::DONE;
}
