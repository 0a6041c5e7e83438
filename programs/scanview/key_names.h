// Readable names of keyboard BIOS key codes (scan code high, character low).
#pragma once

#include <cstdint>
#include <string>

std::string key_name(uint16_t code);
