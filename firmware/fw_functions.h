// The function codes of the four firmware service groups, each with the size
// of the parameter block the kit passes for it (function code, status, data).
// A block is built from one of these: fw_block b(fw::graphics::CURSOR).
#pragma once

#include <cstdint>

// A firmware function: its code and the size of its parameter block.
struct fw_function {
    uint8_t code;  // the function code, byte 0 of the block
    uint16_t block;  // bytes
};

namespace fw {

// The presence test of every group: 55h in byte 2 comes back AAh.
//@{
constexpr uint8_t PRESENCE_ASK = 0x55, PRESENCE_ANSWER = 0xAA;
//@}
// The presence test: function 0 of each group.
constexpr fw_function PRESENCE{0x00, 6};

// int 1Ah, AH = 87h.
namespace system {
constexpr fw_function GET_CONSOLE{0x01, 4};   // input selection at 2, its argument at 3
constexpr fw_function SET_CONSOLE{0x02, 4};  // input selection at 2, its argument at 3
constexpr fw_function GET_ROUTE{0x03, 4};     // console output route at 2
constexpr fw_function SET_ROUTE{0x04, 4};  // console output route at 2
constexpr fw_function SET_SCU_BAUD{0x05, 4};  // baud code at 2
constexpr fw_function GET_SCU_BAUD{0x06, 4};  // baud code at 2
constexpr fw_function AD_CHANNELS{0x0C, 8};   // count as a word at 6
constexpr fw_function AD_READ{0x0E, 6};       // 0 at 2, channel at 3; reading as a word at 4
constexpr fw_function TEMPERATURE{0x0D, 4};   // the sensor's raw reading as a word at 2

// Console input selections (byte 2 of SET_CONSOLE).
//@{
constexpr uint8_t INPUT_KEYBOARD = 0, INPUT_SERIAL = 1, INPUT_LCD = 2;
//@}
// Console output routes.
//@{
constexpr uint8_t ROUTE_VIDEO = 0, ROUTE_SERIAL = 1, ROUTE_LCD = 2, ROUTE_HELD = 3;
//@}
}  // namespace system

// int 1Ah, AH = 88h.
namespace setup {
constexpr fw_function LOAD_AS_SHIPPED{0x01, 2};  // loads the as-shipped set-up
constexpr fw_function RECORD{0x02, 2};  // records the working set-up
// Function 7 sets one parameter: its selector at 2, its value from 3. The
// block's size goes with what it carries.
constexpr fw_function SET_LCD_TYPE{0x07, 17};  // seven words
constexpr fw_function SET_LCD_MODE{0x07, 5};  // the LCD mode: a byte
constexpr fw_function SET_VALUE{0x07, 8};      // a byte, a word, or the contrast tweak's two words
}  // namespace setup

// int 10h, AH = 80h.
namespace display {
constexpr fw_function GET_CONTRAST{0x10, 4};   // a word at 2
constexpr fw_function SET_CONTRAST{0x11, 4};  // a word at 2
constexpr fw_function GET_BACKLIGHT{0x12, 4};  // a word at 2
constexpr fw_function SET_BACKLIGHT{0x13, 4};  // a word at 2
constexpr fw_function GET_TIMEOUT{0x14, 4};    // minutes, a byte at 2
constexpr fw_function SET_TIMEOUT{0x15, 4};  // minutes, a byte at 2
}  // namespace display

// int 10h, AH = 81h.
namespace graphics {
constexpr fw_function QUERY{0x00, 6};          // AAh at 2, display available at 3, level as a word at 4
constexpr fw_function GET_WINDOW{0x02, 20};    // text window x, y, width, height at 2, 4, 6, 8
constexpr fw_function SET_WINDOW{0x03, 20};  // text window x, y, width, height at 2, 4, 6, 8
constexpr fw_function CURSOR{0x05, 4};         // 0 hides, other values show; the state before comes back at 2
constexpr fw_function SET_PATTERN{0x09, 6};    // far pointer to 8 bytes at 2
constexpr fw_function FILL{0x0A, 10};          // x1, y1, x2, y2 at 2
constexpr fw_function LINE{0x0C, 15};          // start, end, line byte 10, mode 13, plane mask 14
constexpr fw_function BITMAP_COPY{0x0D, 28};   // rectangle 2, stride 10, bits 12, at 16/18, mode 26, planes 27
constexpr fw_function GRAPHICS_FONT{0x17, 12}; // width at 2, height at 3
constexpr fw_function DRAW_CHAR{0x19, 10};     // x 2, y 4, character 6, mode 8, planes 9
constexpr fw_function IMAGE_SIZE{0x1A, 14};    // rectangle 2; bytes as a double word at 10
constexpr fw_function SAVE_IMAGE{0x1B, 14};    // rectangle 2, far buffer at 10
constexpr fw_function RESTORE_IMAGE{0x1C, 6};  // far buffer at 2
// The graphics library's further functions.
constexpr fw_function SCREEN_SIZE{0x01, 8};        // width 2, height 4 (words), a byte at 6
constexpr fw_function INVERTED{0x04, 4};           // nonzero at 2: the display is inverted
constexpr fw_function BUILTIN_FONT{0x12, 14};      // font number at 2; its descriptor at 3..12
constexpr fw_function SET_TTY_FONT{0x13, 12};      // descriptor at 2..11
constexpr fw_function SET_TTY_WINDOW{0x15, 10};    // x1, y1, x2, y2 at 2
constexpr fw_function TTY_FONT{0x16, 12};          // descriptor at 2..11
constexpr fw_function SET_GRAPHICS_FONT{0x18, 12}; // descriptor at 2..11
constexpr fw_function PATTERN_FILL{0x20, 16};      // rectangle 2, far pattern 10, mode 14, planes 15
constexpr fw_function GET_TTY_STATE{0x21, 29};     // the 27-byte text state at 2..28
constexpr fw_function SET_TTY_STATE{0x22, 29};  // the 27-byte text state at 2..28
constexpr fw_function HAND_OVER{0x0F, 2};         // the console is given back (no fields)

// Cursor states as CURSOR writes them back.
//@{
constexpr uint8_t CURSOR_HIDDEN = 0x00, CURSOR_SHOWN = 0xFF;
//@}
}  // namespace graphics

}  // namespace fw
