// The timer/counter unit's counter 1 and the timer's counter 0 as the model keeps them.
#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/card/v40_tcu.h"
#include "platform/machine/pit8254.h"

using kit_test::TestMachine;

namespace {

TEST(V40Tcu, CounterOneSetsTheRateLowByteFirst) {
    platform::V40Tcu tcu(1843200);
    EXPECT_EQ(tcu.rate(), 9600u);  // power-on
    uint32_t told = 0;
    tcu.on_rate = [&](uint32_t r) { told = r; };
    tcu.io_write(0x41, 2);
    EXPECT_EQ(told, 0u);  // not until the high byte
    tcu.io_write(0x41, 0);
    EXPECT_EQ(tcu.divisor(), 2);
    EXPECT_EQ(told, 57600u);
    uint8_t v;
    EXPECT_FALSE(tcu.io_write(0x40, 1));
    EXPECT_FALSE(tcu.io_read(0x42, v));
}

TEST(V40Tcu, KeepsItsCountBetweenRuns) {
    platform::V40Tcu a(1843200), b(1843200);
    a.io_write(0x41, 96);
    a.io_write(0x41, 0);
    platform::State s;
    a.save(s);
    b.load(s);
    EXPECT_EQ(b.rate(), 1200u);
    b.load(platform::State{});
    EXPECT_EQ(b.rate(), 9600u);
}

TEST(Machines, TcuOnlyOnV40Cards) {
    EXPECT_NE(TestMachine("QB20")->device<platform::V40Tcu>(), nullptr);
    EXPECT_NE(TestMachine("3T50")->device<platform::V40Tcu>(), nullptr);
    EXPECT_EQ(TestMachine("QB10")->device<platform::V40Tcu>(), nullptr);
    EXPECT_EQ(TestMachine("PC")->device<platform::V40Tcu>(), nullptr);
    EXPECT_NE(TestMachine("PC")->device<platform::Pit8254>(), nullptr);
}

TEST(Pit8254, LatchedCounterZeroCountsDownWithTime) {
    TestMachine m("PC");
    auto* pit = m->device<platform::Pit8254>();
    auto read = [&]() {
        m->io_write(0x43, 0x00);
        uint8_t lo = m->io_read(0x40);
        return uint16_t(lo | m->io_read(0x40) << 8);
    };
    uint16_t a = read();
    m->clock().advance(1000000);  // 1 ms: about 1193 counts
    uint16_t b = read();
    EXPECT_NEAR(double(uint16_t(a - b)), 1193 + 3 * 1.19, 3.0);
    (void)pit;
}

TEST(Pit8254, SpeakerNeedsBothBitsOf61) {
    TestMachine m("PC");
    auto* pit = m->device<platform::Pit8254>();
    m->io_write(0x61, 0x01);
    EXPECT_FALSE(pit->sounding());
    m->io_write(0x61, 0x03);
    EXPECT_TRUE(pit->sounding());
    m->io_write(0x61, 0x02);
    EXPECT_FALSE(pit->sounding());
    EXPECT_EQ(pit->tones().size(), 1u);
}

}  // namespace
