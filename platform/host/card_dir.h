// A card is a folder on the host. Its state file holds all that the card keeps
// between runs; it is replaced atomically, so a killed run leaves the last
// good state. One program at a time: a lock that dies with its process.
// After each run the LCD picture (lcd.png) and transcript (lcd.txt), and the
// PC text screen (screen.txt, screen.attr) are written beside it. A card is
// also opened only to look at it: no lock and nothing written, so it can be
// read on read-only media and while a program uses it (each state it reads is
// a whole one, as the state is renamed into place).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/common/profile.h"
#include "platform/machine/machine.h"

namespace platform {

struct CardError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class CardDir {
public:
    static constexpr const char* STATE = "card.state";
    static constexpr const char* LOCK = "card.lock";
    static constexpr const char* PICTURE = "lcd.png";
    static constexpr const char* TRANSCRIPT = "lcd.txt";

    // Makes a new card of the profile (the folder may exist but must hold no card).
    static void make(const std::string& dir, const Profile& p);
    static bool exists(const std::string& dir);

    enum class Access {
        Use,   // locked for this process; what killed runs left is cleared away
        Look,  // read only: no lock taken, nothing written
    };
    // Opens a card, and locks it for Use; throws CardError ("card busy", missing, damaged).
    explicit CardDir(const std::string& dir, Access access = Access::Use);
    ~CardDir();
    CardDir(const CardDir&) = delete;
    CardDir& operator=(const CardDir&) = delete;

    const std::string& path() const { return dir_; }
    // A machine with the card's state.
    std::unique_ptr<Machine> load() const;
    // Writes the machine's state atomically, then the picture and transcript (Use only).
    void save(Machine& m) const;

private:
    std::string dir_;
    int lock_fd_ = -1;
};

// Writes a file so that a reader sees the old or the new contents, never a mix,
// and the folder is synced after the rename, so the new contents outlive a power loss.
void write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);  // throws CardError

}  // namespace platform
