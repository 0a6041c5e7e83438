// The DOS of the model: drives mapped to host folders, file handles with text
// mode, the console device, keyboard functions with the Ctrl-C check, and the
// int 21h functions that programs raise themselves.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/drive_root.h"
#include "platform/machine/video.h"
#include "platform/platform.h"

namespace platform {

class Machine;

struct Drive {
    std::string host_root;   // host folder that is the drive's root
    std::string cwd = "\\";  // current directory on the drive, DOS form
};

struct DosName {
    DriveRoot drive;
    DosPath path;
};

class Dos {
public:
    explicit Dos(Machine& m) : m_(m) {}

    void set_drive(char letter, Drive d);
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

private:
    struct Handle {
        int fd = -1;
        bool text = false;
        bool eof = false;
        int pending_cr = -1;  // text mode: a CR read at a buffer end, not yet known to precede LF
        bool console = false; // the console device CON, opened by name
        bool null = false;    // the null device NUL
    };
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
