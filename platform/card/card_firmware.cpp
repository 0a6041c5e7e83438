/*
 * Runs the firmware calls of the four service groups and keeps the settings that outlast a call. A
 * call arrives with a group code and registers; its parameter block at CX:BX is edited in place by
 * the group's service, unless an absent group or a requested fault cuts the call short. Console
 * characters take a separate path, steered by the current route to the video display, the serial
 * console or the LCD console. Reset, save and load handle the shared settings: route, set-ups,
 * fill pattern and font.
 */
#include "platform/card/card_firmware.h"

#include "platform/card/fw_trace.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <stdexcept>


namespace platform {

namespace {
// Reads through the block, so it shows memory as it is at the moment of the call; a longer request
// is cut to the buffer's 64 bytes.
std::string block_bytes(const FwBlock& b, uint16_t n) {
    uint8_t bytes[64];  // no block or pointed-to data the trace shows is longer
    n = std::min<uint16_t>(n, sizeof bytes);
    for (uint16_t i = 0; i < n; i++) bytes[i] = b.get(i);
    return hex_bytes(bytes, n);
}
}  // namespace

// Items are taken left to right, and a later fail for the same group and function replaces the
// earlier status. A bad item throws, so the caller gets no half-filled result. For example,
// fail=87:04 stores status 4 (FAILED) under {87h, 04h}, while fail=81:00:3 stores 3 under {81h,
// 00h}.
FwFaults FwFaults::parse(const std::string& setting) {
    FwFaults f;
    std::stringstream ss(setting);
    std::string item;
    auto hex = [&](const std::string& s) -> uint8_t {
        size_t used = 0;
        unsigned long v = 0;
        try {
            v = std::stoul(s, &used, 16);
        } catch (const std::exception&) {
            used = 0;
        }
        // The number must use up the whole text: 12x stops after two of three characters and is
        // refused, as is empty text. Values above FF would not fit the byte returned.
        if (used == 0 || used != s.size() || v > 0xFF) throw std::invalid_argument("fault: bad number " + s);
        return uint8_t(v);
    };
    while (std::getline(ss, item, ',')) {
        if (item.empty()) continue;
        auto eq = item.find('=');
        // A key without an equals sign gets an empty value, which every key but unavailable then
        // refuses.
        std::string key = item.substr(0, eq), val = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (key == "unavailable") {
            f.display_unavailable = true;
        } else if (key == "absent") {
            f.absent.insert(hex(val));
        } else if (key == "noanswer") {
            f.no_answer.insert(hex(val));
        } else if (key == "fail") {
            // group:function[:status]
            auto c1 = val.find(':');
            if (c1 == std::string::npos) throw std::invalid_argument("fault: fail=GROUP:FUNCTION[:STATUS]");
            auto c2 = val.find(':', c1 + 1);
            uint8_t grp = hex(val.substr(0, c1));
            uint8_t fn = hex(val.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1));
            uint8_t st = c2 == std::string::npos ? fw_status::FAILED : hex(val.substr(c2 + 1));
            f.fail[{grp, fn}] = st;
        } else {
            throw std::invalid_argument("unknown fault: " + key);
        }
    }
    return f;
}

// The arguments are held by reference, so they must outlive the firmware.
CardFirmware::CardFirmware(const Profile& p, Memory& mem, Trace& trace, VideoDisplay& video, Lcd& lcd)
    : profile_(p), mem_(mem), trace_(trace), video_(video), lcd_(lcd), console_(lcd, mem) {
    console_.reset();
    working_setup = recorded_setup = CardSetup::as_shipped(p.lcd_width, p.lcd_height);
}

// A requested absence wins over the profile.
bool CardFirmware::group_present(uint8_t grp) const {
    const Profile& p = profile_;
    if (faults_.absent.count(grp)) return false;
    switch (grp) {
    case group::DISPLAY: return p.group_display;
    case group::GRAPHICS: return p.group_graphics;
    case group::SYSTEM: return p.group_system;
    case group::SETUP: return p.group_setup;
    default: return false;
    }
}

