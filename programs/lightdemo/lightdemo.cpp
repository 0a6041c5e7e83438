// lightdemo: report contrast, backlight and display timeout, lengthen the
// timeout by a minute, and dim the backlight and lower the contrast for a
// few seconds each.
#include "firmware/fw.h"
#include "platform/dos.h"

namespace {

constexpr uint16_t WAIT_TICKS = 73;  // about four seconds

uint16_t read_word(fw_function function, const char* failure) {
    fw_block b(function);
    if (fw_display_call(b.ptr()) != 0) error_exit(failure);
    return b.getw(2);
}

void set_word(fw_function function, uint16_t v, const char* failure) {
    fw_block b(function);
    b.setw(2, v);
    if (fw_display_call(b.ptr()) != 0) error_exit(failure);
}

uint16_t contrast() { return read_word(fw::display::GET_CONTRAST, "\n\aCan't read display contrast.\n"); }
void set_contrast(uint16_t v) { set_word(fw::display::SET_CONTRAST, v, "\n\aCan't set display contrast.\n"); }
uint16_t backlight() { return read_word(fw::display::GET_BACKLIGHT, "\n\aCan't read display backlight intensity.\n"); }
void set_backlight(uint16_t v) {
    set_word(fw::display::SET_BACKLIGHT, v, "\n\aCan't set display backlight intensity.\n");
}

uint8_t display_timeout() {
    fw_block b(fw::display::GET_TIMEOUT);
    if (fw_display_call(b.ptr()) != 0) error_exit("\n\aCan't read display timeout.\n");
    return b.get(2);
}

void set_display_timeout(uint8_t minutes) {
    fw_block b(fw::display::SET_TIMEOUT);
    b.set(2, minutes);
    if (fw_display_call(b.ptr()) != 0) error_exit("\n\aCan't set display timeout.\n");
}

}  // namespace

int lightdemo_main(const platform::Args&) {
    lcd_console_open();
    uint16_t c = contrast();
    uint16_t i = backlight();
    uint8_t t = display_timeout();
    dos::printf("\nCurrent contrast:            %hu", c);
    dos::printf("\nCurrent backlight intensity: %hu", i);
    dos::printf("\nCurrent display timeout:     %u minute(s)\n", unsigned(t));

    uint16_t dimmed = uint16_t(i / 2);
    uint16_t lowered = uint16_t(c - c / 50);

    t = uint8_t(t + 1);
    set_display_timeout(t);
    dos::printf("\nBacklight timeout set to %u.", unsigned(t));

    dos::printf("\nSetting backlight intensity to %hu...", dimmed);
    set_backlight(dimmed);
    tick_delay(WAIT_TICKS);
    dos::printf("\nRestoring backlight intensity to %hu...", i);
    set_backlight(i);
    tick_delay(WAIT_TICKS);

    dos::printf("\nSetting display contrast to %u...", unsigned(lowered));
    set_contrast(lowered);
    tick_delay(WAIT_TICKS);
    dos::printf("\nRestoring display contrast to %hu...", c);
    set_contrast(c);
    tick_delay(WAIT_TICKS);

    dos::out("\n\nThat's all, folks.\n");
    return 0;
}
