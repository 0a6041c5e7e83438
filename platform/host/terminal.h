// The host terminal as the video display and keyboard of a machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine/keyboard.h"
#include "platform/machine/video.h"

namespace platform {

// Console output to the host's standard output and error. On a terminal,
// cursor moves and clears become terminal sequences; into a pipe or file, the
// CR of each CR LF is dropped so the lines read as the host's own, and a line
// rewritten after a lone CR gives each of its forms as a line.
std::shared_ptr<VideoSink> host_video_sink();

// Keys from the host's standard input: a terminal in raw mode (function keys,
// arrows and Alt turned into the PC's scan codes), or the bytes of a pipe. On a
// terminal Ctrl-] then q ends the run (as SIGTERM: exit code 143), Ctrl-] twice
// types one Ctrl-].
// Null when standard input gives nothing (closed, or /dev/null).
std::shared_ptr<KeySource> host_key_source();

// What the PC's screen shows for a character code (code page 437), as UTF-8,
// and the terminal's colours for a text attribute (grey on black: the
// terminal's own).
const char* screen_glyph(uint8_t c);
std::string attr_colours(int attr);

// Puts a terminal that the key source set raw back as it was.
void restore_host_terminal();

}  // namespace platform
