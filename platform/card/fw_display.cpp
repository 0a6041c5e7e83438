// Display hardware group (int 10h, AH = 80h): contrast, backlight, timeout.
#include "platform/card/card_firmware.h"

namespace platform {

void CardFirmware::display_service(FwBlock& b) {
    switch (b.function()) {
    case 0x00:  // presence
        if (b.get(2) == 0x55) b.set(2, 0xAA);
        break;
    case 0x10: b.setw(2, lcd_.contrast); break;
    case 0x11: lcd_.contrast = b.getw(2); break;
    case 0x12: b.setw(2, lcd_.backlight); break;
    case 0x13: lcd_.backlight = b.getw(2); break;
    case 0x14: b.set(2, lcd_.timeout_minutes); break;
    case 0x15: lcd_.timeout_minutes = b.get(2); break;
    default: b.status(fw_status::BAD_FUNCTION); return;
    }
    b.status(fw_status::OK);
}

}  // namespace platform
