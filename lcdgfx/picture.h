// Pictures that a program draws for itself when it starts: w x h pixels, one
// bit each from ink(x, y), rows top to bottom, most significant bit leftmost.
// A small one goes in the program's data; one of more than 16 KB on the far
// heap, as a large constant would have its own segment.
#pragma once

#include <cstdint>
#include <functional>

#include "lcdgfx/lcdgfx.h"

// A w x h picture, each pixel set where ink(x, y) is true.
PictureRec MakePicture(uint16_t w, uint16_t h, const std::function<bool(int x, int y)>& ink);

// A counted busy wait, as the demonstrations pause: each round reads a word
// of memory, so it takes the card's time for it.
void BusyWait(uint32_t rounds);