// The result says only whether the group code is one of the four. A call that fails still returns
// true, with its failure in the block's status byte.
bool CardFirmware::dispatch(uint8_t grp, Regs& r) {
    bool ours = grp == group::DISPLAY || grp == group::GRAPHICS || grp == group::SYSTEM || grp == group::SETUP;
    if (!ours) return false;
    if (!group_present(grp)) return true;  // a BIOS without the group returns at once
    FwBlock b(mem_, {r.cx, r.bx});
    uint8_t fn = b.function();
    // The trace shows the block whole, at its function's length, and what
    // short data it points to, as the function found them.
    std::string before, pointed;
    uint16_t length = 0;
    // Taken before the service runs, because the service overwrites the block. The length is
    // settled here too, since it may depend on byte 2, which a presence test changes from 55h to
    // AAh.
    if (trace_.enabled()) {
        // Never fewer than the first 16 bytes, which readers of the trace have always had.
        length = std::max<uint16_t>(fw_block_length(grp, fn, b.get(2)), 16);
        before = block_bytes(b, length);
        if (auto p = fw_pointed_data(grp, b, gfx_font)) {
            char at[40];
            snprintf(at, sizeof at, " data %04X:%04X [", p->at.seg, p->at.off);
            pointed = at + block_bytes(FwBlock(mem_, p->at), p->length) + "]";
        }
    }
    // A listed failure comes first, so it beats noanswer for function 0. The service is not run
    // and only the status byte changes.
    if (auto it = faults_.fail.find({grp, fn}); it != faults_.fail.end()) {
        b.status(it->second);
    } else if (fn == 0 && faults_.no_answer.count(grp)) {
        b.status(fw_status::OK);  // answers, but leaves byte 2 as it was
    } else {
        switch (grp) {
        case group::DISPLAY: display_service(b); break;
        case group::GRAPHICS: graphics_service(b); break;
        case group::SYSTEM: system_service(b); break;
        case group::SETUP: setup_service(b); break;
        }
    }
    // Gives a line such as "fw 81:00 at 1234:0100 [before] -> [after]". Pointed-to data comes
    // last, though it was read before the call.
    if (trace_.enabled()) {
        std::string line = "fw ";
        line.reserve(before.size() * 2 + pointed.size() + 40);
        append_hex(line, grp, 2);
        line += ':';
        append_hex(line, fn, 2);
        line += " at ";
        append_hex(line, r.cx, 4);
        line += ':';
        append_hex(line, r.bx, 4);
        line += " [";
        line += before;
        line += "] -> [";
        line += block_bytes(b, length);
        line += ']';
        line += pointed;
        trace_.add(std::move(line));
    }
    return true;
}

uint16_t CardFirmware::gfx_level() const { return profile_.gfx_revision; }

// The stream matters only on route 0; the other routes drop it.
void CardFirmware::teletype(uint8_t c, Stream s) {
    switch (route) {
    case 0: video_.teletype(c, s); break;
    case 1:
        if (serial_console) serial_console(c);
        else unheard(c);
        break;
    case 2: console_.put(c); break;
    default: unheard(c); break;  // route 3: output is held back while the program waits for a key
    }
}

void CardFirmware::unheard(uint8_t c) {
    unheard_chars_++;
    if (c == '\n') unheard_lines_++;
    unheard_route_ = route;
    unheard_tail_ += char(c);
    // At 1025 characters the oldest 512 go, leaving 513, so the tail stays bounded without
    // shifting the text for each character.
    if (unheard_tail_.size() > 1024) unheard_tail_.erase(0, 512);
}

void CardFirmware::program_ended() {
    constexpr uint8_t LCD = 2, HELD = 3;
    // Left at 3, the route would keep counting later output as unheard. Other routes stay as the
    // program set them.
    if (route == HELD) route = LCD;
}

