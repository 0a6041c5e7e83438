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

#include "cmdline/cmdline.h"
#include "firmware/fw.h"
#include "platform/dos.h"
#include "setup/setup.h"

namespace {

const char* const SIGNATURE = "VORNQB10";
constexpr uint32_t FULL_SETUP_REVISION = 0x300;  // 0.3a

// Exit codes.
constexpr int EXIT_RECORDED = 0, EXIT_USAGE = 1, EXIT_FILE = 4, EXIT_MEMORY = 5, EXIT_NO_SETUP = 7,
              EXIT_RECORD_FAILED = 8;

const cmdline::switch_program PROGRAM{"CARDSETUP", "1.1", "Vorn Systems QB10 set up utility.",
                                      "Program built Nov 11 1995 - 14:49:57.", EXIT_USAGE};

struct Options {
    bool defaults = false;      // /d
    bool keep_current = true;   // /n turns it off
    bool query = true;          // /q turns it off
    std::string file;
};

using cmdline::fail;

[[noreturn]] void usage() {
    cmdline::usage_head(PROGRAM, " [[path]filename[.ext]][ /d][ /n][ /q]");
    cmdline::usage(EXIT_USAGE,
                   "\nWhere: [path]filename[.ext] specifies the name of the ASCII text file"
                   "\n  containing the setup parameters with which the QB10 is to be loaded."
                   "\n/d forces the QB10 setup to its default (as-shipped) state.  Any file name"
                   "\n  specification or /n option will be ignored."
                   "\n/n causes the setup file to modify the default (as-shipped) QB10 setup.  If"
                   "\n  this option isn't specified, the existing QB10 setup is modified."
                   "\n/q disables user query before setup information is recorded."
                   "\nPurpose: QB10 CPU configuration set-up.\n");
}

void check_card(bool right_card) {
    if (right_card) return;
    dos::err("\n\aThis program is configured for the Vorn Systems QB10 CPU card and will not");
    fail(EXIT_USAGE, "\n  operate correctly on other systems.\n");
}

Options parse_args(const platform::Args& args, bool right_card) {
    Options o;
    bool have_file = false;
    for (const auto& a : args) {
        cmdline::switch_arg sw;
        if (cmdline::parse_switch(a, sw)) {
            if (sw.letter == '.') cmdline::show_build_stamp(PROGRAM);
            check_card(right_card);
            if (sw.letter == 'd') o.defaults = !o.defaults;
            else if (sw.letter == 'n') o.keep_current = !o.keep_current;
            else if (sw.letter == 'q') o.query = !o.query;
            else cmdline::invalid_switch(PROGRAM, a);
        } else {
            check_card(right_card);
            if (have_file) cmdline::second_name(PROGRAM);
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
    if (setup_function(fw::setup::LOAD_AS_SHIPPED) != 0)
        dos::err("\n\aUnable to load default setup.  Continuing with current setup.");
}

void apply_file(const std::string& name) {
    int h = dos::open(name, dos::OpenMode::Read, true);
    if (h < 0) fail(EXIT_FILE, dos::format("\n\aUnable to open setup file: %s\n", name.c_str()));
    dos::out("\nLoading setup parameters...");
    setup_input(h);
    if (setup_parse() != 0) {
        dos::close(h);
        fail(EXIT_FILE, dos::format("\n\n\a%s\n", "QB10 setup information not recorded."));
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
    if (buf.null()) fail(EXIT_MEMORY, "\n\aOut of memory.\n");
    const char* prompt = default_answer == 'Y' ? "([Y]/N) -> " : default_answer == 'N' ? "(Y/[N]) -> " : "(Y/N) -> ";
    char answer = 0;
    while (!answer) {
        dos::out(prompt);
        long got = dos::read(dos::STDIN, buf, LINE - 1);
        if (got <= 0) {
            platform::farfree(buf);
            fail(EXIT_USAGE, "\n\aNo answer: the input has ended.\n");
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
    cmdline::banner(PROGRAM);
    if (args.empty()) usage();

    bool right_card = card_signature() == SIGNATURE;
    Options o = parse_args(args, right_card);

    bios_revision rev = read_bios_revision();
    if (!fw_setup_present())
        fail(EXIT_NO_SETUP, dos::format("\n\aThis ROMBIOS (revision %u.%u%c) doesn't support setup.\n", rev.major,
                                        rev.minor, char('a' + rev.letter)));
    uint32_t revision = uint32_t(rev.major) << 16 | uint32_t(rev.minor) << 8 | rev.letter;
    if (!o.defaults && revision < FULL_SETUP_REVISION) {
        dos::printf("\n\aWarning: The ROMBIOS in this CPU card has a revision number of %u.%u%c, but", rev.major,
                    rev.minor, char('a' + rev.letter));
        dos::printf("\n  ROMBIOS revision %u.%u%c or greater is required by this program in order to", 0, 3, 'a');
        dos::out("\n  to allow the system setup to be completely defined.\n");
    }

    if (o.file.empty() && !o.defaults) fail(EXIT_USAGE, "\n\aA setup file name must be specified.\n");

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
    if (setup_function(fw::setup::RECORD) != 0) fail(EXIT_RECORD_FAILED, "\n\aUnable to update setup information.\n");
    dos::out("\nFunction complete.");
    dos::out("\nParameters will take effect after the next system reset.\n");
    return EXIT_RECORDED;
}
