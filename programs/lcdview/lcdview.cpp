// lcdview: show a 128 x 64 picture file on the LCD until a key is pressed,
// the upper half blinking, the lower half mixed with ROM bytes in plane 1.
#include "cmdline/cmdline.h"
#include "firmware/fw.h"
#include "platform/dos.h"

using platform::FarPtr;

namespace {

constexpr uint16_t PICTURE_BYTES = 1024;  // 64 rows of 16 bytes
constexpr uint16_t STRIDE = 16;

struct Rect {
    uint16_t x1, y1, x2, y2;
};
constexpr Rect UPPER{0, 0, 127, 31}, LOWER{0, 32, 127, 63};

void put_rect(fw_block& b, uint16_t at, const Rect& r) {
    b.setw(at, r.x1), b.setw(at + 2, r.y1), b.setw(at + 4, r.x2), b.setw(at + 6, r.y2);
}

// Bitmap copy (function 0Dh) of the rectangle r of a bitmap to the same place on the LCD.
void copy_bitmap(const Rect& r, FarPtr bits, uint8_t mode, uint8_t planes) {
    fw_block b(fw::graphics::BITMAP_COPY);
    put_rect(b, 2, r);
    b.setw(10, STRIDE);
    b.setp(12, bits);
    b.setw(16, r.x1), b.setw(18, r.y1);
    b.set(26, mode), b.set(27, planes);
    fw_graphics_call(b.ptr());
}

// The bytes needed to save r (function 1Ah), or -1 when the call fails.
long image_size(const Rect& r) {
    fw_block b(fw::graphics::IMAGE_SIZE);
    put_rect(b, 2, r);
    if (fw_graphics_call(b.ptr()) != 0) return -1;
    return long(int32_t(b.getd(10)));
}

bool save_image(const Rect& r, FarPtr buf) {
    fw_block b(fw::graphics::SAVE_IMAGE);
    put_rect(b, 2, r);
    b.setp(10, buf);
    return fw_graphics_call(b.ptr()) == 0;
}

void restore_image(FarPtr buf) {
    fw_block b(fw::graphics::RESTORE_IMAGE);
    b.setp(2, buf);
    fw_graphics_call(b.ptr());
}

}  // namespace

int lcdview_main(const platform::Args& args) {
    if (args.empty())
        cmdline::usage(1, "\nPlease specify a file name.\nType <CR> when done viewing.\n", cmdline::to::ERR);
    FarPtr picture = platform::static_alloc(PICTURE_BYTES);
    int f = dos::open(args[0], dos::OpenMode::Read, false);
    if (f < 0) error_exit("\n\aFile not found.\n");
    long got = dos::read(f, picture, PICTURE_BYTES);
    dos::close(f);
    if (got < PICTURE_BYTES) error_exit(dos::format("\n\aFile < %hu bytes.\n", (unsigned short)PICTURE_BYTES).c_str());

    uint16_t level = lcd_console_open();

    uint8_t cursor_before;
    if (fw_cursor(fw::graphics::CURSOR_HIDDEN, &cursor_before) != 0) error_exit_routed_back("\n\aCan't hide cursor.\n");

    copy_bitmap(UPPER, picture, 0x80, 0);  // blinking

    FarPtr saved{};
    if (level >= 1) {
        long size = image_size(LOWER);
        if (size >= 1 && size <= 0xFFEF) {
            saved = platform::farmalloc(uint32_t(size));
            if (!saved.null() && !save_image(LOWER, saved)) {
                platform::farfree(saved);
                saved = FarPtr{};
            }
        }
    }

    copy_bitmap(LOWER, picture, 0, 2);
    copy_bitmap(LOWER, platform::MK_FP(0xF000, 0xC000), 0, 1);

    dos::getch();

    if (!saved.null()) {
        restore_image(saved);
        platform::farfree(saved);
    }
    if (fw_cursor(cursor_before) != 0) error_exit_routed_back("\n\aCan't restore cursor.\n");
    return 0;
}
