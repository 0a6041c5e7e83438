// LCD graphics group (int 10h, AH = 81h).
#include "platform/card/card_firmware.h"
#include "platform/machine/machine.h"

namespace platform {

void CardFirmware::graphics_service(FwBlock& b) {
    switch (b.function()) {
    case 0x00:  // query: present, display available, graphics level
        b.set(2, 0xAA);
        b.set(3, (m_.profile().display_available && !faults_.display_unavailable) ? 1 : 0);
        b.setw(4, gfx_level());
        break;
    case 0x01:  // screen size; byte 6: the number of planes
        b.setw(2, lcd_.width());
        b.setw(4, lcd_.height());
        b.set(6, 2);
        break;
    case 0x02:  // text window: x, y, width, height in pixels
        b.setw(2, uint16_t(console_.x));
        b.setw(4, uint16_t(console_.y));
        b.setw(6, uint16_t(console_.w));
        b.setw(8, uint16_t(console_.h));
        break;
    case 0x03:
    case 0x15: {
        int x = b.getw(2), y = b.getw(4), w = b.getw(6), h = b.getw(8);
        if (w == 0 || h == 0 || x + w > lcd_.width() || y + h > lcd_.height()) {
            b.status(fw_status::BAD_VALUE);
            return;
        }
        console_.set_window(x, y, w, h);
        break;
    }
    case 0x05: {  // cursor: 0 hide, FFh show; the state before comes back
        uint8_t want = b.get(2);
        b.set(2, console_.cursor_shown ? 0xFF : 0x00);
        console_.cursor_shown = want != 0;
        break;
    }
    default: b.status(fw_status::BAD_FUNCTION); return;
    }
    b.status(fw_status::OK);
}

}  // namespace platform
