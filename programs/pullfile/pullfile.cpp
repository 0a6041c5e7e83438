// pullfile: fetches one file from a file server over a PC's UART.
//   PULLFILE RF LF PORT [BR] [Q]
#include "cmdline/cmdline.h"
#include "platform/dos.h"
#include "serial/client_args.h"
#include "serial/serial_port.h"
#include "serial/xfer.h"

namespace {

[[noreturn]] void usage() {
    cmdline::usage(2,
                   "\nUSAGE: \nPULLFILE RF LF PORT [BR] [Q]\nRF is remote file\nLF is local file\nPORT is HEX port loc\n"
                   "BR is opt baud rate\nQ opt aborts server\n");
}

[[noreturn]] void fail(const char* message) { cmdline::fail(2, dos::format("\n\a%s\n", message), cmdline::to::OUT); }

}  // namespace

int pullfile_main(const platform::Args& args) {
    if (args.size() < 3) usage();
    client_args c;
    take_names(args, c);
    uint16_t port;
    if (!hex_value(args[2], port) || port > 0x3FF || port < 0x100) usage();
    if (!parse_rate_and_quit(args, 3, c)) usage();

    uart_open(port);
    uart_set_rate(port, c.rate);
    xfer_engine engine(xfer_link::plain_uart_client(port), fail);
    engine.receive_file(c.remote, c.local, c.quiet, c.quit);
    if (!c.quiet) dos::out("Receive OK\n");
    return 0;
}
