// System group (int 1Ah, AH = 87h): console selection and route, SCU rate, A/D
// converter and temperature sensor.
#include "platform/card/card_firmware.h"

namespace platform {

// Request and reply share the one block, so a getter writes its result over the request bytes. A
// branch that fails sets its own status and returns at once; leaving the switch by break means
// success and reaches the OK at the end.
void CardFirmware::system_service(FwBlock& b) {
    switch (b.function()) {
    case 0x00:
        if (b.get(2) == 0x55) b.set(2, 0xAA);
        break;
    case 0x01:
        b.set(2, console_sel[0]);
        b.set(3, console_sel[1]);
        break;
    case 0x02:  // 0 keyboard and video, 1 serial console, 2 LCD and keypad; (2, 0) disables the keyboard
        if (b.get(2) > 2) {
            b.status(fw_status::BAD_VALUE);
            return;
        }
        console_sel[0] = b.get(2);
        console_sel[1] = b.get(3);
        break;
    case 0x03: b.set(2, route); break;
    case 0x04:
        if (b.get(2) > 3) {
            b.status(fw_status::BAD_VALUE);
            return;
        }
        route = b.get(2);
        break;
    case 0x05:
        if (b.get(2) > 15) {
            b.status(fw_status::BAD_VALUE);
            return;
        }
        scu_baud = b.get(2);
        break;
    case 0x06: b.set(2, scu_baud); break;
    // Without a converter the channel count reads 0 and the call still succeeds, while 0x0D fails.
    case 0x0C: b.setw(6, uint16_t(analog ? analog->channels() : 0)); break;
    case 0x0D:
        if (!analog) {
            b.status(fw_status::FAILED);
            return;
        }
        b.setw(2, analog->convert_temperature());
        break;
    case 0x0E:
        // The null test must stand before channels() is called. Channel numbers start at 0, so
        // with 8 channels 7 is the last one accepted.
        if (b.get(2) != 0 || !analog || b.get(3) >= analog->channels()) {
            b.status(fw_status::BAD_VALUE);
            return;
        }
        b.setw(4, analog->convert(b.get(3)));
        break;
    default: b.status(fw_status::BAD_FUNCTION); return;
    }
    b.status(fw_status::OK);
}

}  // namespace platform
