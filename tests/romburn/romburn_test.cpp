#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/card/flash_chip.h"
#include "platform/card/port_recorder.h"
#include "platform/host/card_dir.h"

int romburn_main(const platform::Args&);

using kit_test::TestMachine;
using platform::FlashChip;
using platform::PortRecorder;

namespace {

const std::string USAGE =
    "\n"
    "USAGE: ROMBURN X000 OOOO FILE [R]\n"
    "PURPOSE: Writes BIOS file into Atmel/SST Flash BIOS\n"
    "\n"
    "Where X000 is the (hex) target segment\n"
    "      OOOO is the (hex) target offset\n"
    "and   FILE is the file to be written.\n"
    "\n"
    "      if R option is present,      \n"
    "      system is rebooted when done\n"
    "\n"
    "      Target address MUST be on a 128 byte boundary\n"
    "      FILE MUST be a multiple of 128 bytes long\n"
    "\n";
const std::string BANNER = "\nFlashBIOS - ATMEL - SST BIOS WRITER\n\n";
const std::string PROMPT = "\nAbout to Re-Write BIOS ... Continue y/(n)? ";

std::string image_bytes(size_t n, uint8_t seed = 1) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = char(uint8_t(seed + i * 13 + (i >> 7)));
    return s;
}

uint32_t checksum(const std::string& s) {
    uint32_t c = 0;
    for (char ch : s) c += uint8_t(ch);
    return c;
}

std::string figures(uint32_t start, const std::string& file) {
    char b[160];
    snprintf(b, sizeof b, "\nStart address is %05XH\nFile size is %05XH bytes\nFile checksum is %08XH\n", start,
             unsigned(file.size()), checksum(file));
    return b;
}

std::string stars(size_t bytes) { return "Reading file... each * is 8K bytes >> " + std::string(bytes / 8192, '*'); }

// A card with a file on its drive; the flash as it was before the run is kept.
struct Burn {
    TestMachine m;
    std::vector<uint8_t> before;

    explicit Burn(const std::string& model = "QB10",
                  const std::vector<std::pair<std::string, std::string>>& settings = {})
        : m(model, settings) {
        before = flash().settled();
    }
    FlashChip& flash() { return *m->device<FlashChip>(); }
    PortRecorder& latches() { return *m->device<PortRecorder>(); }
    platform::RunResult run(const platform::Args& args, const std::string& file = "",
                            const std::string& keys = "y{enter}") {
        if (!file.empty() || args.size() > 2) kit_test::write_file(m.drive_path("BIOS.BIN"), file);
        return m.run(romburn_main, args, keys);
    }
    bool unchanged() { return flash().settled() == before && latches().writes().empty(); }
    std::string chip(uint32_t addr, size_t n) {
        auto img = flash().settled();
        return std::string(img.begin() + (addr - 0xE0000), img.begin() + (addr - 0xE0000) + n);
    }
    std::vector<std::string> flash_trace(const std::string& prefix = "flash") {
        std::vector<std::string> out;
        for (auto& l : m->trace().lines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
};

TEST(RomburnArgs, UsageWithFewerThanThreeArguments) {
    for (const auto& args : {platform::Args{}, platform::Args{"F000", "0000"}, platform::Args{"F000", "0", ""}}) {
        Burn b;
        auto r = b.m.run(romburn_main, args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, USAGE);
        EXPECT_TRUE(b.unchanged());
    }
}

struct ArgCase {
    const char* name;
    platform::Args args;
    std::string message;
};

class RomburnBadArgs : public ::testing::TestWithParam<ArgCase> {};

// Refused before the card check and the banner: only the message, exit 2, nothing written.
TEST_P(RomburnBadArgs, RefusedBeforeAnything) {
    Burn b;
    auto r = b.run(GetParam().args, image_bytes(256));
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "\n" + GetParam().message + "\n");
    EXPECT_TRUE(b.unchanged());
}

const std::string NOT_HEX = "Could not extract hex address variable";
const std::string NOT_BIOS = "Target address is not in BIOS area";

INSTANTIATE_TEST_SUITE_P(
    Table, RomburnBadArgs,
    ::testing::Values(ArgCase{"segment_not_hex", {"F00G", "0", "BIOS.BIN"}, NOT_HEX},
                      ArgCase{"segment_with_prefix", {"0xF000", "0", "BIOS.BIN"}, NOT_HEX},
                      ArgCase{"segment_7FFF", {"7FFF", "0", "BIOS.BIN"}, NOT_BIOS},
                      ArgCase{"segment_checked_before_offset", {"7FFF", "zz", "BIOS.BIN"}, NOT_BIOS},
                      ArgCase{"segment_empty", {"", "0", "BIOS.BIN"}, NOT_BIOS},
                      ArgCase{"segment_above_FFFF", {"10000", "0", "BIOS.BIN"}, NOT_BIOS},
                      // nine digits would wrap a 32-bit number round to 8000
                      ArgCase{"segment_too_long", {"100008000", "0", "BIOS.BIN"}, NOT_HEX},
                      ArgCase{"offset_not_hex", {"F000", "00G0", "BIOS.BIN"}, NOT_HEX},
                      ArgCase{"offset_negative", {"F000", "-80", "BIOS.BIN"}, NOT_HEX}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Romburn, RefusesAnotherCard) {
    for (auto settings : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {{"model", "QB20"}, {"signature", "VORNQB20"}}, {{"signature", "VORNQB1"}}}) {
        Burn b("QB10", settings);
        auto r = b.run({"F000", "0", "BIOS.BIN"}, image_bytes(256));
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "\nThis Program only works with a Vorn QB10\n");
        EXPECT_TRUE(b.unchanged());
    }
}

