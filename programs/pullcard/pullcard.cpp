// pullcard: fetches one file into a V40 card over its serial unit, on the
// echoed link. While it runs it takes the serial unit from the firmware and
// gives it back after; it reports the end of its work with tones.
//   PULLCARD RF LF [BR] [Q]
#include "firmware/fw.h"
#include "platform/dos.h"
#include "serial/client_args.h"
#include "serial/serial_port.h"
#include "serial/xfer.h"

namespace {

constexpr uint8_t ROUTE_SERIAL = 1, ROUTE_HELD = 3;

struct saved_settings {
    uint8_t baud_code = 0;
    uint8_t selection[2] = {0, 0};
    uint8_t route = 0;
} saved;
speaker_gate gate = speaker_gate::PORT_61;

struct note {
    uint16_t divisor, length;
};
constexpr note SUCCESS_TUNE[] = {{1000, 50}, {1200, 25}, {800, 50}, {1200, 25}, {1000, 50}, {800, 25}};
constexpr note ERROR_TONES[] = {{800, 50}, {1200, 25}};

[[noreturn]] void usage() {
    dos::out("\nUSAGE: \nPULLCARD RF LF [BR] [Q]\nRF is remote file\nLF is local file\nBR is opt baud rate\n"
             "Q opt aborts server\n");
    dos::exit(2);
}

uint8_t system_get(uint8_t function, uint8_t at) {
    fw_block b(4, function);
    fw_system_call(b.ptr());
    return b.get(at);
}

void system_set(uint8_t function, uint8_t v2, uint8_t v3 = 0) {
    fw_block b(4, function);
    b.set(2, v2);
    b.set(3, v3);
    fw_system_call(b.ptr());
}

void lcd_cursor(bool show) {
    fw_block b(18, 5);
    b.set(2, show ? 0xFF : 0);
    fw_graphics_call(b.ptr());
}

void save_settings() {
    saved.baud_code = system_get(6, 2);
    fw_block sel(4, 1);
    fw_system_call(sel.ptr());
    saved.selection[0] = sel.get(2);
    saved.selection[1] = sel.get(3);
    saved.route = system_get(3, 2);
}

void restore_settings() {
    system_set(5, saved.baud_code);
    system_set(2, saved.selection[0], saved.selection[1]);
    system_set(4, saved.route);
}

template <size_t N>
void play(const note (&notes)[N]) {
    for (const note& n : notes) tone(n.divisor, n.length, gate);
}

[[noreturn]] void fail(const char*) {
    dos::out("\n");
    if (saved.route == ROUTE_SERIAL) restore_settings();
    play(ERROR_TONES);
    lcd_cursor(true);
    dos::exit(2);
}

}  // namespace

int pullcard_main(const platform::Args& args) {
    if (args.size() < 2) usage();
    client_args c;
    take_names(args, c);
    if (!parse_rate_and_quit(args, 2, c)) usage();

    gate = card_signature() == "VORNQB20" ? speaker_gate::QB20_PORT_50 : speaker_gate::PORT_61;
    save_settings();
    lcd_cursor(false);
    if (saved.route == ROUTE_SERIAL) {
        // The serial console gives the line up: output held, keyboard off.
        system_set(4, ROUTE_HELD);
        system_set(2, 2, 0);
    }
    if (!scu_open()) fail("");
    scu_set_rate(c.rate);  // a rate the unit lacks leaves it at 9600

    xfer_engine engine(xfer_link::pullcard(), fail);
    engine.receive_file(c.remote, c.local, c.quiet, c.quit);
    if (!c.quiet) dos::out("Receive OK\n");
    lcd_cursor(true);
    if (saved.route == ROUTE_SERIAL) {
        restore_settings();
        play(SUCCESS_TUNE);
    }
    return 0;
}
