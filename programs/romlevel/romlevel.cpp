// romlevel: print the card signature and BIOS revision from the BIOS
// identification bytes at the top of the first megabyte.
#include "firmware/fw.h"
#include "platform/dos.h"

int romlevel_main(const platform::Args&) {
    dos::out("\n");
    std::string signature = card_signature();
    if (signature.compare(0, 4, "VORN") == 0) {
        bios_revision rev = read_bios_revision();
        // One character each: a major or minor above 9 gives the character after '9'.
        std::string text{char(rev.major + 0x30), '.', char(rev.minor + 0x30), char(rev.letter + 0x61)};
        dos::out(signature + " BIOS Revision " + text);
    } else {
        dos::out("ROMLEVEL only works on VORN BIOS's");
    }
    dos::out("\n");
    return 0;
}
