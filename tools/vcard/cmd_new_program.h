// vcard new-program: a card program's project of one's own, on an installed kit.
#pragma once

#include <string>
#include <vector>

// vcard new-program DIR [--model M]: writes the project into DIR (new or empty); 0 when done.
int new_program(const std::vector<std::string>& a);
