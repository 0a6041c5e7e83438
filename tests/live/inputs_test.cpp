// Analog inputs that follow scripts over virtual time: the scripts, the
// profile keys, the firmware's converter and temperature functions, addemo.
#include <gtest/gtest.h>

#include <regex>

#include "kit_test.h"
#include "platform/card/analog_inputs.h"
#include "platform/card/card_firmware.h"
#include "platform/host/card_dir.h"

// Follows an analog input from its script's text to the program that reads it: a script is parsed
// and asked for its value at a virtual time, then met through the machine's converter, the
// firmware's system call, a card folder on disk, and at last the sweeps addemo prints. Virtual
// time is passed in or moved by hand, so readings can be worked out beforehand. addemo is called
// as a function inside the test's own machine, with a time budget that ends its run.
int addemo_main(const platform::Args&);

using platform::SignalScript;
using kit_test::TestMachine;

namespace {

// Nanoseconds in a millisecond; the clock and the scripts count in nanoseconds.
constexpr uint64_t MS = 1'000'000;

// One case: the reading a script must give at a time in milliseconds from its start.
struct At {
    const char* script;
    uint64_t t_ms;
    uint16_t want;
};

TEST(SignalScript, ReadingsOverTime) {
    // Results are rounded: 0.6 V is 0.6 / 3.75 * 65535 = 10485.6, so 10486, and the falling ramp
    // after a quarter of its time is 49151.25, so 49151. A step counts from its very instant, as
    // 999 and 1000 ms show. The repeated ramp at 150 ms is 50 ms into its second pass, hence 500.
    // The last sine would reach -1000 and is held at 0.
    const At cases[] = {
        {"1000", 0, 1000},
        {"const 1000", 5000, 1000},
        {"1.875V", 0, 32768},  // volts: 65535 is 3.75 V
        {"0.6V", 0, 10486},
        {"step 0 1s 40000 2s 7", 999, 0},
        {"step 0 1s 40000 2s 7", 1000, 40000},
        {"step 0 1s 40000 2s 7", 2500, 7},
        {"ramp 0 65535 2s", 0, 0},
        {"ramp 0 65535 2s", 1000, 32768},
        {"ramp 0 65535 2s", 9000, 65535},  // holds its end
        {"ramp 65535 0 2s", 500, 49151},
        {"ramp 0 1000 100ms repeat", 150, 500},
        {"sine 30000 10000 1s", 250, 40000},
        {"sine 30000 10000 1s", 750, 20000},
        {"sine 30000 10000 1s", 1000, 30000},
        {"ramp 0 1000 1s + 500", 500, 1000},    // terms add up
        {"60000 + 10000", 0, 65535},            // and stop at the ends of the range
        {"sine 0 1000 1s", 750, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(SignalScript::parse(c.script).at(c.t_ms * MS), c.want) << c.script << " at " << c.t_ms << " ms";
}

TEST(SignalScript, NoiseIsSeededAndStaysInItsBand) {
    auto a = SignalScript::parse("noise 30000 200 7"), b = SignalScript::parse("noise 30000 200 7"),
         c = SignalScript::parse("noise 30000 200 8");
    int differ_seed = 0, differ_time = 0;
    // A thousand readings 20 microseconds apart. Noise depends on the seed and the time alone, not
    // on how often it is asked: a is also read one step ahead in each round and still agrees with
    // b.
    for (uint64_t t = 0; t < 1000; t++) {
        uint16_t v = a.at(t * 20000);
        EXPECT_EQ(v, b.at(t * 20000));  // the same seed, the same readings at the same times
        EXPECT_GE(v, 29800);
        EXPECT_LE(v, 30200);
        differ_seed += v != c.at(t * 20000);
        differ_time += v != a.at(t * 20000 + 20000);
    }
    // Two different draws may be equal by chance among the 401 values of the band, so 900 of 1000
    // is asked and not all.
    EXPECT_GT(differ_seed, 900);
    EXPECT_GT(differ_time, 900);
}

// A reads script gives one value per conversion, whatever the time.
TEST(SignalScript, ReadsGivesAValuePerConversion) {
    auto once = SignalScript::parse("reads 100,200, 300"), cycle = SignalScript::parse("reads 1.875V,7 cycle");
    std::vector<int> a, b;
    // The second argument is the number of conversions already made. One script gets a new time
    // with each count and the other stays at time 0, and both go by the count.
    for (uint64_t n = 0; n < 5; n++) a.push_back(once.at(n * 1'000'000'000ULL, n)), b.push_back(cycle.at(0, n));
    EXPECT_EQ(a, (std::vector<int>{100, 200, 300, 300, 300}));  // then the last for ever
    EXPECT_EQ(b, (std::vector<int>{32768, 7, 32768, 7, 32768}));
    EXPECT_EQ(SignalScript::parse("reads 10,20 + 5").at(0, 1), 25);  // a term like the others
    // The first value, 10, plus the ramp at half its time, 50. The count drives one term and the
    // time the other.
    EXPECT_EQ(SignalScript::parse("reads 10,20 + ramp 0 100 1s").at(500'000'000, 0), 60);
}

// Each conversion the firmware makes takes the next value; reading the inputs
// from outside (vcard show, a test) does not.
TEST(AnalogFirmware, ReadsScriptsGoOnAtEachConversionOfTheirChannel) {
    // A script for a single channel replaces that channel's entry in the adc list.
    kit_test::TestMachine m("QB10", {{"adc", "0,0,0"}, {"adc.1", "reads 1,2,3"}, {"temp", "reads 500,600 cycle"}});
    auto& in = *m->device<platform::AnalogInputs>();
    EXPECT_EQ(in.reading(1), 1);
    EXPECT_EQ(in.reading(1), 1);
    EXPECT_EQ(in.convert(1), 1);
    // A conversion of channel 0 between two of channel 1 must not use up a value of channel 1,
    // which goes on with 2.
    EXPECT_EQ(in.convert(0), 0);
    EXPECT_EQ(in.convert(1), 2);
    EXPECT_EQ(in.convert(1), 3);
    EXPECT_EQ(in.convert(1), 3);
    EXPECT_EQ(in.convert_temperature(), 500);
    EXPECT_EQ(in.convert_temperature(), 600);
    EXPECT_EQ(in.convert_temperature(), 500);
    // Channel 1 has made four conversions by now. If its count were kept, the new script would
    // give its last value, 8.
    in.set("adc.1", "reads 9,8");  // a new script starts from its first value
    EXPECT_EQ(in.convert(1), 9);
}

TEST(SignalScript, FaultsAreNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "an empty script"},
        {"ramp 0 65535", "ramp takes FROM TO TIME"},
        {"ramp 0 x 2s", "'x' is not a reading"},
        {"ramp 0 100 2", "'2' is not a time"},
        {"ramp 0 100 0s", "a ramp takes some time"},
        {"70000", "'70000' is outside 0 to 65535"},
        {"4V", "'4V' is outside 0 to 3.75 V"},
        {"step 0 2s 1 1s 2", "step times must rise"},
        {"step 0 1s", "step takes a value, then pairs"},
        {"sine 1 2", "sine takes MIDDLE AMPLITUDE PERIOD"},
        {"noise 1 2 x", "'x' is not a seed"},
        {"wobble 3", "'wobble' is not a reading or a form"},
        {"100 +", "a '+' with nothing beside it"},
        {"reads", "reads takes values joined by commas"},
        {"reads cycle", "reads takes values joined by commas"},
        {"reads 1,,2", "one after each comma"},
        {"reads 1,2,", "one after each comma"},
        {"reads 1,x", "'x' is not a reading"},
        {"reads 1,70000", "'70000' is outside 0 to 65535"},
    };
    // The exception is caught by hand because its message is checked as well as its type. Only a
    // part of the message is compared, so the words around it may change.
    for (auto& [script, fault] : cases) {
        try {
            SignalScript::parse(script);
            ADD_FAILURE() << "accepted: " << script;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << script << ": " << e.what();
        }
    }
}

TEST(AnalogProfile, ChannelCountsOfTheModels) {
    // Eight inputs and the four monitor inputs (supply, temperature, G, CK); sixteen on the 3T5x.
    for (auto [model, n] : {std::pair{"QB10", 12}, {"QB20", 12}, {"7R15", 12}, {"3T50", 16}, {"3T52", 16}}) {
        TestMachine m(model);
        EXPECT_EQ(m->device<platform::AnalogInputs>()->channels(), size_t(n)) << model;
    }
}

// One call of the system group, as a program makes it.
uint16_t system_call(TestMachine& m, uint8_t fn, uint8_t channel, int out_at) {
    platform::FarPtr blk = m->static_alloc(8);
    platform::Memory& mem = m->memory();
    // Clears the block first, so that a status or result byte the firmware fails to write is not a
    // leftover from memory.
    for (int i = 0; i < 8; i++) mem.write(blk.linear() + i, 0);
    // The block's layout: function number at 0, status at 1, channel at 3. The result's place
    // depends on the function, so the caller gives it: 2 for the temperature, 6 for the channel
    // count, 4 for a channel's reading.
    mem.write(blk.linear(), fn);
    mem.write(blk.linear() + 3, channel);
    platform::Regs r;
    // AH = 87h picks the system group of interrupt 1Ah, and CX:BX points to the block.
    r.ax = 0x8700, r.bx = blk.off, r.cx = blk.seg;
    m->software_interrupt(0x1A, r);
    EXPECT_EQ(mem.read(blk.linear() + 1), 0) << "status of function " << int(fn);
    // The result is a 16-bit word with its low byte first.
    return uint16_t(mem.read(blk.linear() + out_at) | mem.read(blk.linear() + out_at + 1) << 8);
}

TEST(AnalogFirmware, TemperatureAndChannelsFollowTheirScripts) {
    TestMachine m("QB20", {{"temp", "step 0.6V 1s 0.55V"}, {"adc.8", "ramp 0 60000 1s"}});
    uint16_t raw = system_call(m, 0x0D, 0, 2);
    EXPECT_EQ(raw, 10486);
    // What adbars makes of it: 0.6 V is 22.7 degrees.
    double volts = 3.75 * raw / 65535;
    // (0.65 - 0.6) / 0.0022 is about 22.7 degrees; times 10 and rounded, that is 227 tenths.
    EXPECT_EQ(int((0.65 - volts) / 0.0022 * 10 + 0.5), 227);
    EXPECT_EQ(system_call(m, 0x0C, 0, 6), 12);
    uint16_t early = system_call(m, 0x0E, 8, 4);
    m->clock().advance(500 * MS);
    uint16_t later = system_call(m, 0x0E, 8, 4);
    EXPECT_LT(early, 100);
    // Half of the one-second ramp to 60000. It climbs 60 per millisecond, so the margin of 100
    // allows for about 1.7 ms of virtual time besides the 500.
    EXPECT_NEAR(later, 30000, 100);
    m->clock().advance(600 * MS);
    // The clock is now past 1100 ms, beyond the step at 1 s: 0.55 / 3.75 * 65535 = 9611.8, so
    // 9612.
    EXPECT_EQ(system_call(m, 0x0D, 0, 2), 9612);  // 0.55 V after the step
}

TEST(AnalogProfile, ScriptsLastWithTheCard) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir, "--set", "adc.3=ramp 0 65535 2s"}).code, 0);
    // A second process changes the card, so the script for channel 3 must survive both the saving
    // and a later set of other keys.
    ASSERT_EQ(kit_test::run_exe("vcard", {"set", dir, "temp=sine 0.6V 0.01V 10s", "adc.5=0.5V"}).code, 0);
    platform::CardDir card(dir);
    auto m = card.load();
    const auto& p = m->profile();
    EXPECT_EQ(p.adc_scripts.at(3), "ramp 0 65535 2s");
    EXPECT_EQ(p.temp_script, "sine 0.6V 0.01V 10s");
    EXPECT_EQ(p.adc.at(5), 8738);  // a constant is a plain reading of the list
    EXPECT_EQ(p.adc_scripts.count(5), 0u);
}

