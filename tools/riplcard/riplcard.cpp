// riplcard: the card firmware's RIPL client on a host tty or pty.
//
//   riplcard DEVICE [--out FILE] [--once] [--sysid TEXT] [--point boot|mfg] [--faults LIST]
//
// It answers a bootfeed that searches on the other end of DEVICE, echoes the
// header and the image and writes each image it receives to FILE. On a pty
// there is no break and no bit timing: the search is found by its bytes and
// nothing is paced. With --once it ends after the first whole exchange:
// exit 0 when both check words held, 1 when not. 2 is a usage or device error.
#include "help_text.h"
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/lines/tty_line.h"
#include "platform/machine/machine.h"
#include "platform/lines/ripl_client.h"

namespace {

volatile sig_atomic_t stop = 0;
void on_signal(int) { stop = 1; }

uint64_t wall_ns() {
    using namespace std::chrono;
    return uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

const char* const USAGE =
    "usage: riplcard DEVICE [--out FILE] [--once] [--sysid TEXT] [--point boot|mfg] [--faults LIST]\n"
    "       riplcard --help | -h | --version\n"
    "The card firmware's RIPL client on a host tty or pty, for bootfeed on the other end\n"
    "(docs/serial-lines.md). Exit codes: 0 an image with good check words (--once), 1 a check\n"
    "word that failed, 2 usage or device error.\n";

int usage() {
    fputs(USAGE, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (int answered = help::answer_long_option("riplcard", argc, argv); answered >= 0) return answered;
    std::string device, out, faults;
    bool once = false;
    platform::RiplClient::Options opt;
    opt.paced = false;
    opt.reply_delay_ns = 0;
    opt.echo_delay_ns = 0;
    opt.switch_delay_ns = 0;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            fputs(USAGE, stdout);
            return 0;
        }
        try {
            if (a == "--out") out = value();
            else if (a == "--once") once = true;
            else if (a == "--sysid") opt.sysid = value();
            else if (a == "--faults") faults = value();
            else if (a == "--point") {
                std::string p = value();
                if (p == "boot") opt.point = "Vorn RIPL boot.";
                else if (p == "mfg") opt.point = "Vorn RIPL mfg.";
                else throw std::invalid_argument("--point is boot or mfg, not " + p);
            } else if (!a.empty() && a[0] == '-') throw std::invalid_argument("unknown option " + a);
            else if (device.empty()) device = a;
            else throw std::invalid_argument("one device only");
        } catch (const std::exception& e) {
            fprintf(stderr, "riplcard: %s\n", e.what());
            return usage();
        }
    }
    if (device.empty()) return usage();

    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    try {
        platform::TtyLine tty(device);
        platform::RiplClient client(opt);
        client.faults = platform::RiplClientFaults::parse(faults);
        int done = 0;
        while (!stop) {
            struct pollfd pf{tty.fd(), POLLIN, 0};
            poll(&pf, 1, 20);
            uint64_t now = wall_ns();
            std::string got = tty.read_now();
            // A hang-up ends every poll at once: it is the end of the line, not a quiet one.
            if (got.empty() && (pf.revents & POLLHUP)) tty.check_hang_up();
            for (char c : got) client.transmit(uint8_t(c), now);
            while (auto b = client.receive(now)) tty.write_all(&b->value, 1);
            if (client.completed == done) continue;
            done = client.completed;
            bool good = client.header_ok && client.image_ok;
            unsigned seg = client.header[2] | client.header[3] << 8, off = client.header[0] | client.header[1] << 8;
            printf("riplcard: %zu bytes for %04X:%04X, check words %s\n", client.image.size(), seg, off,
                   good ? "good" : "BAD");
            fflush(stdout);
            if (!out.empty()) {
                std::ofstream f(out, std::ios::binary | std::ios::trunc);
                f.write(reinterpret_cast<const char*>(client.image.data()), std::streamsize(client.image.size()));
                if (!f) throw std::runtime_error("cannot write " + out);
            }
            if (once) return good ? 0 : 1;
        }
        return 0;
    } catch (const std::exception& e) {
        fprintf(stderr, "riplcard: %s\n", e.what());
        return 2;
    } catch (const platform::RunStopped& s) {
        fprintf(stderr, "riplcard: %s\n", s.why.c_str());
        return 2;
    }
}
