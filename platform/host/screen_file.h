// The PC's 80 x 25 text screen as files a person and a program can read:
//
//   screen.txt   25 lines of 80 characters, each code page 437 character
//                in UTF-8 (code 0 as a blank), every line ended by LF
//   screen.attr  25 lines of 80 attributes, two upper-case hexadecimal
//                digits each (07: grey on black), every line ended by LF
//
// After every run the card folder holds both, as the run left the screen
// (and so does the PC's folder, VORN_PC, after a PC-side run). While a program
// runs on a card, live.screen in the card folder holds the two one after the
// other (50 lines), replaced as live.lcd is when the screen changes.
#pragma once

#include <optional>
#include <string>

#include "platform/machine/video.h"

namespace platform {

constexpr const char* SCREEN_TEXT = "screen.txt";
constexpr const char* SCREEN_ATTR = "screen.attr";
constexpr const char* LIVE_SCREEN = "live.screen";

struct ScreenFiles {
    std::string text, attrs;  // screen.txt and screen.attr as they stand
    bool operator==(const ScreenFiles&) const = default;
};

ScreenFiles screen_files(const VideoDisplay& v);
// Both written beside each other in `dir`, each atomically; throws CardError.
void write_screen_files(const std::string& dir, const VideoDisplay& v);
// Reads both from `dir`; nothing when they are not there.
std::optional<ScreenFiles> read_screen_files(const std::string& dir);
// The live form (text, then attributes) and back; nothing for a torn or foreign file.
std::string live_screen_bytes(const ScreenFiles& s);
std::optional<ScreenFiles> parse_live_screen(const std::string& bytes);
// The screen the running program last published in the card folder, when it
// is newer than the card's state file.
std::optional<ScreenFiles> read_live_screen(const std::string& dir);

// The screen for a terminal: its lines with the attributes' colours (none
// with `colours` false: the text as screen.txt has it). Throws
// std::invalid_argument when the two files do not make a 80 x 25 screen.
std::string screen_for_terminal(const ScreenFiles& s, bool colours);

}  // namespace platform
