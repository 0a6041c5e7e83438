// A PC in qemu-system-i386 (no KVM) booting a disk image as its first hard
// disk, with no display: its memory (the text screen at B8000h) is read
// through the qemu monitor on a socket. Bounded: a time limit, and the qemu
// process is stopped when the object goes.
#pragma once

#include <string>
#include <vector>

namespace ramdisk_test {

class QemuPc {
public:
    explicit QemuPc(const std::string& image);
    ~QemuPc();
    QemuPc(const QemuPc&) = delete;
    QemuPc& operator=(const QemuPc&) = delete;

    // Physical memory through the monitor's pmemsave.
    std::vector<uint8_t> memory(uint32_t addr, uint32_t n);
    // The 80 x 25 text screen, one line per row, blanks at the ends cut.
    std::string screen();
    // The screen once it shows `text`, or as it is after `seconds`.
    std::string screen_when(const std::string& text, int seconds = 30);

private:
    std::string command(const std::string& line);
    std::string dir_;
    int pid_ = -1;
    int fd_ = -1;
};

}  // namespace ramdisk_test
