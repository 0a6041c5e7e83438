// chipdisk's command line, its listings and the new-unit statuses, run on
// cards whose RAMdisk ROMs are set up (and made to fail) by their profile.
#include <gtest/gtest.h>

#include "ramdisk/rom.h"
#include "ramdisk_fixture.h"

using namespace ramdisk_test;

namespace {

// Runs chipdisk on Card objects and compares exit code, standard output, standard error and the
// units the card's ROM holds afterwards. Expected output is put together from the banner and the
// texts defined first, so one wording change reaches the tests that share it. The tests cover
// argument errors first, then listings, then function 3 and the statuses it can answer. Some tests
// keep one Card for several runs, and there the units and ROM settings left by one run are the
// starting state of the next. The last tests call the rom_ functions directly, from small programs
// run on the same emulated machine.
const std::string USAGE =
    "\nCHIPDISK program usage:"
    "\nCHIPDISK /c? /n? /d?[ /y][ /f?][ /r?][ /v?][ /b?][ /l?]"
    "\nWhere:"
    "\n/c? specifies the starting chip number.  ? is the chip number."
    "\n/n? specifies the number of chips.  ? is the number of chips."
    "\n/d? specifies the device type to be used, as displayed by the /l switch.  ? is"
    "\n  the device type number."
    "\n/y causes the specified chips to be formatted even if it would destroy existing"
    "\n  RAMdisk information."
    "\n/f? causes the new RAMdisk drive to be formatted for use with DOS.  ? is the"
    "\n  format to be used.  If ? is d or is omitted, DOS-compatible format is used."
    "\n  If ? is o, the format is optimized for use with small RAMdisks under ROM-DOS."
    "\n/r? specifies which ROM to select, as displayed by the /l switch.  ? is the"
    "\n  ROM number.  Defaults to 0."
    "\n/v? specifies whether or not data checking is to be performed.  ? is + or"
    "\n  omitted to enable checking, - to disable it.  Defaults to enabled."
    "\n/b? specifies whether floppy disk boot is to be bypassed during system launch."
    "\n  ? is + or omitted to enable floppy boot bypass, - to disable it.  Defaults to"
    "\n  disabled."
    "\n/l lists available RAMdisk ROMs and device types that can be used by this"
    "\n  program.  /r? and /c? select which chip's information is to be displayed."
    "\nPurpose: RAMdisk initialization.\n";

// Ends both a successful listing and a successful new unit. Like the other pieces it begins with a
// newline, because the text before it leaves its last line open.
const std::string DONE = "\n\nFunction complete.\n";
// Kept apart from MADE because a refused unit leaves standard output ending here. A test that
// expects this text therefore also shows that the run got past chipdisk's own argument checks.
const std::string INIT = "\nInitializing new unit...";
// Built from INIT during static initialization, which follows definition order within a source
// file, so it has to stay below INIT.
const std::string MADE = INIT + "\nNew unit successfully initialized.";

// The default list is what a chip on an unmodified card supports. Pass an empty string for a chip
// whose heading was printed but whose types could not be read, which differs from a chip that has
// none and shows "(None.)".
std::string chip_list(unsigned chip, const std::string& types = "\n  0 - 128K SRAM.\n  1 - 512K SRAM.\n  2 - 4M flash.") {
    return "\nAvailable device types for chip " + std::to_string(chip) + ":" + types;
}

// Showing the usage still counts as an unsuccessful end: the text goes to standard output and the
// exit code is 4, not 0.
TEST(Chipdisk, NoArgumentsShowsTheUsage) {
    Card c;
    auto r = c.run({});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.out, BANNER + USAGE);
    EXPECT_EQ(r.err, "");
}

TEST(Chipdisk, BuildStamp) {
    Card c;
    auto r = c.run({"/."});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.out, BANNER + "\nProgram built Jun 06 1995 - 17:22:53.\n");
}

