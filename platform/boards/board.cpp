#include "platform/boards/board.h"

#include "platform/boards/ramdisk_drives.h"
#include "platform/card/analog_inputs.h"
#include "platform/card/card_firmware.h"
#include "platform/card/flash_chip.h"
#include "platform/card/keypad8255.h"
#include "platform/card/lcd.h"
#include "platform/card/port_recorder.h"
#include "platform/card/ramdisk_rom.h"
#include "platform/card/v40_scu.h"
#include "platform/card/v40_tcu.h"
#include "platform/machine/bios_rom.h"
#include "platform/machine/pc_bios.h"
#include "platform/machine/pic_second.h"
#include "platform/machine/pit8254.h"
#include "platform/machine/uart8250.h"

namespace platform {

namespace {

// A board under construction: the machine, and what the entries before this
// one made, for it to wire to.
struct Board {
    Machine& m;
    const Capabilities& has;
    Lcd* lcd = nullptr;
    AnalogInputs* analog = nullptr;
    CardFirmware* fw = nullptr;
};

void fit_bios_rom(Board& b) { b.m.add_device(std::make_unique<BiosRom>(b.m.memory(), make_bios_image(b.m.profile()))); }

void fit_flash(Board& b) {
    b.m.add_device(std::make_unique<FlashChip>(b.m.memory(), b.m.trace(), make_bios_image(b.m.profile())));
    b.m.add_device(std::make_unique<PortRecorder>());
}

void fit_second_pic(Board& b) { b.m.add_device(std::make_unique<SecondPic>(b.m.pic())); }

void fit_com_slots(Board& b) {
    for (int i = 0; i < 4; i++)
        b.m.add_device(std::make_unique<Uart8250>(b.m, Uart8250::COM_BASE[i], Uart8250::COM_IRQ[i]));
}

void fit_lcd(Board& b) {
    b.lcd = &b.m.add_device(std::make_unique<Lcd>(b.m.profile().lcd_width, b.m.profile().lcd_height));
}

// The A/D converter's inputs and the temperature sensor, following the
// profile's scripts over virtual time.
void fit_analog_inputs(Board& b) {
    b.analog = &b.m.add_device(std::make_unique<AnalogInputs>(b.m.profile(), b.m.clock()));
}

// The firmware draws on the LCD, takes the console's output and gates the
// keyboard; its groups answer int 10h and int 1Ah before the PC BIOS does.
void fit_firmware(Board& b) {
    Machine& m = b.m;
    auto& fw = m.add_device(std::make_unique<CardFirmware>(m.profile(), m.memory(), m.trace(), m.video(), *b.lcd));
    b.fw = &fw;
    fw.analog = b.analog;
    m.set_console_sink([&fw](uint8_t c, Stream s) { fw.teletype(c, s); });
    m.set_keyboard_gate([&fw] { return fw.keyboard_enabled(); });
    m.on_boot([&m, &fw] {
        m.define_code(bios_entry(0x10), [&m, &fw](Regs& r) {
            if (!fw.dispatch(r.ah(), r)) pc_bios_video(m, r);
        });
        m.define_code(bios_entry(0x1A), [&m, &fw](Regs& r) {
            if (!fw.dispatch(r.ah(), r)) pc_bios_time(m, r);
        });
    });
}

// The V40's serial unit runs at what timer counter 1 was last loaded with,
// unless the firmware's SCU baud code has changed since (the firmware then
// set the rate); the firmware's serial console (route 1) goes out through it.
void fit_v40_units(Board& b) {
    CardFirmware* fw = b.fw;
    auto& tcu = b.m.add_device(std::make_unique<V40Tcu>(b.m.profile().tcu_clock_hz));
    auto& scu = b.m.add_device(std::make_unique<V40Scu>(b.m.pic(), b.m.clock()));
    if (!fw) return;
    tcu.on_rate = [fw, &tcu](uint32_t) { tcu.loaded_with_code = fw->scu_baud; };
    scu.rate_source = [fw, &tcu] {
        if (tcu.loaded_with_code && *tcu.loaded_with_code == fw->scu_baud) return tcu.rate();
        return scu_rate_for_code(fw->scu_baud);
    };
    fw->serial_console = [&scu](uint8_t c) { scu.console_out(c); };
}

// Each RAMdisk ROM's image in the upper memory area, its entries reached by far calls.
void fit_ramdisk_roms(Board& b) {
    const RamdiskRoms& roms = b.m.profile().ramdisk;
    roms.check_layout();
    std::vector<RamdiskRom*> units;
    for (size_t i = 0; i < roms.roms.size(); i++) {
        auto& rom = b.m.add_device(std::make_unique<RamdiskRom>(b.m.memory(), roms.roms[i], int(i)));
        rom.set_trace(&b.m.trace());
        b.m.define_code({rom.segment(), RamdiskRom::CHECK_ENTRY}, [&rom](Regs& r) { rom.check_entry(r); });
        b.m.define_code({rom.segment(), RamdiskRom::FUNCTION_ENTRY}, [&rom](Regs& r) { rom.function_entry(r); });
        units.push_back(&rom);
    }
    // After the ROMs: their units are loaded and reset before the drives are lettered.
    if (!units.empty()) b.m.add_device(std::make_unique<RamdiskDrives>(b.m.dos(), units));
}

void fit_keypad(Board& b) {
    Keyboard& kb = b.m.keyboard();
    b.m.add_device(std::make_unique<Keypad8255>([&kb](int row, int col) { return kb.keypad_down(row, col); }));
}

void fit_timer(Board& b) { b.m.add_device(std::make_unique<Pit8254>(b.m, b.has.speaker_gate_50)); }

// One entry per fitting, in the order the devices go on the bus (where two
// claim a port, the earlier answers) and are reset; an entry may wire to
// what an earlier one made.
struct Fitting {
    bool Capabilities::*when;
    void (*fit)(Board&);
};
constexpr Fitting FITTINGS[] = {
    {&Capabilities::bios_rom, fit_bios_rom},
    {&Capabilities::flash, fit_flash},
    {&Capabilities::second_pic, fit_second_pic},
    {&Capabilities::com_slots, fit_com_slots},
    {&Capabilities::lcd, fit_lcd},
    {&Capabilities::firmware, fit_analog_inputs},
    {&Capabilities::firmware, fit_firmware},
    {&Capabilities::v40_units, fit_v40_units},
    {&Capabilities::ramdisk_roms, fit_ramdisk_roms},
    {&Capabilities::timer, fit_timer},
    {&Capabilities::keypad, fit_keypad},
};

}  // namespace

std::unique_ptr<Machine> make_machine(const Profile& p) {
    auto m = std::make_unique<Machine>(p);
    Capabilities has = m->profile().capabilities();
    Board b{*m, has};
    for (const Fitting& f : FITTINGS)
        if (has.*f.when) f.fit(b);
    m->power_on();
    return m;
}

}  // namespace platform