TEST(AnalogProfile, BadScriptsAreRefusedAndTheCardStaysAsItWas) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    std::string before = kit_test::read_file(dir + "/card.state");
    const std::pair<const char*, const char*> cases[] = {
        {"adc.3=ramp 0 x 2s", "vcard: adc.3: 'x' is not a reading"},
        {"adc.12=100", "vcard: adc.12: the card has 12 A/D channels"},
        {"adc.x=100", "vcard: adc.x: the card has 12 A/D channels"},
        {"temp=sine 1 2", "vcard: temp: sine takes MIDDLE AMPLITUDE PERIOD"},
    };
    for (auto& [setting, message] : cases) {
        // The good setting comes first on purpose: if settings were applied one by one, adc.1=5
        // would be saved before the bad one is refused, and the comparison of card.state at the
        // end would fail.
        auto r = kit_test::run_exe("vcard", {"set", dir, "adc.1=5", setting});
        EXPECT_EQ(r.code, 1) << setting;
        // rfind from position 0 can match only at the start, so this checks that the message
        // begins with the text.
        EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
    }
    EXPECT_EQ(kit_test::read_file(dir + "/card.state"), before);
}

// The sweeps addemo lists: each a vector of readings, channel 0 first.
std::vector<std::vector<long>> sweeps(const std::string& out) {
    std::vector<std::vector<long>> all;
    std::regex item(R"(\s*(\d+): (\d+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), item); it != std::sregex_iterator(); ++it) {
        long ch = std::stol((*it)[1]), v = std::stol((*it)[2]);
        // Channel 0 opens a new sweep, and readings before the first channel 0 are dropped. The
        // place in a sweep equals the channel only because addemo lists its channels in order. The
        // last sweep may be short if the budget ended the run in the middle of it.
        if (ch == 0) all.emplace_back();
        if (!all.empty()) all.back().push_back(v);
    }
    return all;
}