// The arguments as a test name: the switch characters and signs spelled out.
std::string spelled(const std::vector<std::string>& args) {
    // googletest takes only letters, digits and underscores in a parameter name and wants the
    // names distinct. {"/d1", "-D1"} becomes "d1_dashD1" and "/v--" becomes "vdashdash". Other
    // punctuation is passed through as it is, so a row that uses some needs a word for it here.
    std::string out;
    for (auto& a : args) {
        out += out.empty() ? "" : "_";
        for (char c : a) {
            // Dropping the slash leaves the argument "/" with no characters, which is why an empty
            // result is named "nothing" at the end.
            if (c == '/') continue;
            if (c == '-') out += "dash";
            else if (c == '*') out += "star";
            else if (c == '.') out += "dot";
            else out += c;
        }
    }
    return out.empty() ? "nothing" : out;
}

// The err text is the whole of standard error and is compared exactly, including the BEL and both
// newlines.
struct BadLine {
    std::vector<std::string> args;
    std::string err;
};

class CommandLineErrors : public testing::TestWithParam<BadLine> {};

// Every one ends with exit code 5, before any ROM is called.
TEST_P(CommandLineErrors, EndWithTheirMessage) {
    Card c;
    auto r = c.run(GetParam().args);
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.err, GetParam().err);
    // The banner comes out even for a bad line, but the text about initializing does not.
    EXPECT_EQ(r.out, BANNER);
    EXPECT_TRUE(c.rom().units().empty());
}

// The rows also fix the order of the checks. A repeated switch is reported before its value is
// read, so "/c0 /cx" complains of the repeat and not of the x. Missing switches are reported in
// the order chip, count, type: "/d0" alone lacks two and names the starting chip. For /u, text
// that is no number and a number out of range have different messages. The "/d1 -D1" row shows
// that a dash and a capital letter name the same switch.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineErrors,
    testing::Values(
        BadLine{{"ram"}, "\n\aInvalid switch: ram\n"}, BadLine{{"/q5"}, "\n\aInvalid switch: /q5\n"},
        BadLine{{"/"}, "\n\aInvalid switch: /\n"},
        BadLine{{"/c0", "/c1"}, "\n\aStarting chip number already specified.\n"},
        BadLine{{"/c0", "/cx"}, "\n\aStarting chip number already specified.\n"},
        BadLine{{"/n2", "/n2"}, "\n\aNumber of chips already specified.\n"},
        BadLine{{"/d1", "-D1"}, "\n\aDevice type already specified.\n"},
        BadLine{{"/r0", "/r1"}, "\n\aROM number already specified.\n"},
        BadLine{{"/u1", "/u2"}, "\n\aUnit number already specified.\n"},
        BadLine{{"/c30001"}, "\n\aInvalid chip number: 30001\n"}, BadLine{{"/c-1"}, "\n\aInvalid chip number: -1\n"},
        BadLine{{"/c"}, "\n\aInvalid chip number: \n"},
        BadLine{{"/c99999999999"}, "\n\aInvalid chip number: 99999999999\n"},
        BadLine{{"/n0"}, "\n\aInvalid number of chips: 0\n"}, BadLine{{"/nx"}, "\n\aInvalid number of chips: x\n"},
        BadLine{{"/d30001"}, "\n\aInvalid device type: 30001\n"}, BadLine{{"/r-2"}, "\n\aInvalid ROM number: -2\n"},
        BadLine{{"/u26"}, "\n\aUnit numbers must be in the range 0...25.\n"},
        BadLine{{"/u-1"}, "\n\aUnit numbers must be in the range 0...25.\n"},
        BadLine{{"/ux"}, "\n\aInvalid unit number: x\n"},
        BadLine{{"/fx"}, "\n\aInvalid format type switch: /fx\n"},
        BadLine{{"/fdo"}, "\n\aInvalid format type switch: /fdo\n"},
        BadLine{{"/v*"}, "\n\aInvalid data checking xable flag: *\n"},
        BadLine{{"/v--"}, "\n\aInvalid data checking xable flag: --\n"},
        BadLine{{"/b1"}, "\n\aInvalid data floppy boot bypass xable flag: 1\n"},
        BadLine{{"/n1", "/d0"}, "\n\aStarting chip number must be specified.\n"},
        BadLine{{"/c0", "/d0"}, "\n\aNumber of chips must be specified.\n"},
        BadLine{{"/c0", "/n1"}, "\n\aDevice type must be specified.\n"},
        BadLine{{"/d0"}, "\n\aStarting chip number must be specified.\n"}),
    kit_test::named([](const BadLine& b) { return spelled(b.args); }));

