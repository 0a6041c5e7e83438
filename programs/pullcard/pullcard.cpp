// pullcard: fetches one file into a V40 card over its serial unit, on the
// echoed link. While it runs it takes the serial unit from the firmware and
// gives it back after; it reports the end of its work with tones.
//   PULLCARD RF LF [BR] [Q]
#include "cmdline/cmdline.h"
#include "firmware/fw.h"
#include "platform/dos.h"
#include "serial/client_args.h"
#include "serial/serial_port.h"
#include "serial/xfer.h"

namespace {

using fw::system::ROUTE_HELD;
using fw::system::ROUTE_SERIAL;

struct saved_settings {
    uint8_t baud_code = 0;
    fw_console_state console;
} saved;
speaker_gate gate = speaker_gate::PORT_61;

struct note {
    uint16_t divisor, length;
};
constexpr note SUCCESS_TUNE[] = {{1000, 50}, {1200, 25}, {800, 50}, {1200, 25}, {1000, 50}, {800, 25}};
constexpr note ERROR_TONES[] = {{800, 50}, {1200, 25}};

[[noreturn]] void usage() {
    cmdline::usage(2,
                   "\nUSAGE: \nPULLCARD RF LF [BR] [Q]\nRF is remote file\nLF is local file\nBR is opt baud rate\n"
                   "Q opt aborts server\n");
}

void save_settings() {
    saved.baud_code = fw_system_get(fw::system::GET_SCU_BAUD);
    saved.console = fw_save_console();
}

void restore_settings() {
    fw_system_set(fw::system::SET_SCU_BAUD, saved.baud_code);
    fw_restore_console(saved.console);
}

template <size_t N>
void play(const note (&notes)[N]) {
    for (const note& n : notes) tone(n.divisor, n.length, gate);
}

[[noreturn]] void fail(const char*) {
    dos::out("\n");
    if (saved.console.route == ROUTE_SERIAL) restore_settings();
    play(ERROR_TONES);
    fw_cursor(fw::graphics::CURSOR_SHOWN);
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
    fw_cursor(fw::graphics::CURSOR_HIDDEN);
    if (saved.console.route == ROUTE_SERIAL) {
        // The serial console gives the line up: output held, keyboard off.
        fw_system_set(fw::system::SET_ROUTE, ROUTE_HELD);
        fw_system_set(fw::system::SET_CONSOLE, fw::system::INPUT_LCD, 0);
    }
    if (!scu_open()) fail("");
    scu_set_rate(c.rate);  // a rate the unit lacks leaves it at 9600

    xfer_engine engine(xfer_link::echoed_scu_client(), fail);
    engine.receive_file(c.remote, c.local, c.quiet, c.quit);
    if (!c.quiet) dos::out("Receive OK\n");
    fw_cursor(fw::graphics::CURSOR_SHOWN);
    if (saved.console.route == ROUTE_SERIAL) {
        restore_settings();
        play(SUCCESS_TUNE);
    }
    return 0;
}
