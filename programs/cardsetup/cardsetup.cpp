// cardsetup: apply a set-up file to the QB10 card and record it.
//
//   cardsetup [[path]filename[.ext]] [/d] [/n] [/q]
//
// Starts from the current (or, with /n, the as-shipped) working set-up, runs
// the set-up file through the parser, which sends each statement to the
// firmware as it is read, asks, and records the working set-up; the recorded
// set-up takes effect at the next reset. /d records the as-shipped set-up.
#include <cctype>
#include <string>

#include "firmware/fw.h"
#include "platform/dos.h"
#include "setup/setup.h"

namespace {

const char* const PROGRAM = "CARDSETUP";
const char* const SIGNATURE = "VORNQB10";
const char* const BUILD_STAMP = "Program built Nov 11 1995 - 14:49:57.";
constexpr uint32_t FULL_SETUP_REVISION = 0x300;  // 0.3a

// Exit codes.
constexpr int EXIT_RECORDED = 0, EXIT_USAGE = 1, EXIT_FILE = 4, EXIT_MEMORY = 5, EXIT_NO_SETUP = 7,
              EXIT_RECORD_FAILED = 8;

struct Options {
    bool defaults = false;      // /d
    bool keep_current = true;   // /n turns it off
    bool query = true;          // /q turns it off
    std::string file;
};

[[noreturn]] void fail(const std::string& msg, int code) {
    dos::err(msg);
    dos::exit(code);
}

void usage() {
    dos::printf("\n%s program usage:\n%s [[path]filename[.ext]][ /d][ /n][ /q]", PROGRAM, PROGRAM);
    dos::out("\nWhere: [path]filename[.ext] specifies the name of the ASCII text file");
    dos::out("\n  containing the setup parameters with which the QB10 is to be loaded.");
    dos::out("\n/d forces the QB10 setup to its default (as-shipped) state.  Any file name");
    dos::out("\n  specification or /n option will be ignored.");
    dos::out("\n/n causes the setup file to modify the default (as-shipped) QB10 setup.  If");
    dos::out("\n  this option isn't specified, the existing QB10 setup is modified.");
    dos::out("\n/q disables user query before setup information is recorded.");
    dos::out("\nPurpose: QB10 CPU configuration set-up.\n");
    dos::exit(EXIT_USAGE);
}

void check_card(bool right_card) {
    if (right_card) return;
    dos::err("\n\aThis program is configured for the Vorn Systems QB10 CPU card and will not");
    fail("\n  operate correctly on other systems.\n", EXIT_USAGE);
}

Options parse_args(const platform::Args& args, bool right_card) {
    Options o;
    bool have_file = false;
    for (const auto& a : args) {
        if (!a.empty() && (a[0] == '/' || a[0] == '-')) {
            char letter = a.size() > 1 ? char(std::toupper(uint8_t(a[1]))) : '\0';
            if (letter == '.') {
                dos::printf("\n%s\n", BUILD_STAMP);
                dos::exit(EXIT_USAGE);
            }
            check_card(right_card);
            if (letter == 'D') o.defaults = !o.defaults;
            else if (letter == 'N') o.keep_current = !o.keep_current;
            else if (letter == 'Q') o.query = !o.query;
            else fail(dos::format("\n\aInvalid switch: %s\n", a.c_str()), EXIT_USAGE);
        } else {
            check_card(right_card);
            if (have_file) fail("\n\aOnly one file name may be specified.\n", EXIT_USAGE);
            o.file = a;
            have_file = true;
        }
    }
    return o;
}

// Set-up functions 1 and 2: a block of function code and status.
int setup_function(fw_function function) {
    fw_block b(function);
    return fw_setup_call(b.ptr());
}

void load_as_shipped() {
    if (setup_function(fw::setup::LOAD_AS_SHIPPED) != 0) dos::err("\n\aUnable to load default setup.  Continuing with current setup.");
}

void apply_file(const std::string& name) {
    int h = dos::open(name, dos::OpenMode::Read, true);
    if (h < 0) fail(dos::format("\n\aUnable to open setup file: %s\n", name.c_str()), EXIT_FILE);
    dos::out("\nLoading setup parameters...");
    setup_input(h);
    if (setup_parse() != 0) {
        dos::close(h);
        fail(dos::format("\n\n\a%s\n", "QB10 setup information not recorded."), EXIT_FILE);
    }
    if (!setup_valid_parameters()) dos::out("\n\n\aNo valid parameters found - setup unchanged.");
    dos::out("\n");
    dos::close(h);
}

// A yes/no answer, Y or N, read as a line; a blank line gives the default
// ('Y', 'N', or 0 for none). When the input ends before an answer, the
// program ends: there is no answer to take.
char ask(char default_answer) {
    const uint32_t LINE = 256;
    platform::FarPtr buf = platform::farmalloc(LINE);
    if (buf.null()) fail("\n\aOut of memory.\n", EXIT_MEMORY);
    const char* prompt = default_answer == 'Y' ? "([Y]/N) -> " : default_answer == 'N' ? "(Y/[N]) -> " : "(Y/N) -> ";
    char answer = 0;
    while (!answer) {
        dos::out(prompt);
        long got = dos::read(dos::STDIN, buf, LINE - 1);
        if (got <= 0) {
            platform::farfree(buf);
            fail("\n\aNo answer: the input has ended.\n", EXIT_USAGE);
        }
        char first = 0;
        for (long i = 0; i < got && !first; i++) {
            char c = char(platform::peekb(buf + uint32_t(i)));
            if (c == '\r' || c == '\n') break;
            if (c != ' ' && c != '\t') first = char(std::toupper(uint8_t(c)));
        }
        if (first == 'Y' || first == 'N') answer = first;
        else if (!first && default_answer) answer = default_answer;
        else dos::out("\aPlease enter a Y or N. ");
    }
    platform::farfree(buf);
    return answer;
}

}  // namespace

