/*
 * Gives a machine's COM ports what the user's settings name, by handing each port's Uart8250 a
 * line end or by marking its slot empty. The environment function reads one variable per port and
 * passes its text to connect_com_port, which compares it with the known forms and throws when none
 * fits. The result tells the caller whether a host device is involved.
 */
#include "platform/host/com_lines.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/host/web_lines.h"
#include "platform/lines/loopback.h"
#include "platform/lines/tty_line.h"
#include "platform/machine/machine.h"
#include "platform/lines/ripl_client.h"
#include "platform/machine/uart8250.h"

namespace platform {

bool connect_com_port(Machine& m, int n, const std::string& given) {
    Uart8250* u = com_uart(m, n);
    std::string var = "VORN_COM" + std::to_string(n);
    // web: the pane of the workbench's PC panel, whose folder VORN_LIVE names.
    std::string setting = given;
    // "web" is rewritten as a tty: setting, so from here on it takes the same path as a device the
    // user named.
    if (given == "web") {
        const char* live = getenv("VORN_LIVE");
        setting = "tty:" + web_line_device(live ? live : "", "COM" + std::to_string(n), var);
    }
    if (!u) throw std::invalid_argument(var + ": this machine has no COM" + std::to_string(n) + " slot");
    if (setting == "none") {
        u->set_fitted(false);
        return false;
    }
    if (setting == "loopback") {
        u->connect(std::make_shared<Loopback>());
        return false;
    }
    if (setting == "ripl" || setting.rfind("ripl:", 0) == 0) {
        auto c = std::make_shared<RiplClient>();
        // The faults start after the five characters of "ripl:", so ripl:bad-echo=0 passes on
        // "bad-echo=0"; a bare "ripl" or "ripl:" leaves the client's faults as constructed.
        if (setting.size() > 5) c->faults = RiplClientFaults::parse(setting.substr(5));
        u->connect(c);
        return false;
    }
    // A bare "tty:" names no device and falls through to the throw.
    if (setting.rfind("tty:", 0) == 0 && setting.size() > 4) {
        auto tty = std::make_shared<TtyLine>(setting.substr(4));
        tty->attach(m.clock().pacer());
        u->connect(tty);
        return true;
    }
    throw std::invalid_argument(var + " is tty:DEVICE, web, ripl[:FAULTS], loopback or none, not " + setting);
}

bool connect_com_ports_from_environment(Machine& m) {
    bool host_device = false;
    for (int n = 1; n <= 4; n++) {
        std::string var = "VORN_COM" + std::to_string(n);
        const char* v = getenv(var.c_str());
        // An empty variable counts as unset. The |= still connects the later ports once one has
        // returned true.
        if (v && *v) host_device |= connect_com_port(m, n, v);
    }
    return host_device;
}

}  // namespace platform
