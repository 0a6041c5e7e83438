// The LCD as a sixel image, for terminals that draw pixels (libsixel): each
// LCD pixel a `scale` x `scale` square, in the colours of lcd.png under the
// frame's backlight.
#pragma once

#include <string>

#include "platform/host/lcd_frame.h"

namespace platform {

// The image as terminal bytes (a DCS sixel sequence); empty if libsixel fails.
std::string sixel_image(const LcdFrame& f, int scale, bool blink_shown);

}  // namespace platform
