// vcard's commands for the PC text screen a run leaves in a folder (a card's,
// or the PC's VORN_PC): print it, or follow it while a program runs.
#pragma once

#include <string>
#include <vector>

// vcard screen DIR [--plain]
int vcard_screen(const std::vector<std::string>& args);
// vcard watch DIR --screen [--once]
int vcard_watch_screen(const std::vector<std::string>& args);
