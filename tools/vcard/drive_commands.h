// vcard's commands for the files on a card's RAMdisk drives, without mtools:
// list a folder (cmd_ls.cpp), copy a file off the card or onto it (cmd_cp.cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/fat/fat_volume.h"
#include "platform/machine/machine.h"

int vcard_ls(const std::vector<std::string>& args);
int vcard_cp(const std::vector<std::string>& args);

// A name on one of the machine's RAMdisk drives ("D:\SUB\FILE.TXT"): its
// volume and the path below its root, names as DOS has them. Throws
// std::invalid_argument naming what is wrong.
struct DriveName {
    std::shared_ptr<platform::fat::Volume> volume;
    platform::fat::Volume::Path path;
    char letter = 0;
};
DriveName drive_name(platform::Machine& m, const std::string& name);
bool names_a_drive(const std::string& name);  // begins with a letter and a colon
// A DOS error code as a few words.
std::string dos_error_text(int code);
