#include "platform/host/com_lines.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/host/tty_line.h"
#include "platform/machine/machine.h"
#include "platform/machine/ripl_client.h"
#include "platform/machine/uart8250.h"

namespace platform {

bool connect_com_port(Machine& m, int n, const std::string& spec) {
    Uart8250* u = com_uart(m, n);
    std::string var = "VORN_COM" + std::to_string(n);
    if (!u) throw std::invalid_argument(var + ": this machine has no COM" + std::to_string(n) + " slot");
    if (spec == "none") {
        u->set_fitted(false);
        return false;
    }
    if (spec == "loopback") {
        u->connect(std::make_shared<Loopback>());
        return false;
    }
    if (spec == "ripl" || spec.rfind("ripl:", 0) == 0) {
        auto c = std::make_shared<RiplClient>();
        if (spec.size() > 5) c->faults = RiplClientFaults::parse(spec.substr(5));
        u->connect(c);
        return false;
    }
    if (spec.rfind("tty:", 0) == 0 && spec.size() > 4) {
        u->connect(std::make_shared<TtyLine>(spec.substr(4)));
        return true;
    }
    throw std::invalid_argument(var + " is tty:DEVICE, ripl[:FAULTS], loopback or none, not " + spec);
}

bool connect_com_ports_from_environment(Machine& m) {
    bool host_device = false;
    for (int n = 1; n <= 4; n++) {
        std::string var = "VORN_COM" + std::to_string(n);
        const char* v = getenv(var.c_str());
        if (v && *v) host_device |= connect_com_port(m, n, v);
    }
    return host_device;
}

}  // namespace platform
