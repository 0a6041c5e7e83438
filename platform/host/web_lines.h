// VORN_COM1=web, VORN_SCU=web: a serial line whose far end is a pane of the workbench page
// (vcard serve). The page keeps a pty for each line ticked on a card's (or the PC's) panel and
// names it in that panel's folder, web.scu or web.com1 to web.com4; a program started anywhere
// joins the pane through it, as it would join tty:DEVICE.
#pragma once

#include <string>

namespace platform {

// The pty the page holds for `line` ("SCU", "COM1".."COM4") of the panel whose folder is `folder`
// (a card folder, or the PC's VORN_LIVE folder). Throws std::invalid_argument naming `var` when
// no page holds one there.
std::string web_line_device(const std::string& folder, const std::string& line, const std::string& var);

// The file that names it: FOLDER/web.scu, FOLDER/web.com1, ...
std::string web_line_file(const std::string& folder, const std::string& line);

}  // namespace platform
