// vcard's commands for a card while a program runs on it, through the card's
// live channel: watch its LCD, turn its analog inputs, press its keys.
#pragma once

#include <string>
#include <vector>

int vcard_watch(const std::vector<std::string>& args);
int vcard_input(const std::vector<std::string>& args);
int vcard_keys(const std::vector<std::string>& args);
