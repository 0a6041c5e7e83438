// The board builder: what each model is fitted with, in bus order, and the
// port map that sends each port to its device.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/card/port_recorder.h"
#include "platform/dos.h"
#include "platform/machine/uart8250.h"

using kit_test::TestMachine;

namespace {

// One row of the table: a model, the settings laid over it as key and value pairs, and the exact
// list of device names expected.
struct BoardCase {
    std::string model;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::string> devices;  // in the order they are on the bus
};

// Builds the test's name, in which gtest takes only letters, digits and underscores and which must
// be unique in the suite. Only the part of a key after its last dot is used; a key without a dot
// stays whole, as npos + 1 wraps to 0. QB10 with ramdisk.roms = C800,D000 becomes
// QB10_romsC800D000.
std::string case_name(const BoardCase& c) {
    std::string n = c.model;
    for (auto& [k, v] : c.settings) {
        n += "_";
        // The cast matters: isalnum is undefined for a negative char.
        for (char ch : k.substr(k.rfind('.') + 1) + v)
            if (isalnum(uint8_t(ch))) n += ch;
    }
    return n;
}
// gtest finds this by argument-dependent lookup and prints the short name when a case fails.
void PrintTo(const BoardCase& c, std::ostream* os) { *os << case_name(c); }

std::vector<std::string> device_names(platform::Machine& m) {
    std::vector<std::string> names;
    for (auto& d : m.devices()) names.push_back(d->name());
    return names;
}

class Boards : public ::testing::TestWithParam<BoardCase> {};

TEST_P(Boards, EachModelHasWhatItsProfileSays) {
    TestMachine m(GetParam().model, GetParam().settings);
    EXPECT_EQ(device_names(*m), GetParam().devices);
}

// The lists are compared element by element, so a device fitted in another order fails as surely
// as a missing one.
const std::vector<std::string> CARD = {"pic", "flash", "latches", "lcd", "adc", "firmware", "ramdisk", "ramdisk drives", "pit8254", "keypad"};
const std::vector<std::string> V40_CARD = {"pic",      "flash",   "latches", "lcd",    "adc",
                                           "firmware", "v40_tcu", "v40scu",  "ramdisk", "ramdisk drives", "pit8254", "keypad"};

// The cpu setting outweighs the model: a QB10 with a V40 gets the two v40 devices, a QB20 with an
// 8086 loses them. Each address in ramdisk.roms adds a "ramdisk", but "ramdisk drives" appears
// once however many there are, and not at all for "none".
INSTANTIATE_TEST_SUITE_P(
    Models, Boards,
    ::testing::Values(BoardCase{"PC", {}, {"pic", "rom", "pic2", "uart3f8", "uart2f8", "uart3e8", "uart2e8", "pit8254"}},
                      BoardCase{"QB10", {}, CARD}, BoardCase{"QB20", {}, V40_CARD}, BoardCase{"3T52", {}, V40_CARD},
                      BoardCase{"QB10", {{"cpu", "V40"}}, V40_CARD}, BoardCase{"QB20", {{"cpu", "8086"}}, CARD},
                      BoardCase{"QB10", {{"ramdisk.roms", "none"}}, {"pic", "flash", "latches", "lcd", "adc", "firmware", "pit8254", "keypad"}},
                      BoardCase{"QB10",
                                {{"ramdisk.roms", "C800,D000"}},
                                {"pic", "flash", "latches", "lcd", "adc", "firmware", "ramdisk", "ramdisk", "ramdisk drives", "pit8254", "keypad"}}),
    [](const ::testing::TestParamInfo<BoardCase>& i) { return case_name(i.param); });

TEST(PortMap, OnlyAQb20GatesTheSpeakerAtPort50) {
    TestMachine qb20("QB20"), qb10("QB10");
    qb20->io_write(0x50, 0x80);
    qb10->io_write(0x50, 0x80);
    EXPECT_EQ(qb20->io_read(0x50), 0x80);
    EXPECT_EQ(qb10->io_read(0x50), 0xFF);  // nothing there: the bus floats
}

TEST(PortMap, AWriteOnlyDeviceLeavesReadsFloating) {
    TestMachine m("QB10");
    m->io_write(0xE0, 0x12);
    EXPECT_EQ(m->io_read(0xE0), 0xFF);
    // Asserted, not expected, because the next line indexes the first write.
    ASSERT_EQ(m->device<platform::PortRecorder>()->writes().size(), 1u);
    EXPECT_EQ(m->device<platform::PortRecorder>()->writes()[0].value, 0x12);
}

TEST(PortMap, AnEmptiedComSlotLetsGoOfItsPorts) {
    TestMachine m("PC");
    m->io_write(0x3FB, 0x03);
    EXPECT_EQ(m->io_read(0x3FB), 0x03);
    platform::com_uart(*m, 1)->set_fitted(false);
    EXPECT_EQ(m->io_read(0x3FB), 0xFF);
    // Refitting brings back the 0x03 written earlier, so removal hides the registers without
    // clearing them.
    platform::com_uart(*m, 1)->set_fitted(true);
    EXPECT_EQ(m->io_read(0x3FB), 0x03);
}

// Writes to the console, then asks DOS for a while whether a key is waiting.
int console_and_key_main(const platform::Args&) {
    dos::putch('h');
    dos::printf("i");
    // The polling is bounded so that a key held back by the gate ends in exit code 0, not an
    // endless loop.
    for (int i = 0; i < 20000; i++)
        if (dos::kbhit()) return 1;
    return 0;
}

TEST(Hooks, ConsoleOutputGoesToTheSinkAndKeysPassTheGate) {
    for (bool gate_open : {true, false}) {
        TestMachine m("PC");
        std::string seen;
        m->set_console_sink([&](uint8_t c, platform::Stream) { seen += char(c); });
        m->set_keyboard_gate([&] { return gate_open; });
        auto r = m.run(console_and_key_main, {}, "x");
        EXPECT_EQ(r.exit_code, gate_open ? 1 : 0) << gate_open;
        EXPECT_EQ(seen, "hi");
        EXPECT_EQ(m->video().at(0, 0), ' ') << "nothing reached the screen";
    }
}

}  // namespace
