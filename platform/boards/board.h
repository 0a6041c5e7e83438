// The board builder: a machine's devices, made from what its profile says
// the board has fitted (Profile::capabilities). Each fitting is one entry in
// board.cpp's table; the machine and the card parts know nothing of each other.
#pragma once

#include <memory>

#include "platform/common/profile.h"
#include "platform/machine/machine.h"

namespace platform {

// The machine of a profile, with its devices fitted and wired, powered on.
std::unique_ptr<Machine> make_machine(const Profile& p);

}  // namespace platform
