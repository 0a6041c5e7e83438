// vcard serve: the workbench page in a browser.
#pragma once

#include <string>
#include <vector>

int vcard_serve(const std::vector<std::string>& a);