struct FileCase {
    const char* name;
    std::string seg, off;
    size_t size;  // bytes of the file; SIZE_MAX: no file
    std::string message;
};

class RomburnBadFile : public ::testing::TestWithParam<FileCase> {};

// Refused after the banner and before any write; the flash compares equal.
TEST_P(RomburnBadFile, RefusedBeforeAnyWrite) {
    const auto& c = GetParam();
    Burn b;
    if (c.size != SIZE_MAX) kit_test::write_file(b.m.drive_path("BIOS.BIN"), image_bytes(c.size));
    auto r = b.m.run(romburn_main, {c.seg, c.off, "BIOS.BIN"}, "y{enter}");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, BANNER + "\n" + c.message + "\n");
    EXPECT_TRUE(b.unchanged());
    EXPECT_TRUE(b.flash_trace().empty());
}

const std::string MILLION = "File length + start address > 1M byte ... aborting";

INSTANTIATE_TEST_SUITE_P(
    Table, RomburnBadFile,
    ::testing::Values(
        FileCase{"missing", "F000", "0", SIZE_MAX, "BIOS.BIN not found... "},
        FileCase{"size_130", "F000", "0", 130, "File is not a multiple of 128 bytes... aborting"},
        FileCase{"size_127", "F000", "0", 127, "File is not a multiple of 128 bytes... aborting"},
        FileCase{"one_page_over_1M", "F000", "0", 65536 + 128, MILLION},
        FileCase{"offset_past_the_top", "F000", "FF80", 256, MILLION},
        FileCase{"offset_beyond_a_word", "F000", "10000", 128, MILLION},
        // 8000:FFF80000 would wrap a 32-bit sum round to address 0
        FileCase{"offset_that_would_wrap", "8000", "FFF80000", 128, MILLION},
        FileCase{"larger_than_the_store", "8000", "0", 131072 + 128,
                 "File is larger than the 131072 byte image store... aborting"},
        FileCase{"start_off_a_page", "F000", "0040", 128, "Target address is not on a 128 byte boundary... aborting"},
        FileCase{"start_off_a_page_by_one", "FFF0", "0001", 128,
                 "Target address is not on a 128 byte boundary... aborting"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Romburn, FileNameIsCutAtEightyCharacters) {
    Burn b;
    std::string name(85, 'A');
    auto r = b.m.run(romburn_main, {"F000", "0", name});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, BANNER + "\n" + name.substr(0, 80) + " not found... \n");
}

// The store goes back to the heap on every way out: runs after runs still find room.
TEST(Romburn, ImageStoreIsGivenBack) {
    Burn b;
    uint32_t free_before = b.m->heap().largest_free();
    for (int i = 0; i < 6; i++) {
        auto r = b.run({"F000", "0", "BIOS.BIN"}, image_bytes(128), i % 2 ? "n{enter}" : "y{enter}");
        EXPECT_EQ(r.exit_code, i % 2 ? 2 : 0) << i << r.out;
    }
    EXPECT_EQ(b.m->heap().largest_free(), free_before);
    Burn small("QB10", {{"memory.kb", "192"}});
    uint32_t small_free = small.m->heap().largest_free();
    small.run({"F000", "0", "BIOS.BIN"}, image_bytes(128));
    EXPECT_EQ(small.m->heap().largest_free(), small_free);
}

TEST(Romburn, ImageStoreTakenBeforeTheFile) {
    Burn b("QB10", {{"memory.kb", "192"}});  // 64K of far heap: not room for 128K
    auto r = b.run({"F000", "0", "BIOS.BIN"}, image_bytes(256));
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, BANNER + "\nNot enough memory for the image store... aborting\n");
    EXPECT_TRUE(b.unchanged());
}

