// Temporary files are named after the file they become and the process that
// writes them: NAME.new.PID. One that a killed process left behind is known
// by its process number, which no longer exists.
#pragma once

#include <string>

namespace platform {

// NAME.new.PID for this process.
std::string temp_name_for(const std::string& name);

// `entry` (a name in a folder) is a temporary file of `base` (of any file
// when `base` is empty; the base compared without regard to case) whose
// process has ended. A live process's file, or any other name, is not.
bool stale_temp(const std::string& entry, const std::string& base = "");

}  // namespace platform
