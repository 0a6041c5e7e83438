// The receive ring buffer on its own, in a program run of its own.
#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/platform.h"
#include "serial/sio_fifo.h"

using kit_test::TestMachine;

namespace {

int fifo_program(const platform::Args&) {
    sio::sio_fifo f;
    if (f.create(0x7FF8)) return 10;  // more slots than one segment holds
    if (!f.create(400)) return 11;
    platform::disable();
    for (int i = 0; i < 400; i++)
        if (!f.put(uint16_t(('A' + i % 26) << 8))) return 12;
    if (f.put(uint16_t('z' << 8 | sio::PARITY))) return 13;  // full
    if (f.put(uint16_t('y' << 8))) return 14;
    platform::enable();
    for (int i = 0; i < 399; i++)
        if (f.take() != uint16_t(('A' + i % 26) << 8)) return 20;
    // the newest element was replaced by the last character, marked as a FIFO overrun
    if (f.take() != uint16_t('y' << 8 | sio::FIFO_OVERRUN)) return 21;
    if (f.head() != f.tail()) return 22;
    platform::disable();
    if (!f.put(uint16_t('q' << 8))) return 23;  // room again, across the wrap
    platform::enable();
    if (f.take() != uint16_t('q' << 8)) return 24;
    return 0;
}

TEST(SioFifo, HoldsNAndReplacesTheNewestWhenFull) {
    TestMachine m("QB20");
    EXPECT_EQ(m.run(fifo_program, {}).exit_code, 0);
}

}  // namespace
