// The PC BIOS video (int 10h) and keyboard (int 16h) services as the
// text-screen utilities use them: the screen cleared, the cursor placed, text
// written by teletype, keys tested and read. Rows and columns count from 1, as
// the utilities lay out their screens.
#pragma once

#include <cstdint>
#include <string_view>

// Clears the screen.
void bios_clear_screen();
// Puts the cursor at a column and row, counted from 1.
void bios_gotoxy(int column, int row);
// Teletype output; a '\n' is written as CR LF.
void bios_write(std::string_view text);

// A key is waiting (int 16h function 1).
bool bios_key_waiting();
// The next key code, scan code high and character low (int 16h function 0).
uint16_t bios_read_key();
