// The host terminal as the video display and keyboard of a machine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/machine/keyboard.h"
#include "platform/machine/video.h"

namespace platform {

// Console output to the host's standard output and error. On a terminal,
// cursor moves and clears become terminal sequences; into a pipe or file, the
// text goes as the program wrote it but for the CR of each CR LF, which is
// dropped so the lines read as the host's own; only a screen laid out by cursor
// moves is made lines.
std::shared_ptr<VideoSink> host_video_sink();

// Keys from the host's standard input: a terminal in raw mode (function keys,
// arrows and Alt turned into the PC's scan codes), or the bytes of a pipe. On a
// terminal Ctrl-] then q ends the run (as SIGTERM: exit code 143), Ctrl-] twice
// types one Ctrl-].
// Null when standard input gives nothing (closed, or /dev/null).
std::shared_ptr<KeySource> host_key_source();

// For a run held in host code: reads ahead what the terminal has (the key source still gets it)
// and says whether the host escape, Ctrl-] then q, is among it.
bool host_escape_typed();

// Writes out what the video display's standard output and error hold back (the host's own
// notes on standard error come after it).
void flush_host_output();

// What the PC's screen shows for a character code (code page 437), as UTF-8,
// and the terminal's colours for a text attribute (grey on black: the
// terminal's own).
const char* screen_glyph(uint8_t c);
std::string attr_colours(int attr);

// The escape's other commands: a key after Ctrl-] other than q and Ctrl-] is
// given to `f`, and is the program's when f gives false.
void set_host_escape(std::function<bool(unsigned char)> f);
// Takes what has been typed into the key source's queue, for later (a paused run).
void pump_host_keys();

// The terminal answered the question of its attributes (ESC [ c) and named sixel
// graphics (4) among them; the answer is taken out of the keys.
bool host_terminal_speaks_sixel();

// Puts a terminal that the key source set raw back as it was (what is held back written first).
void restore_host_terminal();

}  // namespace platform