struct AnswerCase {
    std::string keys;
    bool writes;
};

class RomburnAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(RomburnAnswer, OnlyYesWrites) {
    Burn b;
    std::string file = image_bytes(256);
    auto r = b.run({"F000", "1000", "BIOS.BIN"}, file, GetParam().keys);
    std::string shown = BANNER + stars(256) + figures(0xF1000, file) + PROMPT;
    if (GetParam().writes) {
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, shown + "Done!.\n");
        EXPECT_EQ(b.chip(0xF1000, 256), file);
    } else {
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, shown);
        EXPECT_TRUE(b.unchanged());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RomburnAnswer,
                         ::testing::Values(AnswerCase{"n{enter}", false}, AnswerCase{"N{enter}", false},
                                           AnswerCase{"{enter}", false}, AnswerCase{"x{enter}", false},
                                           AnswerCase{" y{enter}", false}, AnswerCase{"no{enter}", false},
                                           AnswerCase{"y{enter}", true}, AnswerCase{"Y{enter}", true},
                                           AnswerCase{"yes{enter}", true}, AnswerCase{"x{bs}y{enter}", true}),
                         kit_test::named([](const AnswerCase& c) { return c.keys; }));

struct StarCase {
    size_t size;
    size_t stars;
};

class RomburnStars : public ::testing::TestWithParam<StarCase> {};

// One '*' for each full chunk of 8192 bytes read; the figures follow.
TEST_P(RomburnStars, OnePerFullChunk) {
    Burn b;
    std::string file = image_bytes(GetParam().size, 5);
    auto r = b.run({"E000", "0", "BIOS.BIN"}, file, "n{enter}");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, BANNER + "Reading file... each * is 8K bytes >> " + std::string(GetParam().stars, '*') +
                         figures(0xE0000, file) + PROMPT);
}

INSTANTIATE_TEST_SUITE_P(Table, RomburnStars,
                         ::testing::Values(StarCase{0, 0}, StarCase{128, 0}, StarCase{8064, 0}, StarCase{8192, 1},
                                           StarCase{8320, 1}, StarCase{16384, 2}, StarCase{131072, 16}),
                         kit_test::named([](const StarCase& c) { return "size" + std::to_string(c.size); }));

// Watches, on every bus cycle, that interrupts stay off while the chip is busy.
struct InterruptWatch : platform::TimedDevice {
    platform::Machine& m;
    FlashChip& flash;
    long busy_with_interrupts = 0, busy_cycles = 0;
    InterruptWatch(platform::Machine& m, FlashChip& f) : m(m), flash(f) {}
    std::string name() const override { return "watch"; }
    void advance(uint64_t) override {
        if (flash.mode() == FlashChip::Mode::Read) return;
        busy_cycles++;
        if (m.iflag()) busy_with_interrupts++;
    }
};

