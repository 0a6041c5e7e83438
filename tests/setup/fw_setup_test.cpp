// The set-up group of the card firmware as a program sees it: raw blocks of
// set-up functions 1, 2 and 7, the firmware's own checks, the reset and the
// card state.
#include <gtest/gtest.h>

#include "firmware/fw.h"
#include "kit_test.h"
#include "platform/card/card_firmware.h"

using kit_test::TestMachine;
using platform::CardSetup;

namespace {

// Carries the block into the program run: call_main receives only its Args, so send fills this
// first. It must hold at least the function code, as element 0 is read unconditionally.
std::vector<uint8_t> block_bytes;
// Brings the status byte back out of the program run for send to return.
uint8_t block_status;

// Sends block_bytes (function code first, status byte left as the firmware finds it).
int call_main(const platform::Args&) {
    // One byte more than block_bytes, for the status byte that sits between the function code and
    // the data.
    fw_block b(uint16_t(block_bytes.size() + 1), block_bytes[0]);
    // The data moves up by one place to skip the status byte at offset 1. {7, 5, 42} becomes a
    // 4-byte block with 7 at offset 0, 5 at offset 2 and 42 at offset 3.
    for (size_t i = 1; i < block_bytes.size(); i++) b.set(uint16_t(i + 1), block_bytes[i]);
    int r = fw_setup_call(b.ptr());
    block_status = b.status();
    return r == 0 ? 0 : 1;
}

// Each call is a program run of its own on the same machine, so set-up changes carry over from one
// call to the next.
uint8_t send(TestMachine& m, std::vector<uint8_t> bytes) {
    block_bytes = std::move(bytes);
    m.run(call_main);
    return block_status;
}

struct SelectorCase {
    const char* name;
    std::vector<uint8_t> data;  // from byte 2: selector, then the value
    uint8_t status;
};

// GoogleTest uses this to print a case by its name instead of dumping its raw bytes.
std::ostream& operator<<(std::ostream& o, const SelectorCase& c) { return o << c.name; }

class Function7 : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(Function7, FirmwareChecksEachValue) {
    const auto& c = GetParam();
    // Restricts the port to three rates, so that a baud code can be a known one and still be
    // refused.
    TestMachine m("QB10", {{"setup.bauds", "300,9600,115200"}});
    std::vector<uint8_t> bytes{7};
    bytes.insert(bytes.end(), c.data.begin(), c.data.end());
    // A copy, not a reference, because the call below may change the working set-up it is compared
    // with.
    CardSetup before = m->device<platform::CardFirmware>()->working_setup;
    EXPECT_EQ(send(m, bytes), c.status);
    // An accepted value must really differ from the set-up the card starts with, or the second
    // check fails. Keep this in mind when adding a case with status 0.
    if (c.status != 0) EXPECT_TRUE(m->device<platform::CardFirmware>()->working_setup == before);  // a refused value changes nothing
    else EXPECT_FALSE(m->device<platform::CardFirmware>()->working_setup == before);
    // Holds for accepted values as well: function 7 touches the working set-up and leaves
    // recording to function 2.
    EXPECT_TRUE(m->device<platform::CardFirmware>()->recorded_setup == before);
}

// Values are words with the low byte first: 0x01, 0x04 is 1025 and 0xFF, 0x7F is 32767.
// Configuration takes seven words, and the two order cases swap neighbours, 62 with 64 and 3 with
// 9, to show that their order matters. The names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Function7,
    ::testing::Values(
        SelectorCase{"Configuration", {0, 240, 0, 128, 0, 60, 0, 62, 0, 64, 0, 3, 0, 9, 0}, 0},
        SelectorCase{"ConfigurationCl1Order", {0, 240, 0, 128, 0, 60, 0, 64, 0, 62, 0, 3, 0, 9, 0}, 2},
        SelectorCase{"ConfigurationFlmOrder", {0, 240, 0, 128, 0, 60, 0, 62, 0, 64, 0, 9, 0, 3, 0}, 2},
        SelectorCase{"ConfigurationTooWide", {0, 0x01, 0x04, 128, 0, 60, 0, 62, 0, 64, 0, 3, 0, 9, 0}, 2},
        SelectorCase{"ModeTwoPlanes", {1, 2, 1}, 0},
        SelectorCase{"ModeThreePlanes", {1, 3, 0}, 2},
        SelectorCase{"ModeReverseTwo", {1, 1, 2}, 2},
        SelectorCase{"EnableOff", {2, 0}, 0},
        SelectorCase{"EnableTwo", {2, 2}, 2},
        SelectorCase{"Contrast", {3, 0xFF, 0xFF}, 0},
        SelectorCase{"BaudSupported", {4, 15}, 0},
        SelectorCase{"BaudNotSupportedByThePort", {4, 12}, 2},
        SelectorCase{"BaudCode16", {4, 16}, 2},
        SelectorCase{"Timeout", {5, 60}, 0},
        SelectorCase{"TimeoutZero", {5, 0}, 2},
        SelectorCase{"BacklightMode", {6, 3, 0}, 0},
        SelectorCase{"BacklightModeFive", {6, 5, 0}, 2},
        SelectorCase{"Intensity", {8, 0, 0}, 0},
        SelectorCase{"Tweak", {9, 0xFF, 0x7F, 1, 0}, 0},
        SelectorCase{"TweakDenominatorZero", {9, 1, 0, 0, 0}, 2},
        SelectorCase{"NoSelector7", {7, 0, 0}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupGroup, LoadRecordResetAndCardState) {
    TestMachine m;
    auto& fw = *m->device<platform::CardFirmware>();
    const CardSetup shipped = CardSetup::as_shipped(128, 64);
    ASSERT_EQ(send(m, {7, 3, 0x34, 0x12}), 0);  // contrast 0x1234
    ASSERT_EQ(send(m, {7, 5, 42}), 0);          // timeout 42
    EXPECT_EQ(fw.working_setup.contrast, 0x1234);
    EXPECT_TRUE(fw.recorded_setup == shipped);
    ASSERT_EQ(send(m, {2}), 0);                 // record
    EXPECT_TRUE(fw.recorded_setup == fw.working_setup);
    ASSERT_EQ(send(m, {1}), 0);                 // as-shipped into the working set-up only
    EXPECT_TRUE(fw.working_setup == shipped);
    EXPECT_EQ(fw.recorded_setup.contrast, 0x1234);
    // An unknown function gives status 1, whereas a refused value or selector of function 7 gives
    // 2.
    EXPECT_EQ(send(m, {3}), 1);                 // no function 3

    // both set-ups last in the card state
    platform::State s;
    // The state is saved while the two set-ups differ, shipped in the working one and contrast
    // 0x1234 in the recorded one, so mixing them up on loading would be noticed.
    m->save(s);
    auto copy_board = platform::make_machine(m->profile());
    platform::Machine& copy = *copy_board;
    copy.load(s);
    EXPECT_TRUE(copy.device<platform::CardFirmware>()->working_setup == shipped);
    EXPECT_EQ(copy.device<platform::CardFirmware>()->recorded_setup.contrast, 0x1234);

    // a reset puts the recorded set-up in force
    copy.reset();
    EXPECT_TRUE(copy.device<platform::CardFirmware>()->working_setup == copy.device<platform::CardFirmware>()->recorded_setup);
    // The reset also has to reach the panel itself, beyond copying one set-up over the other.
    EXPECT_EQ(copy.device<platform::CardFirmware>()->lcd().contrast, 0x1234);
    EXPECT_EQ(copy.device<platform::CardFirmware>()->lcd().timeout_minutes, 42);
}

// A card state from before the set-up group kept anything loads with the as-shipped set-up.
TEST(SetupGroup, OldCardStateLoadsAsShipped) {
    TestMachine m;
    platform::State s;
    m->save(s);
    platform::State old;
    // Copies each entry whose key does not begin with "fw.setup.". With start position 0, rfind
    // can match only at the beginning of the key, so it returns 0 for exactly those keys.
    for (const auto& [k, v] : s.values())
        if (k.rfind("fw.setup.", 0) != 0) old.set(k, v);
    auto copy_board = platform::make_machine(m->profile());
    platform::Machine& copy = *copy_board;
    copy.load(old);
    EXPECT_TRUE(copy.device<platform::CardFirmware>()->recorded_setup == CardSetup::as_shipped(128, 64));
    EXPECT_TRUE(copy.device<platform::CardFirmware>()->working_setup == CardSetup::as_shipped(128, 64));
}

// On a card without the set-up group a reset leaves the panel settings to the firmware.
TEST(SetupGroup, ResetOfACardWithoutTheGroupKeepsThePanelSettings) {
    TestMachine m("QB20");
    m->device<platform::CardFirmware>()->lcd().contrast = 77;
    m->device<platform::CardFirmware>()->scu_baud = 3;
    m->reset();
    EXPECT_EQ(m->device<platform::CardFirmware>()->lcd().contrast, 77);
    EXPECT_EQ(m->device<platform::CardFirmware>()->scu_baud, 3);
    // The counterpart on a card that has the group: here the reset replaces the 77 with the
    // recorded contrast.
    TestMachine q("QB10");
    q->device<platform::CardFirmware>()->lcd().contrast = 77;
    q->reset();
    EXPECT_EQ(q->device<platform::CardFirmware>()->lcd().contrast, q->device<platform::CardFirmware>()->recorded_setup.contrast);
}

TEST(SetupGroup, BaudSettingOfTheCard) {
    platform::Profile p = platform::Profile::of_model("QB10");
    p.set("setup.bauds", "1200,115200");
    // The mask has one bit for each baud code, so 1200 is code 4 and 115200 is code 15, the code
    // the function 7 cases send as supported.
    EXPECT_EQ(p.setup_bauds, (1u << 4) | (1u << 15));
    p.set("setup.bauds", "none");
    EXPECT_EQ(p.setup_bauds, 0);
    EXPECT_THROW(p.set("setup.bauds", "9601"), std::invalid_argument);
    p.set("setup.bauds", "300,9600");
    // Stays false when the key is absent as well as when its text differs, so the final check
    // covers both.
    bool listed = false;
    for (auto& [k, v] : p.entries())
        if (k == "setup.bauds") listed = v == "300,9600";
    EXPECT_TRUE(listed);
}

}  // namespace
