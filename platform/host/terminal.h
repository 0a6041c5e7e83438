// The host terminal as the video display and keyboard of a machine.
#pragma once

#include <functional>
#include <memory>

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

// The escape's other commands: a key after Ctrl-] other than q and Ctrl-] is
// given to `f`, and is the program's when f gives false.
void set_host_escape(std::function<bool(unsigned char)> f);
// Takes what has been typed into the key source's queue, for later (a paused run).
void pump_host_keys();

// The terminal answered the question of its attributes (ESC [ c) and named sixel
// graphics (4) among them; the answer is taken out of the keys.
bool host_terminal_speaks_sixel();

// Puts a terminal that the key source set raw back as it was.
void restore_host_terminal();

}  // namespace platform
