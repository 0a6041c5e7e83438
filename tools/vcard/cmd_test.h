// vcard test: runs scenario files (docs/scenarios.md).
#pragma once

#include <string>
#include <vector>

int vcard_test(const std::vector<std::string>& args);
