// What each COM port of the PC is connected to, as the user names it:
//
//   VORN_COM1=tty:/dev/ttyUSB0     a serial device or pty of the host
//   VORN_COM1=web                  a pane of the workbench's PC panel (web_lines.h; VORN_LIVE)
//   VORN_COM2=ripl                 the card firmware's RIPL client, in the same run
//   VORN_COM2=ripl:bad-echo=0      ... with faults (docs/serial-lines.md)
//   VORN_COM3=loopback             a plug joining transmit to receive
//   VORN_COM4=none                 an empty slot: no UART (its ports read 0xFF)
//
// Unset, a COM port has its UART and nothing on the line.
#pragma once

#include <string>

namespace platform {

class Machine;

// Connects COM port n (1 to 4) as `setting` says. Throws std::invalid_argument
// for a setting it does not know, std::runtime_error for a device it cannot use.
// Returns true when the line end is a host device (the run must then keep
// to the wall clock).
bool connect_com_port(Machine& m, int n, const std::string& setting);

// The four VORN_COMn variables; true when any of them names a host device.
bool connect_com_ports_from_environment(Machine& m);

}  // namespace platform
