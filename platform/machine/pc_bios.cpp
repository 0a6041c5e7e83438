#include "platform/machine/pc_bios.h"

#include "platform/machine/dos_services.h"
#include "platform/machine/machine.h"

namespace platform {

void pc_bios_video(Machine& m, Regs& r) {
    auto& v = m.video();
    switch (r.ah()) {
    case 0x02:  // set cursor position
        v.set_cursor(r.dh(), r.dl());
        break;
    case 0x03:  // get cursor position
        r.set_dh(uint8_t(v.row()));
        r.set_dl(uint8_t(v.col()));
        r.cx = 0x0607;
        break;
    case 0x06:  // scroll a window up / clear it
        if (r.al() == 0 && r.ch() == 0 && r.cl() == 0 && r.dh() >= 24 && r.dl() >= 79 && r.bh() == VideoDisplay::NORMAL)
            v.clear();
        else
            v.scroll_up(r.al(), r.ch(), r.cl(), r.dh(), r.dl(), r.bh());
        break;
    case 0x07:  // scroll a window down
        v.scroll_down(r.al(), r.ch(), r.cl(), r.dh(), r.dl(), r.bh());
        break;
    case 0x08:  // character and attribute at the cursor
        r.ax = uint16_t(v.attr(v.row(), v.col()) << 8 | v.at(v.row(), v.col()));
        break;
    case 0x09: {  // characters with an attribute at the cursor, which stays
        uint8_t attr = r.bl();
        v.write_chars(r.al(), r.cx, &attr);
        break;
    }
    case 0x0A:  // characters at the cursor, keeping the attributes
        v.write_chars(r.al(), r.cx);
        break;
    case 0x0E:  // teletype output
        m.console_char(r.al(), Stream::Out);
        break;
    case 0x0F:  // video mode: 80 x 25 colour text
        r.ax = 0x5003;
        r.set_bh(0);
        break;
    default:
        break;
    }
}

void pc_bios_time(Machine& m, Regs& r) {
    switch (r.ah()) {
    case 0x00: {  // tick count and midnight flag
        uint32_t t = m.tick_count();
        r.cx = uint16_t(t >> 16);
        r.dx = uint16_t(t & 0xFFFF);
        r.set_al(m.memory().read(0x470));
        m.memory().write(0x470, 0);
        break;
    }
    case 0x01:
        m.set_tick_count(uint32_t(r.cx) << 16 | r.dx);
        break;
    default:
        r.set_cf(true);
        break;
    }
}

namespace {

void keyboard_service(Machine& m, Regs& r) {
    auto& kb = m.keyboard();
    switch (r.ah()) {
    case 0x00:
    case 0x10:  // read a key, waiting for it
        r.ax = m.dos().wait_key();
        break;
    case 0x01:
    case 0x11:  // is a key waiting?
        m.bus_cycle(0);
        r.set_zf(!kb.available());
        if (kb.available()) r.ax = kb.peek();
        break;
    case 0x02:
    case 0x12:  // shift flags
        r.set_al(m.memory().read(0x417));
        break;
    default:
        break;
    }
}

}  // namespace

void install_pc_bios(Machine& m) {
    m.define_code(bios_entry(0x10), [&m](Regs& r) { pc_bios_video(m, r); });
    m.define_code(bios_entry(0x16), [&m](Regs& r) { keyboard_service(m, r); });
    m.define_code(bios_entry(0x1A), [&m](Regs& r) { pc_bios_time(m, r); });
    // Ctrl-Break: the BIOS sets its flag, and DOS acts on it at its next check.
    m.define_code(bios_entry(0x1B), [&m](Regs&) { m.set_break_pending(); });
    m.define_code(bios_entry(0x21), [&m](Regs& r) { m.dos().int21(r); });
    // DOS's own Ctrl-C handler ends the program.
    m.define_code(bios_entry(0x23), [](Regs&) { throw ProgramExit{stop_code::CTRL_C}; });
}

}  // namespace platform