TEST(Addemo, ARampRisesSweepAfterSweep) {
    TestMachine m("QB10", {{"adc", "0,0,0"}, {"adc.0", "ramp 0 65535 50ms"}});
    // The budget stays below the ramp's 50 ms. Once at its end the ramp holds 65535, and the
    // strict rise from sweep to sweep would fail.
    m->clock().set_budget_ns(40 * MS);
    auto s = sweeps(m.run(addemo_main).out);
    ASSERT_GT(s.size(), 5u);
    for (size_t i = 1; i < s.size(); i++) EXPECT_GT(s[i][0], s[i - 1][0]) << "sweep " << i;
    EXPECT_EQ(s.back().at(1), 0);
}

TEST(Addemo, AStepAtOneSecondIsSeenFirstByTheSweepAfterIt) {
    // One run ends just before the step and must not show it; the other goes 100 ms past it and
    // must.
    for (uint64_t budget : {999 * MS, 1100 * MS}) {
        TestMachine m("QB10", {{"adc", "5,6,7"}, {"adc.2", "step 100 1s 40000"}});
        m->clock().set_budget_ns(budget);
        auto s = sweeps(m.run(addemo_main).out);
        ASSERT_GT(s.size(), 100u);
        // The number of sweeps stands for "not seen", as no index can reach it.
        size_t first = s.size();
        for (size_t i = 0; i < s.size(); i++)
            if (s[i].size() == 3 && s[i][2] == 40000) {
                first = i;
                break;
            }
        if (budget < 1000 * MS) {
            EXPECT_EQ(first, s.size()) << "seen before 1 s";
            continue;
        }
        ASSERT_LT(first, s.size());
        // Leaves out the last sweep, which may have been cut off before channel 2.
        for (size_t i = first; i + 1 < s.size(); i++) EXPECT_EQ(s[i][2], 40000);
        // addemo sweeps at a steady pace: the first sweep with it is the one after 1 s.
        double per_sweep = 1.1 / double(s.size());
        // Index times average length gives the time of the sweep. With 1100 sweeps each would take
        // 1 ms, and the first to show the step would have to be between 998 and 1002.
        EXPECT_NEAR(double(first) * per_sweep, 1.0, 2 * per_sweep);
    }
}

}  // namespace
