// The DOS of the model: drives mapped to host folders, file handles with text
// mode, the console device, keyboard functions with the Ctrl-C check, and the
// int 21h functions that programs raise themselves.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fat/fat_volume.h"
#include "platform/host/drive_root.h"
#include "platform/machine/video.h"
#include "platform/platform.h"

namespace platform {

class Machine;

struct Drive {
    Drive(std::string root = {}, std::string folder = "\\") : host_root(std::move(root)), cwd(std::move(folder)) {}
    std::string host_root;   // host folder that is the drive's root
    std::string cwd = "\\";  // current directory on the drive, DOS form
    // A RAMdisk unit's file system in place of a host folder.
    std::shared_ptr<fat::Volume> fat;
};

// One entry that find first / find next gives.
struct FoundEntry {
    std::string name;  // NAME.EXT
    uint8_t attr = 0;
    fat::Stamp stamp;
    uint32_t size = 0;
};

struct DosName {
    DriveRoot drive;
    DosPath path;
};

class Dos {
public:
    explicit Dos(Machine& m) : m_(m) {}

    void set_drive(char letter, Drive d);
    void remove_drive(char letter);
    void set_current_drive(char letter) { current_ = letter; }
    const std::map<char, Drive>& drives() const { return drives_; }
    // The drive of a DOS name and its folders and file below the root, or a DOS error code.
    std::optional<DosName> resolve(const std::string& dos_name, int* error) const;

    int open(const std::string& name, int access, bool text);  // access 0 read, 1 write, 2 both
    int create(const std::string& name, bool text);
    long read(int h, uint8_t* buf, uint32_t n);
    long write(int h, const uint8_t* buf, uint32_t n);
    long seek(int h, long off, int whence);
    long length(int h);
    int close(int h);
    int remove(const std::string& name);
    // A temporary file beside `name` (NAME.new.PID), after removing those of
    // ended processes; *temp its DOS name, empty for a device (CON), which is
    // opened itself.
    int create_temp(const std::string& name, bool text, std::string* temp);
    // Renames `from` over `to` in one step.
    int replace(const std::string& from, const std::string& to);
    int last_error() const { return error_; }
    void close_all();

    // Folders, attributes, times, free space and searches: on the RAMdisk
    // drives (dos_fat.cpp); a host folder drive answers ACCESS_DENIED to the
    // changes and lists plain entries. -1 (or false) with last_error() on failure.
    int make_folder(const std::string& name);
    int remove_folder(const std::string& name);
    int change_folder(const std::string& name);
    std::string current_folder(char letter) const;  // "\\SUB", empty for no such drive
    int get_attributes(const std::string& name);      // the attribute byte, or -1
    int set_attributes(const std::string& name, uint8_t attributes);
    bool get_stamp(int h, fat::Stamp* s);
    int set_stamp(int h, fat::Stamp s);
    // Free and total bytes of a drive (0: the current one).
    bool free_space(char letter, uint64_t* free, uint64_t* total);
    // Entries of a folder matching a pattern (wildcards ? and *) whose
    // attributes the search allows (hidden, system and folders only when asked).
    int find_first(const std::string& pattern, uint8_t attributes, FoundEntry* out);
    int find_next(FoundEntry* out);

    // Console device.
    void con_write(Stream s, std::string_view text);
    void con_char(uint8_t c, Stream s);
    // Keyboard with the Ctrl-C check.
    bool key_waiting();
    // No key is waiting and none can come (a key script or a piped input used up).
    bool input_ended();
    uint16_t wait_key();  // BIOS key word; waits in virtual time
    int read_char(bool echo);
    void check_break();

    // Function 4Ch and friends, for int86x(0x21, ...).
    void int21(Regs& r);
    // The file functions of int 21h that take their names in memory (dos_fat.cpp):
    // 0Eh, 19h, 1Ah, 2Fh, 36h, 39h, 3Ah, 3Bh, 43h, 47h, 4Eh, 4Fh, 57h. False for any other.
    bool int21_files(Regs& r);

private:
    struct Handle {
        int fd = -1;
        bool text = false;
        bool eof = false;
        int pending_cr = -1;  // text mode: a CR read at a buffer end, not yet known to precede LF
        bool console = false; // the console device CON, opened by name
        std::shared_ptr<fat::Volume> vol;  // a file on a RAMdisk drive: its volume, node and place
        std::shared_ptr<fat::Node> node;
        uint32_t pos = 0;
        bool can_read = true, can_write = true;
        bool null = false;    // the null device NUL
    };
    struct FatName {
        std::shared_ptr<fat::Volume> vol;
        DosPath path;
    };
    // The RAMdisk drive of a name and the path below its root; nullopt with
    // *is_fat false for any other drive, or with *is_fat true and error_ set.
    std::optional<FatName> fat_name(const std::string& name, bool* is_fat);
    int fat_open(const FatName& n, int access, bool text, int how);  // how: 0 open, 1 create
    long raw_read(Handle& hd, uint8_t* buf, uint32_t n);
    long raw_write(Handle& hd, const uint8_t* buf, uint32_t n);
    std::vector<FoundEntry> found_;
    FarPtr dta_{};  // the disk transfer area of find first / find next (function 1Ah)
    size_t found_next_ = 0;
    int alloc_handle(int fd, bool text);
    int open_console();
    // A device name opens its device (*h, or -1 with the error): true; a file name: false.
    bool open_device(const std::string& name, int* h);
    Handle* handle(int h);

    Machine& m_;
    std::map<char, Drive> drives_;
    char current_ = 'C';
    std::map<int, Handle> handles_;
    int error_ = 0;
    int pending_ext_ = -1;  // second byte of an extended key for read_char
};

}  // namespace platform
