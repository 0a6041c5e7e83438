// DOS services as the kit's programs use them: files on the machine's drives,
// console output and standard error, the keyboard, Ctrl-C, time of day, exit.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace dos {

// The far pointer of the seam, for the calls that read into or write from far memory.
using platform::FarPtr;

// Handles 0..2 are standard input, output and error, as in DOS.
//@{
constexpr int STDIN = 0, STDOUT = 1, STDERR = 2;
//@}

// How open() opens a file: for reading, writing, or both.
enum class OpenMode { Read, Write, ReadWrite };
// Where seek() counts from: the start of the file, the current position, the end.
enum Whence { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

// Files. `text` gives DOS text mode: CR LF reads as LF, LF writes as CR LF, and
// Ctrl-Z ends a file read in text mode. Results are -1 on failure; last_error()
// gives the DOS error code of the failure (2 file not found, 3 path not found,
// 4 too many open files, 5 access denied, 6 invalid handle).
int open(const std::string& name, OpenMode mode, bool text = false);
int create(const std::string& name, bool text = false);  // truncates
// Reads up to `n` bytes into `buf`: the count read (0 at the end), or -1.
long read(int handle, void* buf, uint32_t n);
// Reads up to `n` bytes into far memory at `buf`: the count read, or -1.
long read(int handle, FarPtr buf, uint32_t n);
// Writes `n` bytes from `buf`: the count written, or -1.
long write(int handle, const void* buf, uint32_t n);
// Writes `n` bytes from far memory at `buf`: the count written, or -1.
long write(int handle, FarPtr buf, uint32_t n);
// Moves the file's position by `offset` from `whence`: the new position, or -1.
long seek(int handle, long offset, Whence whence);
// The file's length in bytes, or -1.
long filelength(int handle);
// Closes a handle: 0, or -1.
int close(int handle);
// Whether a file of that name is there.
bool exists(const std::string& name);
// Removes a file: 0, or -1.
int remove(const std::string& name);
// A file to write in place of `name` without touching it until the new one is
// whole: a temporary file beside it, named by the run, its DOS name in `temp`
// (empty when `name` is a device such as CON: the device itself is opened).
// Temporary files that ended runs left there are removed first. Put it in
// place with replace(temp, name), or remove it.
int create_temp(const std::string& name, std::string& temp, bool text = false);
// Renames `from` to `to` in one step, in place of `to` if that exists.
int replace(const std::string& from, const std::string& to);
// The DOS error code of the last call that failed.
int last_error();

// Folders, attributes, file times, free space and directory searches, as on
// a RAMdisk drive (on a host folder drive the functions that change something
// answer 5). Results are -1 (false) on failure, with last_error(): 2, 3, 5,
// 16 the current folder, 18 no more files, 19 the drive is read-only.
int mkdir(const std::string& name);
// Removes an empty folder.
int rmdir(const std::string& name);
int chdir(const std::string& name);                  // also of another drive: "D:\SUB"
int get_attributes(const std::string& name);         // the attribute byte
// Sets a file's attribute byte.
int set_attributes(const std::string& name, uint8_t attributes);
// A file's time and date in DOS's packed forms.
struct FileTime {
    //@{
    // The time (hours, minutes, seconds / 2 in 5, 6 and 5 bits) and the date (years from
    // 1980, month, day in 7, 4 and 5 bits).
    uint16_t time, date;
    //@}
};
// The time and date an open file was last written.
int get_file_time(int handle, FileTime& t);
// Sets the time and date an open file will keep when closed.
int set_file_time(int handle, FileTime t);
bool disk_free(char drive, uint64_t& free, uint64_t& total);  // drive 0: the current one
// One file a directory search found.
struct FindEntry {
    std::string name;  // NAME.EXT
    uint8_t attributes;  // the attribute byte
    FileTime time;  // last written
    uint32_t size;  // in bytes
};
// Hidden and system files and folders are found only when `attributes` asks for them.
int find_first(const std::string& pattern, uint8_t attributes, FindEntry& e);
// The next file of the search find_first began; -1 (error 18) after the last.
int find_next(FindEntry& e);

// Console. Standard output and standard error both go to the DOS console
// device (CON), and from there wherever the firmware routes console output.
void out(std::string_view s);
// Writes `s` to standard error.
void err(std::string_view s);
// Writes formatted text to standard output, the card's console (never the host's).
void printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Writes formatted text to standard error.
void eprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The text a printf format makes, as a string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// format() with its arguments in a va_list.
std::string vformat(const char* fmt, va_list ap);
// Writes one character to standard output.
void putch(char c);

// Keyboard through DOS: these check for Ctrl-C and Ctrl-Break, as DOS does.
bool kbhit();         // function 0x0B
int getch();          // function 0x08: one byte, no echo (extended keys: 0, then the scan code)
int getche();         // function 0x01: with echo
std::string read_line(size_t max = 127);  // function 0x0A: a line with echo, without its CR

// The time of day from the DOS clock.
struct Time {
    //@{
    // The hour (0..23), minute, second and hundredths of a second.
    uint8_t hour, minute, second, hundredths;
    //@}
};
// The time of day now.
Time gettime();

// Ends the program with an exit code: unwinds to the program's main function.
[[noreturn]] void exit(int code);

}  // namespace dos
