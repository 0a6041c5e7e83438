// A scenario: a card, the files on its drive, a program and its arguments,
// and steps on virtual time (input, waits, checks, pictures), read from a
// YAML file (docs/scenarios.md).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace scenario {

// A fault in a scenario file: "FILE:LINE: what".
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A part of the LCD in its own pixels; w < 0: the whole LCD.
struct Region {
    int x = 0, y = 0, w = -1, h = -1;
    bool whole() const { return w < 0; }
};

// A golden picture and how closely the LCD must match it.
struct Picture {
    std::string golden;  // as written in the file
    std::string path;    // beside the scenario file
    Region region;
    int tolerance = 0;   // LCD pixels that may differ
};

struct Condition {
    enum Kind {
        CONSOLE,   // text on the LCD console (what reached it in this run)
        SCREEN,    // text on the 80 x 25 screen, anywhere or at row, col
        OUTPUT,    // text in what the program wrote to standard output and error
        SENT,      // bytes the program sent on a line (in this order, among what it sent)
        PICTURE,   // the LCD (or a region of it) equal to a golden picture
        EXIT,      // the program has ended; with `code`, with that exit code
        TIME,      // virtual time since the program started
        NOTES,     // text in the host's notes (standard error)
        FILE,      // a file on the drive: its bytes, equal to a file, or absent
        UNIT,      // a RAMdisk unit: fsck.fat -n clean, a file inside it
        SETTING,   // a card setting after the run (vcard show's keys)
    };
    Kind kind = CONSOLE;
    std::string text;         // CONSOLE, SCREEN, OUTPUT, NOTES, SENT (bytes), FILE/UNIT (bytes)
    int row = -1, col = -1;   // SCREEN
    std::string line;         // SENT: com1..com4, scu
    Picture picture;          // PICTURE
    int code = -1;            // EXIT: -1 any
    uint64_t time_ns = 0;     // TIME
    std::string name;         // FILE, UNIT (file inside), SETTING (key)
    std::string equals;       // FILE/UNIT: a file beside the scenario it must equal
    bool has_text = false;    // FILE/UNIT: bytes given
    bool absent = false;      // FILE: must not exist
    int rom = -1, unit = -1;  // UNIT
    bool fsck = false;        // UNIT: clean by fsck.fat -n
    std::string describe() const;
};

struct Step {
    enum Kind { KEYS, PAD, SET, LINE, WAIT, EXPECT, LCD };
    Kind kind = KEYS;
    int line_no = 0;
    std::string text;        // KEYS: the key script (PAD too, made one); LINE: the bytes
    std::string line;        // LINE: which line end
    Pairs sets;              // SET: adc.N / temp and their scripts
    std::vector<Condition> conditions;  // WAIT, EXPECT: all of them
    uint64_t within_ns = 0;  // WAIT: the limit
    Picture picture;         // LCD
    std::string describe() const;  // "step 3 (wait, line 12)"
};

struct Scenario {
    std::string path, dir, name;
    // The card: a model and profile settings, or a card folder copied for the run.
    std::string model = "QB10";
    Pairs settings;
    std::string card_folder;
    // The drive's files: name and bytes, name and a file beside the scenario, or name and a
    // file the kit keeps beside its programs (the BGI driver).
    Pairs drive_text, drive_copy, drive_kit;
    std::string program;  // a kit program's name, or a path (from the scenario's folder)
    std::vector<std::string> args;
    std::vector<std::string> lines;  // line ends the scenario attaches: com1..com4, scu
    Pairs env;                       // more VORN_* settings
    std::string time = "2027-01-01 12:00:00";  // the card's clock at the start (VORN_TIME)
    uint64_t limit_ns = 60'000'000'000;        // the whole run, in virtual time
    std::vector<Step> steps;
};

constexpr uint64_t DEFAULT_WITHIN_NS = 10'000'000'000;

// Reads and checks a scenario file; throws Error naming the file and line.
Scenario load_scenario(const std::string& path);
// ... the file's text, read already (`path` names it and places the files it names).
Scenario parse_scenario(const std::string& text, const std::string& path);
// "2s", "250ms", "1.5s", "100us": a duration; throws std::invalid_argument.
uint64_t parse_duration(const std::string& text);
// The line ends a scenario can attach.
bool known_line(const std::string& name);

// Text with its control characters spelled (\n, \r, \", \xHH), so that it stays on one line.
std::string spelled(const std::string& text);

}  // namespace scenario
