// Set-up group (int 1Ah, AH = 88h): the working and recorded set-up.
#include "platform/card/card_firmware.h"

namespace platform {

void CardFirmware::setup_service(FwBlock& b) {
    switch (b.function()) {
    case 0x00:
        if (b.get(2) == 0x55) b.set(2, 0xAA);
        break;
    default: b.status(fw_status::BAD_FUNCTION); return;
    }
    b.status(fw_status::OK);
}

}  // namespace platform
