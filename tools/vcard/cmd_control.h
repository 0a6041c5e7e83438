// Commands for the program running on a card, through its live channel.
#pragma once

#include <string>
#include <vector>

// vcard stop|pause|go DIR and vcard pace DIR FACTOR.
int vcard_control(const std::string& command, const std::vector<std::string>& a);
// A reset of a card in use, through its channel: false when no program answers.
bool reset_running(const std::string& dir);