// Requested faults and the unheard counts are not cleared here.
void CardFirmware::reset() {
    route = 0;
    console_sel[0] = 0, console_sel[1] = 0xFF;
    console_.reset();  // on the LCD its own reset has blanked

    std::fill(std::begin(fill_pattern), std::end(fill_pattern), 0xFF);
    gfx_font = FontDesc{};
    tty_owner = 0xFF;
    // The recorded set-up comes into force: it is the working set-up again,
    // and the panel and the serial rate start from it. A card without the
    // set-up group keeps the firmware's own settings.
    working_setup = recorded_setup;
    // These are copies, so display calls change the LCD but not the record: with a recorded
    // contrast of 160, a program's 200 lasts until the next reset brings back 160.
    if (profile_.group_setup) {
        lcd_.contrast = recorded_setup.contrast;
        lcd_.backlight = recorded_setup.backlight_intensity;
        lcd_.timeout_minutes = recorded_setup.backlight_timeout;
        lcd_.inverted = recorded_setup.reverse_video != 0;
        scu_baud = recorded_setup.baud_code;
    }
}

// The names must match those in load, which quietly falls back to a default for a missing integer.
void CardFirmware::save(State& s) const {
    s.set_int("fw.route", route);
    s.set_int("fw.console_sel0", console_sel[0]);
    s.set_int("fw.console_sel1", console_sel[1]);
    s.set_int("fw.scu_baud", scu_baud);
    working_setup.save(s, "fw.setup.working.");
    recorded_setup.save(s, "fw.setup.recorded.");
    console_.save(s);
    s.set_blob("gfx.pattern", std::vector<uint8_t>(std::begin(fill_pattern), std::end(fill_pattern)));
    s.set_int("gfx.font.w", gfx_font.cell_w), s.set_int("gfx.font.h", gfx_font.cell_h);
    s.set_int("gfx.font.bpr", gfx_font.bytes_per_row), s.set_int("gfx.font.bpg", gfx_font.bytes_per_glyph);
    s.set_int("gfx.font.count", gfx_font.glyphs);
    s.set_int("gfx.font.seg", gfx_font.bitmap.seg), s.set_int("gfx.font.off", gfx_font.bitmap.off);
    s.set_int("gfx.tty_owner", tty_owner);
}

void CardFirmware::load(const State& s) {
    route = uint8_t(s.get_int("fw.route", 0));
    console_sel[0] = uint8_t(s.get_int("fw.console_sel0", 0));
    console_sel[1] = uint8_t(s.get_int("fw.console_sel1", 0xFF));
    scu_baud = uint8_t(s.get_int("fw.scu_baud", 11));
    CardSetup shipped = CardSetup::as_shipped(profile_.lcd_width, profile_.lcd_height);
    // The recorded set-up must be loaded first, as it is the fallback for the working one; the
    // recorded one falls back to the as-shipped values.
    recorded_setup.load(s, "fw.setup.recorded.", shipped);
    working_setup.load(s, "fw.setup.working.", recorded_setup);
    console_.load(s);
    // The size check keeps the copy within the 8-byte pattern; a missing or odd-sized blob leaves
    // the present pattern in place.
    if (auto* p = s.blob("gfx.pattern"); p && p->size() == 8) std::copy(p->begin(), p->end(), fill_pattern);
    // A default descriptor supplies the value of each font field the state lacks.
    FontDesc d;
    gfx_font.cell_w = uint8_t(s.get_int("gfx.font.w", d.cell_w));
    gfx_font.cell_h = uint8_t(s.get_int("gfx.font.h", d.cell_h));
    gfx_font.bytes_per_row = uint8_t(s.get_int("gfx.font.bpr", d.bytes_per_row));
    gfx_font.bytes_per_glyph = uint8_t(s.get_int("gfx.font.bpg", d.bytes_per_glyph));
    gfx_font.glyphs = uint16_t(s.get_int("gfx.font.count", d.glyphs));
    gfx_font.bitmap = {uint16_t(s.get_int("gfx.font.seg", d.bitmap.seg)), uint16_t(s.get_int("gfx.font.off", d.bitmap.off))};
    tty_owner = uint8_t(s.get_int("gfx.tty_owner", 0xFF));
}

}  // namespace platform