// F000:0000 with 64K: 512 pages up to 0xFFFFF, every command in segment F000.
TEST(Romburn, WholeUpperBlock) {
    Burn b;
    auto& watch = b.m->add_device(std::make_unique<InterruptWatch>(*b.m, b.flash()));
    std::string file = image_bytes(65536, 9);
    auto r = b.run({"F000", "0000", "BIOS.BIN"}, file);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, BANNER + stars(65536) + figures(0xF0000, file) + PROMPT + "Done!.\n");
    EXPECT_EQ(b.chip(0xF0000, 65536), file);
    EXPECT_EQ(b.chip(0xE0000, 65536), std::string(b.before.begin(), b.before.begin() + 65536));
    EXPECT_EQ(b.flash().pages_written(), 512u);
    auto trace = b.flash_trace();
    ASSERT_EQ(trace.size(), 512u * 4);
    for (size_t p = 0; p < 512; p++) {
        char page[40];
        snprintf(page, sizeof page, "flash page %05X written", unsigned(0xF0000 + 128 * p));
        ASSERT_EQ(trace[4 * p], "flash F5555 <- AA") << p;
        ASSERT_EQ(trace[4 * p + 1], "flash F2AAA <- 55") << p;
        ASSERT_EQ(trace[4 * p + 2], "flash F5555 <- A0") << p;
        ASSERT_EQ(trace[4 * p + 3], page) << p;
    }
    // Port 0xE0 once before the first page, 0x8060 after each page.
    auto& w = b.latches().writes();
    ASSERT_EQ(w.size(), 513u);
    EXPECT_EQ(w[0], (PortRecorder::Write{0xE0, 0}));
    EXPECT_EQ(b.latches().count(0x8060), 512u);
    auto ports = b.flash_trace("out");
    EXPECT_EQ(ports.front(), "out 00E0 <- 00");
    EXPECT_GT(watch.busy_cycles, 512 * 1000);
    EXPECT_EQ(watch.busy_with_interrupts, 0);
}

// E000:8000 starts at 0xE8000, with the command in segment E000.
TEST(Romburn, LowerBlockCommandsInSegmentE000) {
    Burn b;
    std::string file = image_bytes(384, 3);
    auto r = b.run({"e000", "8000", "BIOS.BIN"}, file);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("Start address is E8000H\n"), std::string::npos);
    EXPECT_EQ(b.chip(0xE8000, 384), file);
    EXPECT_EQ(b.flash_trace(),
              (std::vector<std::string>{"flash E5555 <- AA", "flash E2AAA <- 55", "flash E5555 <- A0",
                                        "flash page E8000 written", "flash E5555 <- AA", "flash E2AAA <- 55",
                                        "flash E5555 <- A0", "flash page E8080 written", "flash E5555 <- AA",
                                        "flash E2AAA <- 55", "flash E5555 <- A0", "flash page E8100 written"}));
}

TEST(Romburn, AFailingPageStopsWithItsDump) {
    Burn b;
    b.flash().fail_page(0xF4100);
    std::string file = image_bytes(1024, 0x10);
    auto r = b.run({"F000", "4000", "BIOS.BIN"}, file);
    EXPECT_EQ(r.exit_code, 2);
    std::string dump;
    for (int i = 0; i < 128; i++) {
        char h[8];
        snprintf(h, sizeof h, "%02X  ", uint8_t(file[256 + i]));
        dump += h;
        if (i % 16 == 15) dump += "\n";
    }
    EXPECT_EQ(r.out, BANNER + stars(1024) + figures(0xF4000, file) + PROMPT +
                         "Error at source address 00000100 and target address 000F4100\n" + dump + "\nFoo!\n");
    // The pages before it stay written, the failed one is left erased, the rest untouched.
    EXPECT_EQ(b.chip(0xF4000, 256), file.substr(0, 256));
    EXPECT_EQ(b.chip(0xF4100, 128), std::string(128, '\xFF'));
    EXPECT_EQ(b.chip(0xF4180, 640), std::string(b.before.begin() + 0x14180, b.before.begin() + 0x14400));
    EXPECT_EQ(b.latches().count(0xE0), 1u);
    EXPECT_EQ(b.latches().count(0x8060), 2u);
}

