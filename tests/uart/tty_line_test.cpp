// The host tty line end on a real pty (made with posix_openpt here; the
// socat pairs are in tests/bootfeed).
#include <gtest/gtest.h>

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "kit_test.h"
#include "platform/lines/tty_line.h"
#include "platform/machine/machine.h"
#include "platform/machine/uart8250.h"
#include "serial/serial_port.h"

using platform::TtyLine;

namespace {

struct Pty {
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) < 0 || unlockpt(master) < 0) throw std::runtime_error("no pty");
        slave = ptsname(master);
    }
    ~Pty() { ::close(master); }
    std::string read_master(size_t want) {
        std::string got;
        for (int i = 0; i < 200 && got.size() < want; i++) {
            char b[256];
            fcntl(master, F_SETFL, O_NONBLOCK);
            ssize_t n = ::read(master, b, sizeof b);
            if (n > 0) got.append(b, size_t(n));
            else usleep(5000);
        }
        return got;
    }
    int master;
    std::string slave;
};

struct termios2 settings(int fd) {
    struct termios2 t;
    ioctl(fd, TCGETS2, &t);
    return t;
}

TEST(TtyLine, RawEightNOne) {
    Pty p;
    TtyLine line(p.slave);
    auto t = settings(line.fd());
    EXPECT_EQ(t.c_cflag & CSIZE, unsigned(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.name(), "tty:" + p.slave);
}

struct RateCase {
    uint32_t baud;
    bool standard;
};
class TtyRates : public ::testing::TestWithParam<RateCase> {};

// Standard rates by their speed codes, any other through the arbitrary-rate interface.
TEST_P(TtyRates, RateTheDivisorAsksFor) {
    auto c = GetParam();
    Pty p;
    TtyLine line(p.slave);
    line.set_rate(c.baud, 10);
    auto t = settings(line.fd());
    EXPECT_EQ(t.c_ospeed, c.baud);
    EXPECT_EQ((t.c_cflag & CBAUD) == BOTHER, !c.standard);
    EXPECT_EQ(line.rate(), c.baud);
}
INSTANTIATE_TEST_SUITE_P(Rates, TtyRates,
                         ::testing::Values(RateCase{1200, true}, RateCase{9600, true}, RateCase{115200, true},
                                           RateCase{1986, false}, RateCase{7200, false}, RateCase{3600, false}),
                         kit_test::named([](const RateCase& c) { return "baud" + std::to_string(c.baud); }));

TEST(TtyLine, BytesBothWaysAndPacedArrivals) {
    Pty p;
    TtyLine line(p.slave);
    line.set_rate(9600, 10);
    for (uint8_t b : {uint8_t(0x00), uint8_t(0x0D), uint8_t(0x0A), uint8_t(0xFF), uint8_t(0x11)}) line.transmit(b, 0);
    EXPECT_EQ(p.read_master(5), std::string("\x00\x0D\x0A\xFF\x11", 5));
    ASSERT_EQ(::write(p.master, "\x13\x03xy", 4), 4);
    usleep(20000);
    // Arrivals come one character time (1.04 ms at 9600) apart from when they were read.
    uint64_t t0 = 1000000000;
    EXPECT_FALSE(line.receive(t0));
    std::string got;
    uint64_t last = 0;
    for (uint64_t t = t0; t < t0 + 10000000 && got.size() < 4; t += 1000)
        if (auto b = line.receive(t)) {
            if (!got.empty()) {
                EXPECT_GE(t - last, 1041000u);
            }
            got += char(b->value);
            last = t;
        }
    EXPECT_EQ(got, "\x13\x03xy");  // XOFF and Ctrl-C pass through untouched
}

TEST(TtyLine, CloseDrainsAndPutsTheSettingsBack) {
    Pty p;
    int other = ::open(p.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    auto before = settings(other);
    {
        TtyLine line(p.slave);
        line.set_rate(1986, 10);
        std::string big(3000, 'z');
        line.write_all(reinterpret_cast<const uint8_t*>(big.data()), big.size());
        EXPECT_EQ(p.read_master(3000).size(), 3000u);
    }
    auto after = settings(other);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_ospeed, before.c_ospeed);
    // Exclusive only while it is open: a user who is not root can open it again.
    int exclusive = -1;
    ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(other);
}

// The far side of the line goes away (socat ended): the device has hung up. A paced run
// waiting on it is not kept waking by the hang-up, nor left polling a line that is no more:
// the run stops, naming the device.
TEST(TtyLine, AHungUpLineStopsTheRun) {
    auto p = std::make_unique<Pty>();
    kit_test::TestMachine m("PC");
    auto tty = std::make_shared<TtyLine>(p->slave);
    tty->attach(m->clock().pacer());
    platform::com_uart(*m, 1)->connect(tty);
    m->clock().set_real_time(true);
    std::string slave = p->slave;
    p.reset();  // the master closes
    bool polled_out = false;
    auto r = m.run([&] {
        uart_open(0x3F8);
        uint8_t b = 0;
        uart_poll_byte(0x3F8, 100000, b);  // about 100 ms of polls
        polled_out = true;
    });
    EXPECT_FALSE(polled_out) << "the polls ran out on a line that had gone";
    EXPECT_EQ(r.exit_code, 125);
    EXPECT_EQ(r.stopped, "serial device " + slave + ": the line has hung up (its far end has gone)");
    EXPECT_LT(m->clock().pacer().input_wakes(), 10u);
}

TEST(TtyLine, ErrorsNameTheDevice) {
    try {
        TtyLine line("/nonexistent/ttyUSB7");
        FAIL() << "opened a device that is not there";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("serial device /nonexistent/ttyUSB7: cannot open it", 0), 0u) << e.what();
    }
    try {
        TtyLine line("/dev/null");
        FAIL() << "took /dev/null as a terminal";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("serial device /dev/null: not a terminal device"), std::string::npos) << e.what();
    }
    Pty p;
    TtyLine first(p.slave);
    try {
        TtyLine second(p.slave);
        FAIL() << "a second open of a locked device";
    } catch (const std::runtime_error& e) {
        std::string w = e.what();
        EXPECT_EQ(w.rfind("serial device " + p.slave + ": ", 0), 0u) << w;
    }
}

}  // namespace