// What function 3 was given: the settings of the switches, in the unit the ROM made.
TEST(Chipdisk, SwitchesReachTheNewUnit) {
    // The last three fields are the values expected in the unit, not inputs. A unit number not
    // given with /u is expected to be 0.
    struct Case {
        std::vector<std::string> args;
        uint8_t unit;
        uint16_t options;
        uint8_t bypass;
    };
    // Numbers are read leniently: "1x" gives 1, " 7" gives 7 and "+3" gives 3. Switching data
    // checking off with /v- shows up as options 2, while /v, /v+ and no switch give 0. For the
    // bypass, /b and /b+ give 1, and /b- gives 0 like leaving it out.
    for (const Case& k : {Case{{"/c1", "/n2", "/d1"}, 0, 0, 0}, Case{{"-C1x", "/N2", "/D1", "/v-", "/u25"}, 25, 2, 0},
                          Case{{"/c1", "/n2", "/d1", "/v+", "/b"}, 0, 0, 1},
                          Case{{"/c1", "/n2", "/d1", "/v", "/b+", "/u 7"}, 7, 0, 1},
                          Case{{"/c1", "/n2", "/d1", "/b-", "/u+3"}, 3, 0, 0}}) {
        // A new card for each case keeps chips 1 and 2 free and makes the unit at index 0 the one
        // from this run.
        Card c;
        auto r = c.run(k.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, BANNER + MADE + DONE);
        // Must be an ASSERT, since the next line indexes the list.
        ASSERT_EQ(c.rom().units().size(), 1u);
        const auto& u = c.rom().units()[0];
        // A start of 1 and a count of 2 reach the ROM as the chip list 1, 2. The extra parentheses
        // keep the macro from splitting its arguments at the comma inside the braces.
        EXPECT_EQ(u.chips, (std::vector<uint16_t>{1, 2}));
        EXPECT_EQ(u.type, 1);
        EXPECT_EQ(u.number, k.unit);
        EXPECT_EQ(u.options, k.options);
        EXPECT_EQ(u.floppy_bypass, k.bypass);
    }
}

TEST(Chipdisk, SerialIsTimeThenTicks) {
    Card c;
    // A known starting tick count lets the second half of the serial be checked against a narrow
    // range.
    c.m->set_tick_count(0x12345);
    ASSERT_EQ(c.m.run(chipdisk_main, {"/c0", "/n1", "/d0"}).exit_code, 0);
    const auto& s = c.rom().units()[0].serial;
    // Both halves are stored low byte first. The top byte is widened before its shift because a
    // plain byte promotes to int, and a value of 80h or more shifted by 24 would not fit in a
    // signed int.
    uint32_t secs = s[0] | s[1] << 8 | s[2] << 16 | uint32_t(s[3]) << 24;
    uint32_t ticks = s[4] | s[5] << 8 | s[6] << 16 | uint32_t(s[7]) << 24;
    // One day covers the offset of any time zone, and the extra 60 seconds cover the time the run
    // takes.
    EXPECT_NEAR(double(secs), double(time(nullptr)), 86400.0 + 60);  // the DOS clock is local time
    EXPECT_GE(ticks, 0x12345u);
    // The clock may advance during the run, so 12345h to 12349h is accepted.
    EXPECT_LT(ticks, 0x12345u + 5);
}

