#include <gtest/gtest.h>

#include <numeric>

#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/card/flash_chip.h"
#include "platform/card/port_recorder.h"
#include "platform/dos.h"
#include "platform/machine/bios_rom.h"

using kit_test::TestMachine;
using platform::FlashChip;
using platform::Machine;

namespace {

constexpr uint32_t ROM = 0xE0000;

std::vector<uint8_t> pattern(uint8_t seed) {
    std::vector<uint8_t> p(FlashChip::PAGE);
    for (size_t i = 0; i < p.size(); i++) p[i] = uint8_t(seed + 7 * i);
    return p;
}

std::vector<uint8_t> chip_bytes(Machine& m, uint32_t addr, size_t n) {
    auto img = m.device<FlashChip>()->settled();
    return {img.begin() + (addr - ROM), img.begin() + (addr - ROM) + n};
}

// The protection command as a writer gives it: AA, 55, A0 at the 64K block's 5555, 2AAA, 5555.
void command(Machine& m, uint32_t block) {
    m.mem_write(block + 0x5555, 0xAA);
    m.mem_write(block + 0x2AAA, 0x55);
    m.mem_write(block + 0x5555, 0xA0);
}

void load(Machine& m, uint32_t addr, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); i++) m.mem_write(addr + uint32_t(i), bytes[i]);
}

// Reads of addr until it gives want: the number of reads, or -1 after limit.
long poll(Machine& m, uint32_t addr, uint8_t want, long limit = 100000) {
    for (long n = 1; n <= limit; n++)
        if (m.mem_read(addr) == want) return n;
    return -1;
}

TEST(Flash, PageWriteUnderProtection) {
    TestMachine m;
    auto page = pattern(3);
    command(*m, 0xF0000);
    load(*m, 0xF2000, page);
    uint64_t loaded_at = m->clock().now_ns();
    long reads = poll(*m, 0xF207F, page.back());
    ASSERT_GT(reads, 1);
    uint64_t done_at = m->clock().now_ns();
    // Complete only after the pause that ends the load and the internal write cycle.
    EXPECT_GE(done_at - loaded_at, FlashChip::BYTE_LOAD_NS + FlashChip::WRITE_CYCLE_NS);
    EXPECT_LT(done_at - loaded_at, FlashChip::BYTE_LOAD_NS + FlashChip::WRITE_CYCLE_NS + 1000);
    EXPECT_EQ(chip_bytes(*m, 0xF2000, 128), page);
    for (uint32_t i = 0; i < 128; i++) ASSERT_EQ(m->mem_read(0xF2000 + i), page[i]) << i;
    // The neighbours are untouched.
    EXPECT_EQ(m->mem_read(0xF1FFF), 0xFF);
    EXPECT_EQ(m->mem_read(0xF2080), 0xFF);
    EXPECT_EQ(m->device<FlashChip>()->pages_written(), 1u);
}

TEST(Flash, StatusWhileBusyNeverEqualsTheByteWritten) {
    TestMachine m;
    for (uint8_t last : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xC3), uint8_t(0xFF)}) {
        auto page = pattern(last);
        page.back() = last;
        command(*m, 0xF0000);
        load(*m, 0xF4000, page);
        uint8_t a = m->mem_read(0xF407F), b = m->mem_read(0xF407F);
        EXPECT_NE(a, last);
        EXPECT_NE(b, last);
        EXPECT_EQ(a & 0x80, (last ^ 0x80) & 0x80);  // bit 7 inverted
        EXPECT_EQ((a ^ b) & 0x40, 0x40);            // bit 6 toggles
        // Any address of the chip reads status while it is busy.
        EXPECT_EQ(m->mem_read(0xE0000) & 0x80, (last ^ 0x80) & 0x80);
        EXPECT_GT(poll(*m, 0xF407F, last), 0);
    }
}

