// scanprint: scan the card's keypad matrix through its 8255 interface and
// print the number of each key pressed, with a click; a key held down long
// enough ends the program.
#include "platform/dos.h"

namespace {

constexpr uint16_t CLICK = 0x35, COLUMNS = 0x38, ROWS = 0x39, CONTROL = 0x3B;
constexpr uint8_t NO_ROW = 0x3F;

// A counted busy wait, as long as the card's processor takes for it.
void busy_count(long n) {
    for (volatile long i = 1; i <= n;) i = i + 1;
}

uint8_t read_rows() { return platform::inp(ROWS) & NO_ROW; }

// The first key number of a row, from a reading with one row low; 64 for any other.
int row_base(uint8_t rows) {
    switch (rows) {
    case 0x3E: return 0;
    case 0x3D: return 6;
    case 0x3B: return 12;
    case 0x37: return 18;
    case 0x2F: return 24;
    case 0x1F: return 30;
    default: return 64;
    }
}

void click() {
    platform::outp(CLICK, 0xFF);
    busy_count(3000);
    platform::outp(CLICK, 0);
}

}  // namespace

int scanprint_main(const platform::Args&) {
    platform::outp(CONTROL, 0x8A);  // A out, B in, C upper in and lower out, all mode 0
    uint32_t idle = 0;
    while (idle < 35000) {
        for (int column = 0; column < 6; column++) {
            platform::outp(COLUMNS, uint8_t((1 << column) ^ 0x3F));
            busy_count(200);
            uint8_t rows = read_rows();
            if (rows == NO_ROW) continue;
            click();
            dos::printf("Scanprint %d\n", row_base(rows) + column);
            idle = 0;
            while (idle < 40000 && read_rows() != NO_ROW) idle++;
        }
    }
    return 0;
}