struct RebootCase {
    std::string fourth;
    bool restarts;
};

class RomburnReboot : public ::testing::TestWithParam<RebootCase> {};

TEST_P(RomburnReboot, FourthArgument) {
    Burn b;
    b.m->device<platform::CardFirmware>()->route = 2;
    std::string file = image_bytes(128, 0x44);
    auto r = b.run({"F000", "2000", "BIOS.BIN", GetParam().fourth}, file);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(b.chip(0xF2000, 128), file);
    EXPECT_EQ(r.restarted, GetParam().restarts);
    std::string shown = BANNER + stars(128) + figures(0xF2000, file) + PROMPT;
    if (GetParam().restarts) {
        EXPECT_EQ(r.out, shown);
        EXPECT_EQ(b.m->device<platform::CardFirmware>()->route, 0);  // the card was reset
        EXPECT_TRUE(b.latches().writes().empty());
    } else {
        EXPECT_EQ(r.out, shown + "Done!.\n");
        EXPECT_EQ(b.m->device<platform::CardFirmware>()->route, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RomburnReboot,
                         ::testing::Values(RebootCase{"R", true}, RebootCase{"r", true}, RebootCase{"Reboot", true},
                                           RebootCase{"x", false}, RebootCase{"", false},
                                           RebootCase{"-R", false}),
                         kit_test::named([](const RebootCase& c) { return c.fourth; }));

// The kit's executables on a card folder: the BIOS that romburn writes is the
// one that the next program reads.
struct CardFolder {
    std::string dir = kit_test::temp_dir("card") + "/c";
    std::vector<std::pair<std::string, std::string>> env(const std::string& keys = "") const {
        std::vector<std::pair<std::string, std::string>> e{{"VORN_CARD", dir}, {"VORN_DRIVE_C", drive}};
        if (!keys.empty()) e.push_back({"VORN_KEYS", keys});
        return e;
    }
    std::string drive = kit_test::temp_dir("drive");
    std::vector<uint8_t> bios() const {
        platform::CardDir card(dir);
        return card.load()->bios_image();
    }
};

// The card's own upper 64K with the identification bytes changed.
std::string upper_block_with(const std::vector<uint8_t>& bios, const std::string& sig, uint8_t major, uint8_t minor,
                             uint8_t letter) {
    std::string img(bios.begin() + 0x10000, bios.end());
    img.replace(0xFF00, 8, sig);
    img[0xFF12] = char(major), img[0xFF13] = char(minor), img[0xFF14] = char(letter);
    return img;
}

TEST(RomburnExe, NewBiosIsWhatTheNextProgramSees) {
    CardFolder card;
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", card.dir}).code, 0);
    auto level = kit_test::run_exe("romlevel", {}, card.env());
    EXPECT_EQ(level.code, 0);
    EXPECT_EQ(level.out, "\nVORNQB10 BIOS Revision 1.2a\n");
    ASSERT_EQ(kit_test::run_exe("vroute", {"2"}, card.env()).code, 0);

    // A new revision made with the card tool, burned with R: the card restarts.
    auto made = kit_test::run_exe("vcard", {"bios", card.dir, card.drive + "/NEWBIOS.BIN", "--upper", "bios.revision=2.1d"});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(kit_test::read_file(card.drive + "/NEWBIOS.BIN"), upper_block_with(card.bios(), "VORNQB10", 2, 1, 3));
    auto burn = kit_test::run_exe("romburn", {"F000", "0000", "NEWBIOS.BIN", "R"}, card.env("y{enter}"));
    EXPECT_EQ(burn.code, 0) << burn.err;
    EXPECT_EQ(burn.out, "");  // the console went to the LCD
    EXPECT_NE(burn.err.find("romburn: the card restarted"), std::string::npos) << burn.err;
    auto show = kit_test::run_exe("vcard", {"show", card.dir});
    EXPECT_EQ(show.code, 0);
    EXPECT_NE(show.out.find("route              0 (video display)"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("revision 2.1d"), std::string::npos) << show.out;
    level = kit_test::run_exe("romlevel", {}, card.env());
    EXPECT_EQ(level.out, "\nVORNQB10 BIOS Revision 2.1d\n");

    // Another signature, without R: the next romburn no longer takes the card for a QB10.
    kit_test::write_file(card.drive + "/OTHER.BIN", upper_block_with(card.bios(), "VORNXB99", 3, 0, 1));
    burn = kit_test::run_exe("romburn", {"f000", "0", "OTHER.BIN"}, card.env("Y{enter}"));
    EXPECT_EQ(burn.code, 0) << burn.err;
    EXPECT_NE(burn.out.find("Done!.\n"), std::string::npos);
    level = kit_test::run_exe("romlevel", {}, card.env());
    EXPECT_EQ(level.out, "\nVORNXB99 BIOS Revision 3.0b\n");
    burn = kit_test::run_exe("romburn", {"F000", "0", "OTHER.BIN"}, card.env("y{enter}"));
    EXPECT_EQ(burn.code, 2);
    EXPECT_EQ(burn.out, "\nThis Program only works with a Vorn QB10\n");
}

// The card tool's BIOS image: the whole chip, with only the bytes asked for changed.
TEST(RomburnExe, CardToolMakesTheImage) {
    CardFolder card;
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", card.dir, "--model", "QB20"}).code, 0);
    std::string file = card.drive + "/ALL.BIN";
    auto made = kit_test::run_exe("vcard", {"bios", card.dir, file, "signature=VORNQB10"});
    ASSERT_EQ(made.code, 0) << made.err;
    auto bios = card.bios();
    std::string want(bios.begin(), bios.end());
    want.replace(0x1FF00, 8, "VORNQB10");
    EXPECT_EQ(kit_test::read_file(file), want);
    for (std::string bad : {"model=QB10", "bios.revision=2", "signature=TOOLONGSIG"}) {
        auto r = kit_test::run_exe("vcard", {"bios", card.dir, card.drive + "/BAD.BIN", bad});
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_NE(r.err.find("vcard: "), std::string::npos) << bad;
        EXPECT_THROW(kit_test::read_file(card.drive + "/BAD.BIN"), std::runtime_error) << bad;  // not written
    }
}

TEST(RomburnExe, FailedPageLastsInTheCard) {
    CardFolder card;
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", card.dir}).code, 0);
    auto before = card.bios();
    kit_test::write_file(card.drive + "/TOP.BIN", upper_block_with(before, "VORNQB10", 4, 4, 4).substr(0xFE00));
    auto env = card.env("y{enter}");
    env.push_back({"VORN_FLASH_FAIL", "FFF00"});
    auto burn = kit_test::run_exe("romburn", {"FFE0", "0", "TOP.BIN"}, env);
    EXPECT_EQ(burn.code, 2);
    EXPECT_NE(burn.out.find("Error at source address 00000100 and target address 000FFF00\n"), std::string::npos)
        << burn.out;
    EXPECT_NE(burn.out.find("\nFoo!\n"), std::string::npos);
    // The signature page is erased: romlevel no longer finds a VORN BIOS.
    auto level = kit_test::run_exe("romlevel", {}, card.env());
    EXPECT_EQ(level.code, 0);
    EXPECT_EQ(level.out, "\nROMLEVEL only works on VORN BIOS's\n");
    auto after = card.bios();
    EXPECT_TRUE(std::all_of(after.begin() + 0x1FF00, after.begin() + 0x1FF80, [](uint8_t v) { return v == 0xFF; }));
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 0x1FE00, before.begin()));
    // A bad list of pages is a clear error of the card layer.
    env.back().second = "nonsense";
    burn = kit_test::run_exe("romburn", {"FFE0", "0", "TOP.BIN"}, env);
    EXPECT_NE(burn.err.find("failing flash page"), std::string::npos) << burn.err;
    EXPECT_NE(burn.code, 0);
}

}  // namespace
