/*
 * Copies a RAMdisk unit to an image file and back, one sector at a time, so the image is never
 * whole in memory here. Writing goes to a temporary file that takes the final name only once its
 * data is synced, so a failure leaves an older file at that path as it was. Reading checks a
 * regular file's size before it touches the unit; for a pipe or device the size shows only while
 * reading, so a caller must not save the card after an exception.
 */
#include "unit_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host/card_dir.h"
#include "platform/host/temp_files.h"

using platform::CardError;
using platform::RamdiskRom;

namespace {

std::string size_text(uint64_t n) { return std::to_string(n); }

}  // namespace

void write_unit_image(const std::string& path, const RamdiskRom& rom, const RamdiskRom::Unit& unit) {
    // Widened to 64 bits before the multiplication, so a large unit's size does not wrap at 4 GB.
    const uint64_t bytes = rom.type_of(unit).sector_bytes, size = uint64_t(rom.unit_sectors(unit)) * bytes;
    std::string tmp;
    int fd = platform::create_temp_file(AT_FDCWD, path, &tmp);
    if (fd < 0) throw CardError("cannot write " + path + ": " + strerror(errno));
    auto fail = [&](const char* what) {
        // Saved first, because close and unlink may change errno before the message is made.
        int e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        throw CardError(std::string(what) + " " + path + ": " + strerror(e));
    };
    // The file's size first: every sector not written after it stays a hole.
    if (ftruncate(fd, off_t(size)) != 0) fail("cannot write");
    rom.each_stored_sector(unit, [&](uint32_t sector, const std::vector<uint8_t>& data) {
        size_t done = 0;
        while (done < data.size()) {
            // pwrite may take less than asked, so done moves both the source and the file offset:
            // sector 3 of 512 bytes starts at 1536, and after 100 bytes the rest goes to 1636.
            ssize_t n = pwrite(fd, data.data() + done, data.size() - done, off_t(sector * bytes + done));
            if (n <= 0) fail("cannot write");
            done += size_t(n);
        }
    });
    // Synced before the rename, so the final name does not come to stand for data the disk has not
    // got.
    if (fsync(fd) != 0) fail("cannot write");
    if (::close(fd) != 0) {
        ::unlink(tmp.c_str());
        throw CardError("cannot write " + path + ": " + strerror(errno));
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw CardError("cannot replace " + path + ": " + strerror(e));
    }
}

void read_unit_image(const std::string& path, RamdiskRom& rom, const RamdiskRom::Unit& unit) {
    const uint32_t bytes = rom.type_of(unit).sector_bytes, sectors = rom.unit_sectors(unit);
    const uint64_t size = uint64_t(sectors) * bytes;
    auto wrong = [&](const std::string& has) {
        return std::invalid_argument("the image has " + has + " bytes; the unit has " + size_text(size));
    };
    // Not blocking in the open: a pipe with no writer must not hang it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw CardError("cannot read " + path + ": " + strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        throw CardError("cannot read " + path + ": " + strerror(e));
    }
    if (S_ISREG(st.st_mode) && uint64_t(st.st_size) != size) {
        ::close(fd);
        throw wrong(size_text(uint64_t(st.st_size)));
    }
    // Back to blocking reads: otherwise a pipe whose writer is slow would fail with EAGAIN instead
    // of waiting.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A pipe or a device tells no size: read the unit's size and one byte more.
    std::vector<uint8_t> sector(bytes);
    // From here on the unit is changed, and a later failure does not put its old contents back.
    rom.clear_unit(unit);
    uint64_t got = 0;
    auto fill = [&](uint8_t* into, size_t want) {
        size_t have = 0;
        // A pipe may deliver less than a sector per read, so reading goes on until want bytes are
        // there; a smaller result means the input ended.
        while (have < want) {
            ssize_t n = ::read(fd, into + have, want - have);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                int e = errno;
                ::close(fd);
                throw CardError("cannot read " + path + ": " + strerror(e));
            }
            if (n == 0) break;
            have += size_t(n);
        }
        got += have;
        return have;
    };
    for (uint32_t s = 0; s < sectors; s++) {
        // A unit of 1024 bytes fed 700 ends here, and got makes the message say 700.
        if (fill(sector.data(), bytes) < bytes) {
            ::close(fd);
            throw wrong(size_text(got));
        }
        rom.write_unit_sector(unit, s, sector.data());
    }
    uint8_t extra;
    bool more = fill(&extra, 1) == 1;
    ::close(fd);
    if (more) throw wrong("more than " + size_text(size));
}
