// The PC BIOS services of the model: video (int 10h), keyboard (int 16h),
// time of day (int 1Ah), Ctrl-Break (int 1Bh), and DOS (int 21h, 23h).
#pragma once

#include "platform/machine/video.h"
#include "platform/platform.h"

namespace platform {

class Machine;

void install_pc_bios(Machine& m);
// The services behind int 10h and int 1Ah, for a board's firmware to fall back on.
void pc_bios_video(Machine& m, Regs& r);
void pc_bios_time(Machine& m, Regs& r);

}  // namespace platform
