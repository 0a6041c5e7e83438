// Set-up group (int 1Ah, AH = 88h): the working and recorded set-up.
//
// Function 1 loads the as-shipped set-up into the working set-up, 2 records
// the working set-up, 7 sets one parameter of the working set-up (selector
// in byte 2, value from byte 3). The recorded set-up comes into force at the
// next reset (CardFirmware::reset).
#include "platform/card/card_firmware.h"

namespace platform {

CardSetup CardSetup::as_shipped(uint16_t lcd_width, uint16_t lcd_height) {
    CardSetup s;
    if (lcd_width >= 16 && lcd_width <= 1024) s.pixels_per_line = lcd_width;
    if (lcd_height >= 16 && lcd_height <= 768) s.number_of_lines = lcd_height;
    uint16_t nybbles = uint16_t(s.pixels_per_line / 4);
    s.nybbles_per_line = nybbles < 8 ? 8 : nybbles > 260 ? 260 : nybbles;
    s.cl1_start_column = uint16_t(s.nybbles_per_line + 2 > 260 ? 260 : s.nybbles_per_line + 2);
    s.cl1_end_column = uint16_t(s.nybbles_per_line + 4 > 260 ? 260 : s.nybbles_per_line + 4);
    return s;
}

namespace {

struct Field {
    const char* name;
    uint16_t CardSetup::*w;  // 16-bit fields
    uint8_t CardSetup::*b;   // 8-bit fields
};

const Field FIELDS[] = {
    {"pixels_per_line", &CardSetup::pixels_per_line, nullptr},
    {"number_of_lines", &CardSetup::number_of_lines, nullptr},
    {"nybbles_per_line", &CardSetup::nybbles_per_line, nullptr},
    {"cl1_start_column", &CardSetup::cl1_start_column, nullptr},
    {"cl1_end_column", &CardSetup::cl1_end_column, nullptr},
    {"flm_start_offset", &CardSetup::flm_start_offset, nullptr},
    {"flm_end_offset", &CardSetup::flm_end_offset, nullptr},
    {"number_of_planes", nullptr, &CardSetup::planes},
    {"reverse_video", nullptr, &CardSetup::reverse_video},
    {"display_enable", nullptr, &CardSetup::display_enable},
    {"contrast", &CardSetup::contrast, nullptr},
    {"baud_code", nullptr, &CardSetup::baud_code},
    {"backlight_timeout", nullptr, &CardSetup::backlight_timeout},
    {"backlight_mode", &CardSetup::backlight_mode, nullptr},
    {"backlight_intensity", &CardSetup::backlight_intensity, nullptr},
    {"tweak_numerator", &CardSetup::tweak_numerator, nullptr},
    {"tweak_denominator", &CardSetup::tweak_denominator, nullptr},
};

int64_t field_get(const CardSetup& s, const Field& f) { return f.w ? s.*(f.w) : s.*(f.b); }
void field_set(CardSetup& s, const Field& f, int64_t v) {
    if (f.w) s.*(f.w) = uint16_t(v);
    else s.*(f.b) = uint8_t(v);
}

bool in(unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; }

}  // namespace

void CardSetup::save(State& st, const std::string& prefix) const {
    for (const auto& f : FIELDS) st.set_int(prefix + f.name, field_get(*this, f));
}

void CardSetup::load(const State& st, const std::string& prefix, const CardSetup& fallback) {
    for (const auto& f : FIELDS) field_set(*this, f, st.get_int(prefix + f.name, field_get(fallback, f)));
}

std::vector<std::pair<std::string, std::string>> CardSetup::entries() const {
    std::vector<std::pair<std::string, std::string>> e;
    for (const auto& f : FIELDS) {
        std::string v = std::to_string(field_get(*this, f));
        if (f.b == &CardSetup::baud_code && baud_code < 16)
            v += " (" + std::to_string(Profile::BAUD_RATES[baud_code]) + " baud)";
        e.emplace_back(f.name, v);
    }
    return e;
}

// Set-up function 7. The firmware checks each value itself, whatever the
// caller checked before: a value it cannot take is status 2 (BAD_VALUE) and
// leaves the working set-up as it was.
uint8_t CardFirmware::setup_set(FwBlock& b) {
    CardSetup s = working_setup;
    switch (b.get(2)) {
    case 0: {  // LCD display configuration: seven words from byte 3
        uint16_t w[7];
        for (int i = 0; i < 7; i++) w[i] = b.getw(uint16_t(3 + 2 * i));
        if (!in(w[0], 16, 1024) || !in(w[1], 16, 768) || !in(w[2], 8, 260) || !in(w[3], 8, 260) ||
            !in(w[4], 8, 260) || w[3] > w[4] || w[5] > w[6])
            return fw_status::BAD_VALUE;
        s.pixels_per_line = w[0], s.number_of_lines = w[1], s.nybbles_per_line = w[2];
        s.cl1_start_column = w[3], s.cl1_end_column = w[4];
        s.flm_start_offset = w[5], s.flm_end_offset = w[6];
        break;
    }
    case 1:  // LCD display mode: the panel has two planes
        if (!in(b.get(3), 1, 2) || b.get(4) > 1) return fw_status::BAD_VALUE;
        s.planes = b.get(3), s.reverse_video = b.get(4);
        break;
    case 2:
        if (b.get(3) > 1) return fw_status::BAD_VALUE;
        s.display_enable = b.get(3);
        break;
    case 3: s.contrast = b.getw(3); break;
    case 4:  // initial baud rate of the local serial port
        if (b.get(3) > 15 || !(profile_.setup_bauds & 1u << b.get(3))) return fw_status::BAD_VALUE;
        s.baud_code = b.get(3);
        break;
    case 5:
        if (!in(b.get(3), 1, 60)) return fw_status::BAD_VALUE;
        s.backlight_timeout = b.get(3);
        break;
    case 6:
        if (b.getw(3) > 4) return fw_status::BAD_VALUE;
        s.backlight_mode = b.getw(3);
        break;
    case 8: s.backlight_intensity = b.getw(3); break;
    case 9:
        if (b.getw(3) > 32767 || !in(b.getw(5), 1, 32767)) return fw_status::BAD_VALUE;
        s.tweak_numerator = b.getw(3), s.tweak_denominator = b.getw(5);
        break;
    default: return fw_status::BAD_VALUE;  // no such selector
    }
    working_setup = s;
    return fw_status::OK;
}

void CardFirmware::setup_service(FwBlock& b) {
    switch (b.function()) {
    case 0x00:
        if (b.get(2) == 0x55) b.set(2, 0xAA);
        break;
    case 0x01: working_setup = CardSetup::as_shipped(profile_.lcd_width, profile_.lcd_height); break;
    case 0x02: recorded_setup = working_setup; break;
    case 0x07: b.status(setup_set(b)); return;
    default: b.status(fw_status::BAD_FUNCTION); return;
    }
    b.status(fw_status::OK);
}

}  // namespace platform