TEST(Chipdisk, TooManyChipsBeforeAnythingIsWritten) {
    Card c;
    c.m->trace().clear();
    // Starting at chip 2, three chips would be 2, 3 and 4, but the card's chips end at 3. With /f
    // given, a format would have written sectors, so the zero write count below means something.
    auto r = c.run({"/c2", "/n3", "/d0", "/f"});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.err, "\n\aToo many chips specified - 4 are supported.\n");
    EXPECT_EQ(r.out, BANNER);
    EXPECT_TRUE(c.rom().units().empty());
    EXPECT_EQ(c.rom().writes(), 0u);
}

TEST(Chipdisk, NoRom) {
    // Four ways for a ROM to be passed over: there is none, a wrong second signature byte, a wrong
    // last character of the text, and a check that fails. The user sees the same message for each,
    // whether listing or making a unit.
    for (const Settings& s : {Settings{{"ramdisk.roms", "none"}}, Settings{{"ramdisk.rom0.signature", "55AB"}},
                              Settings{{"ramdisk.rom0.text", "VORNRAMD1"}}, Settings{{"ramdisk.rom0.check", "off"}}}) {
        for (const platform::Args& args : {platform::Args{"/l"}, platform::Args{"/c0", "/n1", "/d0"}}) {
            Card c(s);
            auto r = c.run(args);
            EXPECT_EQ(r.exit_code, 5) << s[0].first;
            EXPECT_EQ(r.err, "\n\aCan't find RAMdisk driver ROM number 0.\n") << s[0].first;
        }
    }
    // With /r3 the message carries the requested number, so the 0 above is the default and not
    // fixed text.
    Card c(Settings{{"ramdisk.roms", "none"}});
    auto r = c.run({"/l", "/r3"});
    EXPECT_EQ(r.err, "\n\aCan't find RAMdisk driver ROM number 3.\n");
}

// ROM 0 at D000 answers its check with 0; D020 (66 BB) and D040 are usable
// and become numbers 0 and 1.
const Settings THREE_ROMS = {{"ramdisk.roms", "D000,D020,D040"},     {"ramdisk.rom0.check", "off"},
                             {"ramdisk.rom0.description", "unused"}, {"ramdisk.rom1.description", "lower"},
                             {"ramdisk.rom1.signature", "66BB"},     {"ramdisk.rom1.chips", "1"},
                             {"ramdisk.rom1.types", "A:16x4x4"},     {"ramdisk.rom2.description", "upper"},
                             {"ramdisk.rom2.chips", "2"},            {"ramdisk.rom2.missing", "1"}};

TEST(Chipdisk, ListsEveryUsableRomInAddressOrder) {
    Card c(THREE_ROMS);
    auto r = c.run({"/l"});
    EXPECT_EQ(r.exit_code, 0);
    // The second ROM's heading follows an empty line, the first one's does not. Chip 1 of the
    // upper ROM is the one set as missing, and it is still listed, with no types.
    EXPECT_EQ(r.out, BANNER + "\nROM number 0:\nlower\nAvailable chip locations: 1" + chip_list(0, "\n  0 - A.") +
                         "\n\nROM number 1:\nupper\nAvailable chip locations: 2" + chip_list(0) +
                         chip_list(1, "\n  (None.)") + DONE);
}