int cardsetup_main(const platform::Args& args) {
    dos::printf("%s", "\nCARDSETUP version 1.1\n");
    dos::out("Vorn Systems QB10 set up utility.\n");
    if (args.empty()) usage();

    bool right_card = card_signature() == SIGNATURE;
    Options o = parse_args(args, right_card);

    bios_revision rev = read_bios_revision();
    if (!fw_setup_present())
        fail(dos::format("\n\aThis ROMBIOS (revision %u.%u%c) doesn't support setup.\n", rev.major, rev.minor,
                         char('a' + rev.letter)),
             EXIT_NO_SETUP);
    uint32_t revision = uint32_t(rev.major) << 16 | uint32_t(rev.minor) << 8 | rev.letter;
    if (!o.defaults && revision < FULL_SETUP_REVISION) {
        dos::printf("\n\aWarning: The ROMBIOS in this CPU card has a revision number of %u.%u%c, but", rev.major,
                    rev.minor, char('a' + rev.letter));
        dos::printf("\n  ROMBIOS revision %u.%u%c or greater is required by this program in order to", 0, 3, 'a');
        dos::out("\n  to allow the system setup to be completely defined.\n");
    }

    if (o.file.empty() && !o.defaults) fail("\n\aA setup file name must be specified.\n", EXIT_USAGE);

    if (o.defaults) {
        load_as_shipped();
        dos::out("\nUsing default setup parameters.\n");
    } else {
        if (!o.keep_current) load_as_shipped();
        apply_file(o.file);
    }

    if (o.query) {
        dos::out("\nReady to store QB10 CPU setup information.  Continue? ");
        if (ask('N') != 'Y') {
            dos::out("\nAborted.\n");
            dos::exit(EXIT_USAGE);
        }
    }

    dos::out("\nSaving setup parameters...");
    if (setup_function(fw::setup::RECORD) != 0) fail("\n\aUnable to update setup information.\n", EXIT_RECORD_FAILED);
    dos::out("\nFunction complete.");
    dos::out("\nParameters will take effect after the next system reset.\n");
    return EXIT_RECORDED;
}