TEST(Flash, WritesWithoutTheCommandAreIgnored) {
    TestMachine m;
    auto before = m->device<FlashChip>()->settled();
    load(*m, 0xFFF00, {'P', 'A', 'T', 'C', 'H', 'E', 'D', '!'});
    m->clock().advance(20000000);
    m->mem_read(0xFFF00);
    EXPECT_EQ(m->device<FlashChip>()->settled(), before);
    EXPECT_EQ(m->mem_read(0xFFF00), 'V');
}

struct BadCommand {
    const char* name;
    std::vector<std::pair<uint32_t, uint8_t>> writes;
};

class FlashBadCommand : public ::testing::TestWithParam<BadCommand> {};

// A command sequence with a wrong step does not arm a page write.
TEST_P(FlashBadCommand, DoesNotArm) {
    TestMachine m;
    auto before = m->device<FlashChip>()->settled();
    for (auto [a, v] : GetParam().writes) m->mem_write(a, v);
    load(*m, 0xF2000, pattern(1));
    m->clock().advance(20000000);
    m->mem_read(0xF2000);
    EXPECT_EQ(m->device<FlashChip>()->mode(), FlashChip::Mode::Read);
    EXPECT_EQ(m->device<FlashChip>()->settled(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlashBadCommand,
    ::testing::Values(BadCommand{"none", {}},
                      BadCommand{"wrong_first_byte", {{0xF5555, 0xAB}, {0xF2AAA, 0x55}, {0xF5555, 0xA0}}},
                      BadCommand{"wrong_second_address", {{0xF5555, 0xAA}, {0xF2AAB, 0x55}, {0xF5555, 0xA0}}},
                      BadCommand{"wrong_second_byte", {{0xF5555, 0xAA}, {0xF2AAA, 0x54}, {0xF5555, 0xA0}}},
                      BadCommand{"wrong_third_byte", {{0xF5555, 0xAA}, {0xF2AAA, 0x55}, {0xF5555, 0x80}}},
                      BadCommand{"steps_swapped", {{0xF2AAA, 0x55}, {0xF5555, 0xAA}, {0xF5555, 0xA0}}},
                      // D000 is RAM below the chip: the chip never sees it
                      BadCommand{"outside_the_chip", {{0xD5555, 0xAA}, {0xD2AAA, 0x55}, {0xD5555, 0xA0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Flash, CommandInTheLowerBlock) {
    TestMachine m;
    auto page = pattern(9);
    command(*m, 0xE0000);
    load(*m, 0xE8000, page);
    EXPECT_GT(poll(*m, 0xE807F, page.back()), 0);
    EXPECT_EQ(chip_bytes(*m, 0xE8000, 128), page);
    // The trace shows the command in segment E000.
    std::vector<std::string> flash;
    for (auto& l : m->trace().lines())
        if (l.rfind("flash", 0) == 0) flash.push_back(l);
    EXPECT_EQ(flash, (std::vector<std::string>{"flash E5555 <- AA", "flash E2AAA <- 55", "flash E5555 <- A0",
                                               "flash page E8000 written"}));
}

TEST(Flash, BytesNotLoadedReadFFAndOtherPagesAreIgnored) {
    TestMachine m;
    // Fill the page first, then rewrite only its first 16 bytes.
    auto full = pattern(0x40);
    command(*m, 0xF0000);
    load(*m, 0xF3000, full);
    ASSERT_GT(poll(*m, 0xF307F, full.back()), 0);
    command(*m, 0xF0000);
    std::vector<uint8_t> head(full.begin(), full.begin() + 16);
    for (auto& b : head) b ^= 0x5A;
    load(*m, 0xF3000, head);
    m->mem_write(0xF3080, 0x12);  // the next page, during the load: ignored
    ASSERT_GT(poll(*m, 0xF307F, 0xFF), 0);
    auto got = chip_bytes(*m, 0xF3000, 256);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + 16, got.end(), [](uint8_t b) { return b == 0xFF; }));
}

// The write cycle starts when the byte stream pauses: a writer that stops
// half-way (to print, say) gets half a page, the rest erased.
TEST(Flash, APauseInsideThePageStartsTheWrite) {
    TestMachine m;
    auto page = pattern(0x61);
    command(*m, 0xF0000);
    load(*m, 0xF6000, std::vector<uint8_t>(page.begin(), page.begin() + 64));
    m->clock().advance(FlashChip::BYTE_LOAD_NS + 250);
    load(*m, 0xF6040, std::vector<uint8_t>(page.begin() + 64, page.end()));
    // Busy with the first half: the second is not taken.
    EXPECT_EQ(m->device<FlashChip>()->mode(), FlashChip::Mode::Writing);
    while (m->device<FlashChip>()->mode() != FlashChip::Mode::Read) m->mem_read(0xF6000);
    auto got = chip_bytes(*m, 0xF6000, 128);
    EXPECT_TRUE(std::equal(page.begin(), page.begin() + 64, got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + 64, got.end(), [](uint8_t b) { return b == 0xFF; }));
    // A pause just short of the limit keeps the load going.
    command(*m, 0xF0000);
    load(*m, 0xF6080, std::vector<uint8_t>(page.begin(), page.begin() + 64));
    m->clock().advance(FlashChip::BYTE_LOAD_NS - 1000);
    load(*m, 0xF60C0, std::vector<uint8_t>(page.begin() + 64, page.end()));
    EXPECT_GT(poll(*m, 0xF60FF, page.back()), 0);
    EXPECT_EQ(chip_bytes(*m, 0xF6080, 128), page);
}

TEST(Flash, WritesDuringTheWriteCycleAreIgnored) {
    TestMachine m;
    auto page = pattern(5);
    command(*m, 0xF0000);
    load(*m, 0xF5000, page);
    m->clock().advance(FlashChip::BYTE_LOAD_NS + 1000);
    m->mem_read(0xF507F);
    ASSERT_EQ(m->device<FlashChip>()->mode(), FlashChip::Mode::Writing);
    command(*m, 0xF0000);                  // not taken while busy
    m->mem_write(0xF5000, uint8_t(~page[0]));
    ASSERT_GT(poll(*m, 0xF507F, page.back()), 0);
    EXPECT_EQ(chip_bytes(*m, 0xF5000, 128), page);
    EXPECT_EQ(m->device<FlashChip>()->mode(), FlashChip::Mode::Read);
}

TEST(Flash, AFailingPageNeverCompletesAndIsLeftErased) {
    TestMachine m;
    auto* flash = m->device<FlashChip>();
    flash->fail_pages("F6080");
    auto good = pattern(1), bad = pattern(2);
    command(*m, 0xF0000);
    load(*m, 0xF6000, good);
    ASSERT_GT(poll(*m, 0xF607F, good.back()), 0);
    command(*m, 0xF0000);
    load(*m, 0xF6080, bad);
    EXPECT_EQ(poll(*m, 0xF60FF, bad.back()), -1);
    EXPECT_EQ(flash->mode(), FlashChip::Mode::Writing);
    // Saved (or reset), the page is erased; the page before it stays written.
    platform::State s;
    m->save(s);
    auto saved = *s.blob("rom.image");
    EXPECT_TRUE(std::all_of(saved.begin() + 0x16080, saved.begin() + 0x16100, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(good.begin(), good.end(), saved.begin() + 0x16000));
    m->reset();
    EXPECT_EQ(flash->mode(), FlashChip::Mode::Read);
    EXPECT_EQ(m->mem_read(0xF60FF), 0xFF);
    EXPECT_EQ(m->mem_read(0xF607F), good.back());
}

TEST(Flash, FailingPageListIsChecked) {
    TestMachine m;
    auto* flash = m->device<FlashChip>();
    for (std::string bad : {"", "F2000,", "XYZ", "DFF80", "100000", "F2000;F2080"})
        EXPECT_THROW(flash->fail_pages(bad), std::invalid_argument) << bad;
    EXPECT_NO_THROW(flash->fail_pages("e0000,FFF80"));
}

// What the chip holds lasts: a page finished at save time is in the card, and
// a new machine loaded from it reads it.
TEST(Flash, ContentsLastThroughSaveAndLoad) {
    TestMachine m;
    auto page = pattern(0x21);
    command(*m, 0xF0000);
    load(*m, 0xFFF00, page);  // no polling: the write is still in progress
    platform::State s;
    m->save(s);
    auto again_board = make_machine(m->profile());
    Machine& again = *again_board;
    again.load(s);
    EXPECT_EQ(again.memory().read(0xFFF00), page[0]);
    EXPECT_EQ(again.memory().read(0xFFF7F), page[127]);
    EXPECT_EQ(again.bios_image()[0x1FF00], page[0]);
}

TEST(Flash, ResetFinishesAPageInProgress) {
    TestMachine m;
    auto page = pattern(0x33);
    command(*m, 0xF0000);
    load(*m, 0xF7000, page);
    m->reset();
    EXPECT_EQ(chip_bytes(*m, 0xF7000, 128), page);
    EXPECT_EQ(m->memory().read(0xF7000), page[0]);
}

TEST(Flash, ThePcHasAPlainRom) {
    TestMachine m("PC");
    EXPECT_EQ(m->device<FlashChip>(), nullptr);
    uint8_t before = m->mem_read(0xF2000);
    command(*m, 0xF0000);
    load(*m, 0xF2000, pattern(0));
    m->clock().advance(20000000);
    EXPECT_EQ(m->mem_read(0xF2000), before);
}

TEST(Flash, EveryCardModelHasTheChip) {
    for (auto& model : platform::Profile::card_models()) {
        TestMachine m(model);
        ASSERT_NE(m->device<FlashChip>(), nullptr) << model;
        ASSERT_NE(m->device<platform::PortRecorder>(), nullptr) << model;
    }
}

// The latches at 0xE0 and 0x8060 record what they are given, for one power-on.
int latch_program(const platform::Args&) {
    platform::outp(0xE0, 0);
    platform::outp(0x8060, 0);
    platform::outp(0x8060, 0x5A);
    platform::outp(0x61, 0x03);  // not theirs
    return platform::inp(0xE0);
}

TEST(Latches, RecordWhatTheyAreGiven) {
    TestMachine m;
    auto r = m.run(latch_program);
    EXPECT_EQ(r.exit_code, 0xFF);  // nothing answers a read
    using W = platform::PortRecorder::Write;
    auto* rec = m->device<platform::PortRecorder>();
    EXPECT_EQ(rec->writes(), (std::vector<W>{{0xE0, 0}, {0x8060, 0}, {0x8060, 0x5A}}));
    EXPECT_EQ(rec->count(0x8060), 2u);
    m->reset();
    EXPECT_TRUE(rec->writes().empty());
}

// A far jump to FFFF:0000 ends the run and resets the card.
int restart_program(const platform::Args&) {
    platform::outp(0xE0, 0);
    platform::pokeb(platform::MK_FP(0x3000, 0), 0x77);
    dos::out("before");
    platform::disable();
    platform::Regs r;
    platform::far_call(platform::MK_FP(0xFFFF, 0x0000), r);
    dos::out("after");
    return 9;
}

TEST(Restart, FarJumpToTheResetVectorResetsTheCard) {
    TestMachine m;
    m->device<platform::CardFirmware>()->route = 2;
    auto r = m.run(restart_program);
    EXPECT_TRUE(r.restarted);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "before");
    EXPECT_EQ(r.stopped, "");
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, 0);                         // reset state of the firmware
    EXPECT_TRUE(m->device<platform::PortRecorder>()->writes().empty());  // the latches are cleared
    EXPECT_EQ(m->memory().read(0x30000), 0);                    // memory cleared
    EXPECT_TRUE(m->iflag());
    // A run that ends normally is not a restart.
    auto again = m.run(latch_program);
    EXPECT_FALSE(again.restarted);
}

}  // namespace