TEST(Chipdisk, SelectedRomAndChip) {
    // One card serves all the runs, since listing makes no units; the run that makes one comes
    // last.
    Card c(THREE_ROMS);
    auto r = c.run({"/l", "/r1"});
    EXPECT_EQ(r.out, BANNER + "\nROM number 1:\nupper\nAvailable chip locations: 2" + chip_list(0) +
                         chip_list(1, "\n  (None.)") + DONE);
    r = c.run({"/l", "/r1", "/c1", "/n9", "/d7", "/u3"});  // the other settings are not looked at
    EXPECT_EQ(r.out, BANNER + "\nROM number 1:\nupper\nAvailable chip locations: 2" + chip_list(1, "\n  (None.)") + DONE);
    // /c without /r limits the listing to ROM 0, whereas /l alone goes through both usable ROMs.
    r = c.run({"/l", "/c0"});
    EXPECT_EQ(r.out, BANNER + "\nROM number 0:\nlower\nAvailable chip locations: 1" + chip_list(0, "\n  0 - A.") + DONE);
    r = c.run({"/l", "/r2"});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.err, "\n\aCan't find RAMdisk driver ROM number 2.\n");
    // A unit goes to the selected ROM.
    ASSERT_EQ(c.run({"/r1", "/c0", "/n1", "/d0"}).exit_code, 0);
    // The indexes here are positions in the card's profile, which count the unusable ROM at D000.
    // chipdisk's ROM 1 is therefore c.rom(2), and c.rom(1) is its ROM 0.
    EXPECT_TRUE(c.rom(1).units().empty());
    EXPECT_EQ(c.rom(2).units().size(), 1u);
}

TEST(Chipdisk, ChipNumberBeyondTheRom) {
    Card c;
    auto r = c.run({"/l", "/c5"});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.err, "\n\a5 is not a valid chip number for ROM 0.\n");
    // The chip number is refused before the ROM's heading is printed, so the banner stands alone.
    EXPECT_EQ(r.out, BANNER);
}

TEST(Chipdisk, TypesAChipDoesNotSupportAreLeftOut) {
    // Chip 1 lacks type 1, and its list keeps the numbers 0 and 2 without closing the gap, because
    // these are the numbers that /d takes. Chip 3 has no setting of its own and shows the full
    // list.
    Card c({{"ramdisk.rom0.chip1.types", "0,2"}, {"ramdisk.rom0.chip2.types", "none"}});
    auto r = c.run({"/l"});
    EXPECT_EQ(r.out, BANNER + "\nROM number 0:\nVorn RAMdisk driver 2.1\nAvailable chip locations: 4" + chip_list(0) +
                         chip_list(1, "\n  0 - 128K SRAM.\n  2 - 4M flash.") + chip_list(2, "\n  (None.)") +
                         chip_list(3) + DONE);
}

TEST(Chipdisk, ListingStatuses) {
    // Function 2 answering 1: the message, and the listing goes on with the next chip.
    Card c({{"ramdisk.rom0.chips", "2"}, {"ramdisk.rom0.fault.function", "2:1"}});
    auto r = c.run({"/l"});
    EXPECT_EQ(r.exit_code, 0);
    // Each chip's heading is out before function 2 is asked, so it stays with nothing under it.
    EXPECT_EQ(r.out, BANNER + "\nROM number 0:\nVorn RAMdisk driver 2.1\nAvailable chip locations: 2" +
                         chip_list(0, "") + chip_list(1, "") + DONE);
    EXPECT_EQ(r.err, "\n\aROM code doesn't understand function 2.\n\n\aROM code doesn't understand function 2.\n");
    // 2 stops silently.
    c.rom().config().function_status = {{2, 2}};
    // The assignment above changed the same card's ROM between runs and replaced the earlier
    // status. With /c1 there is one heading, for chip 1.
    r = c.run({"/l", "/c1"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, BANNER + "\nROM number 0:\nVorn RAMdisk driver 2.1\nAvailable chip locations: 2" + chip_list(1, "") + DONE);
    // Anything else from function 2, and anything but 0 from function 1, is untrapped.
    for (auto [fn, status] : {std::pair{2, 5}, std::pair{1, 1}, std::pair{1, 4}}) {
        // Replaces the whole setting, so that one function fails per pass and the failure of the
        // pass before is gone.
        c.rom().config().function_status = {{uint16_t(fn), uint16_t(status)}};
        r = c.run({"/l"});
        EXPECT_EQ(r.exit_code, 7);
        EXPECT_EQ(r.err, "\n\aUntrapped error code " + std::to_string(status) + " returned by ROM function " +
                             std::to_string(fn) + ".\n");
    }
}

// The name in what becomes part of the test's name, so it must not contain spaces. In the table,
// code 5 goes with a device type or chip count the user can change, 8 with other refusals chipdisk
// knows, and 7 with a status it has no message for.
struct Refusal {
    const char* what;
    Settings card;
    std::vector<std::string> args;
    int code;
    std::string err;
};

class NewUnitRefused : public testing::TestWithParam<Refusal> {};

TEST_P(NewUnitRefused, NoUnitIsMade) {
    const Refusal& k = GetParam();
    Card c(k.card);
    auto r = c.run(k.args);
    EXPECT_EQ(r.exit_code, k.code);
    EXPECT_EQ(r.err, k.err);
    // Unlike a count that chipdisk itself rejects, these refusals come after the initializing
    // text. The line is left open, and the message's own leading newline ends it on standard
    // error.
    EXPECT_EQ(r.out, BANNER + INIT);
    EXPECT_TRUE(c.rom().units().empty());
}

// TooManyChipLocations needs the lowered maximum: three chips pass chipdisk's check against the
// card's four, and then the ROM, limited to two, refuses them. /d3 is the first number past the
// default types 0 to 2. A fault such as "3:77" makes function 3 answer 77.
INSTANTIATE_TEST_SUITE_P(
    Table, NewUnitRefused,
    testing::Values(Refusal{"BadDeviceType", {}, {"/c0", "/n1", "/d3"}, 5, "\n\a3 is not a valid device type.\n"},
                    Refusal{"TooManyChipLocations", {{"ramdisk.rom0.max.chips", "2"}}, {"/c0", "/n3", "/d0"}, 5,
                            "\n\a3 is too many chip locations.\n"},
                    Refusal{"SerialCollision", {{"ramdisk.rom0.fault.serial", "on"}}, {"/c0", "/n1", "/d0"}, 8,
                            "\n\aSerial number collision.  Try again.\n"},
                    Refusal{"InvalidParameter", {{"ramdisk.rom0.fault.function", "3:6"}}, {"/c0", "/n1", "/d0"}, 8,
                            "\n\aInvalid parameter in call to ROM function number 3.\n"},
                    Refusal{"UnsupportedFunction", {{"ramdisk.rom0.fault.function", "3:1"}}, {"/c0", "/n1", "/d0", "/f"}, 8,
                            "\n\aROM code doesn't understand function 3.\n"},
                    Refusal{"UntrappedStatus", {{"ramdisk.rom0.fault.function", "3:77"}}, {"/c0", "/n1", "/d0"}, 7,
                            "\n\aUntrapped error code 77 returned by ROM function 3.\n"}),
    kit_test::named([](const Refusal& r) { return std::string(r.what); }));

// Status 5: a BEL and a newline on standard output around the rows that
// failed, each row's line on standard error, in table order.
TEST(Chipdisk, ChipErrorReport) {
    // Nine chips give one run a row for each outcome. Chips 0 and 7 have no fault and must not
    // appear in the report. "4/2" is status 4 with two bad sectors, and a plain "4" has no count
    // to print.
    Card c({{"ramdisk.rom0.chips", "9"},
            {"ramdisk.rom0.missing", "1"},
            {"ramdisk.rom0.chip2.types", "1"},
            {"ramdisk.rom0.fault.chip3", "4/2"},
            {"ramdisk.rom0.fault.chip4", "4"},
            {"ramdisk.rom0.fault.chip5", "5"},
            {"ramdisk.rom0.fault.chip6", "1"},
            {"ramdisk.rom0.fault.chip8", "65535"}});
    auto r = c.run({"/c0", "/n9", "/d0"});
    EXPECT_EQ(r.exit_code, 8);
    // The BEL and newline come once for the whole report, not once for each of the seven failing
    // rows.
    EXPECT_EQ(r.out, BANNER + INIT + "\a\n");
    // Status 65535 is printed as a signed 16-bit number, hence the -1 for chip 8.
    EXPECT_EQ(r.err,
              "\nChip 1 isn't installed."
              "\nChip 2 doesn't support device type 0."
              "\nWrite failure in chip 3 - 2 bad sector(s)."
              "\nWrite failure in chip 4."
              "\nWrite verification failure in chip 5."
              "\n6 isn't a valid chip number."
              "\nUnknown chip initialization error code in chip 8: -1.");
    EXPECT_TRUE(c.rom().units().empty());
}

TEST(Chipdisk, ExistingDataIsKeptUnlessAllowed) {
    Card c;
    ASSERT_EQ(c.run({"/c0", "/n2", "/d0", "/f"}).exit_code, 0);
    auto first = c.rom().units()[0];
    // The new unit would take chips 1 and 2, while the existing one has 0 and 1. Only the shared
    // chip is reported; chip 2 is free and gets no line.
    auto r = c.run({"/c1", "/n2", "/d1"});
    EXPECT_EQ(r.exit_code, 8);
    EXPECT_EQ(r.err, "\nInitializing chip 1 would destroy existing RAMdisk data.");
    EXPECT_EQ(r.out, BANNER + INIT + "\a\n");
    ASSERT_EQ(c.rom().units().size(), 1u);
    // The sectors written by the first run's /f are still there after the refusal.
    EXPECT_GT(c.rom().stored_sectors(), 0u);
    // Chips of no unit are free; with /y the old unit goes and the new one starts zeroed.
    ASSERT_EQ(c.run({"/c2", "/n2", "/d0"}).exit_code, 0);
    // Taking chip 1 alone still removes the whole old unit of chips 0 and 1, so chip 0 ends up in
    // no unit.
    r = c.run({"/c1", "/n1", "/d1", "/y"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(c.rom().units().size(), 2u);  // the unit of chips 2 and 3 stays
    // The new unit is added at the end, so the unit of chips 2 and 3 moves up to index 0.
    EXPECT_EQ(c.rom().units()[0].chips, (std::vector<uint16_t>{2, 3}));
    EXPECT_EQ(c.rom().units()[1].chips, std::vector<uint16_t>{1});
    // Neither remaining unit was formatted, so any stored sector would be left over from the unit
    // that was replaced.
    EXPECT_EQ(c.rom().stored_sectors(), 0u);
    // ASSERT stops at the first nonzero byte instead of reporting a failure for each one.
    for (uint8_t b : c.image()) ASSERT_EQ(b, 0);
}

TEST(Chipdisk, NoMemoryForTheChipTable) {
    Card c;
    c.m->set_resident_bytes(0x80000);  // all of the far heap
    auto r = c.run({"/c0", "/n1", "/d0"});
    // Running out of memory has an exit code of its own, apart from the 5 of bad arguments and the
    // 8 of a ROM's refusal.
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.err, "\n\aCHIPDISK is out of memory.\n");
    EXPECT_TRUE(c.rom().units().empty());
}

// The calls as the bus trace shows them: far calls to the entries of the ROM
// found, with ES:SI at the block (the check entry with 0000:0000).
TEST(Chipdisk, FarCallsToTheRomEntries) {
    Card c(Settings{{"ramdisk.roms", "C800"}});
    // Starts the trace afresh, so that the calls compared below come from this run.
    c.m->trace().clear();
    ASSERT_EQ(c.run({"/c0", "/n1", "/d0"}).exit_code, 0);
    std::vector<std::string> calls;
    for (auto& l : c.m->trace().lines())
        if (l.rfind("call ", 0) == 0) calls.push_back(l.substr(0, 14));
    // Fourteen characters are exactly "call C800:00FE", so the comparison covers the entry
    // addresses and their order, not the registers. The check entry is called once, and the two
    // calls to the other entry follow it.
    EXPECT_EQ(calls, (std::vector<std::string>{"call C800:00FE", "call C800:0104", "call C800:0104"}));
}

}  // namespace

namespace {

// Function 3 on chip `c` with a fixed serial, straight through rom_call.
int new_unit_on(uint16_t c) {
    // rom_call is given just the block, so the ROM has to be selected first. The block holds a far
    // pointer to the chip table, which must therefore stay in place until the call returns. Bytes
    // 8 to 15 are the serial, filled with their own offsets so that it is the same on each call.
    // The ROM's status becomes the program's exit code, which the test reads.
    rom_select(0);
    platform::StackBlock table(6);
    table.setw(0, c);
    table.setw(2, 0);
    rom_block b(28, rom_fn::NEW_UNIT);
    b.setw(6, 0);
    for (uint16_t i = 8; i < 16; i++) b.set(i, uint8_t(i));
    b.setw(22, 1);
    b.setp(24, table.ptr());
    rom_call(b.ptr());
    return b.status();
}
// The machine runs functions that take the argument list, so the chip number is fixed in a wrapper
// instead of being passed.
int unit_on_chip0(const platform::Args&) { return new_unit_on(0); }
int unit_on_chip1(const platform::Args&) { return new_unit_on(1); }

// The same serial as a unit that stays is a collision; one that the new unit
// replaces is not.
TEST(RamdiskRom, SerialCollision) {
    // The three runs share this card, as each result depends on the unit left by the run before.
    // Chip 1 is refused with status 4 while chip 0's unit holds the serial; chip 0 again succeeds
    // because that unit is the one being replaced.
    Card c;
    EXPECT_EQ(c.m.run(unit_on_chip0).exit_code, 0);
    EXPECT_EQ(c.m.run(unit_on_chip1).exit_code, 4);
    EXPECT_EQ(c.m.run(unit_on_chip0).exit_code, 0);
    EXPECT_EQ(c.rom().units().size(), 1u);
}

}  // namespace

namespace {

// The program can return just an exit code, so the segments it finds are handed to the test
// through this variable.
std::vector<uint16_t> found;

int search_all(const platform::Args&) {
    found.clear();
    // true starts the search from the beginning and false continues it; a null pointer ends it.
    for (platform::FarPtr p = rom_find(true); !p.null(); p = rom_find(false)) found.push_back(p.seg);
    // Asks once more after the end. The 0 this adds is the last value the test expects, and a
    // search that started over would give C800 instead.
    found.push_back(rom_find(false).seg);  // finished: none at once
    return 0;
}

// The search steps 10h paragraphs at a time and resumes just above the last
// ROM found; images are told by either signature and the nine characters.
TEST(RamdiskRom, SearchSteps) {
    // No ROM from the profile, so the search can meet just the images planted below.
    Card c(Settings{{"ramdisk.roms", "none"}});
    auto plant = [&](uint32_t addr, uint8_t a, uint8_t b, const char* text) {
        c.m->memory().write(addr, a);
        c.m->memory().write(addr + 1, b);
        // The text starts at offset 12 of an image, and its terminating zero is not written.
        for (int i = 0; text[i]; i++) c.m->memory().write(addr + 12 + uint32_t(i), uint8_t(text[i]));
    };
    // The tenth character lies beyond the nine compared, so this image counts.
    plant(0xC8000, 0x55, 0xAA, "VORNRAMD2x");
    // Exactly one step above the first, so it would be missed if the search resumed any further
    // on.
    plant(0xC8100, 0x66, 0xBB, "VORNRAMD2");
    plant(0xC8200, 0x55, 0xBB, "VORNRAMD2");  // a mixed signature
    plant(0xC8300, 0x55, 0xAA, "VORNRAMD1");
    plant(0xC8308, 0x55, 0xAA, "VORNRAMD2");  // not on a 256-byte step
    // 255 steps above the first image, so the search has to carry on across a long stretch with no
    // match.
    plant(0xD7F00, 0x55, 0xAA, "VORNRAMD2");
    ASSERT_EQ(c.m.run(search_all).exit_code, 0);
    // The values are segments, the planted addresses divided by 16.
    EXPECT_EQ(found, (std::vector<uint16_t>{0xC800, 0xC810, 0xD7F0, 0}));
}

}  // namespace
