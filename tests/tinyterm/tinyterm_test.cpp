// tinyterm on the PC model: its command line and messages, the set-up and
// shut-down sequences, both modes against a shell on the line, the ring, and
// the receive interrupt on either controller.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit_test.h"
#include "platform/lines/line_end.h"
#include "platform/machine/pit8254.h"
#include "platform/machine/uart8250.h"
#include "rx_ring.h"

int tinyterm_main(const platform::Args&);

using kit_test::TestMachine;
using platform::Args;

namespace {

const std::string USAGE =
    "\nUsage: TinyTerm [PORT] [BAUD] [P1] [P2] ... [Pn]\n\n"
    "       PORT is COM1, COM2, COM3, or COM4\n"
    "       or a valid hex port address\n\n"
    "       BAUD is baud rate between 300 and 115200\n\n"
    "       If parameters P1 through Pn are supplied,\n"
    "       they will be sent followed by a carriage return.\n"
    "       TinyTerm then exits\n";
const std::string SEND_BANNER = "\nTinyTerm Communication program\nSending command line parameters...\n\n";
const std::string TERM_BANNER = "\nTinyTerm Communication program\nType F9 to exit, F10 to send CR then exit\n\n";

// A command shell at the far end: it may echo what it gets, and answers a
// command line (a CR after something printable) with `reply`.
class Shell : public platform::LineEnd {
public:
    std::string name() const override { return "shell"; }
    void set_rate(uint32_t baud, int) override { baud_ = baud; }
    void transmit(uint8_t b, uint64_t at_ns) override {
        uint32_t baud = baud_;
        got += char(b);
        got_at.push_back(at_ns);
        if (echo) q_.send({b, 0}, at_ns, baud);
        command += char(b);
        if (b == '\r') {
            bool printable = std::any_of(command.begin(), command.end(), [](char c) { return c > ' ' && c < 127; });
            if (printable)
                for (char c : reply) q_.send({uint8_t(c), 0}, at_ns + reply_after_ns, baud);
            command.clear();
        }
    }
    std::optional<platform::SerialByte> receive(uint64_t now_ns) override { return q_.take(now_ns); }
    // Bytes that the shell sends on its own, one character time apart from `at_ns`.
    void send(const std::string& s, uint64_t at_ns, uint32_t baud, uint8_t flags = 0) {
        for (char c : s) q_.send({uint8_t(c), flags}, at_ns, baud);
    }

    bool echo = false;
    std::string reply;
    uint64_t reply_after_ns = 2'000'000;
    std::string got;
    std::vector<uint64_t> got_at;

private:
    std::string command;
    uint32_t baud_ = 9600;
    platform::ArrivalQueue q_;
};

// What reaches the screen, as the terminal would get it.
struct Screen : platform::VideoSink {
    void text(platform::Stream, std::string_view b) override { seen += b; }
    std::string seen;
};

struct Rig {
    TestMachine m{"PC"};
    std::shared_ptr<Shell> shell = std::make_shared<Shell>();
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    platform::Uart8250* uart = nullptr;
    uint8_t vector;
    platform::FarPtr irq_vector_before, break_vector_before;

    // The shell on the UART at `base`; one at a base other than the COM slots is fitted first.
    explicit Rig(uint16_t base = 0x3F8, int irq = 4) : vector(uint8_t(irq < 8 ? 8 + irq : 0x70 + irq - 8)) {
        m->trace().enable(false);
        for (int n = 1; n <= 4; n++)
            if (platform::com_uart(*m, n)->base() == base) uart = platform::com_uart(*m, n);
        if (!uart) uart = &m->add_device(std::make_unique<platform::Uart8250>(*m, base, irq));
        uart->connect(shell);
        m->video().set_sink(screen);
        m->clock().set_budget_ns(m->clock().now_ns() + 30'000'000'000ULL);
        irq_vector_before = m->vector(vector);
        break_vector_before = m->vector(0x1B);
    }
    platform::RunResult run(const Args& args, const std::string& keys = "") {
        auto r = m.run(tinyterm_main, args, keys);
        m->let_time_pass(100'000'000, 1'000'000);  // what the transmitter still holds goes out
        return r;
    }
    // What the screen showed after the banner.
    std::string shown(const std::string& banner) const {
        std::string b;
        for (char c : banner) b += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(screen->seen.substr(0, b.size()), b);
        return screen->seen.substr(std::min(b.size(), screen->seen.size()));
    }
    std::vector<uint16_t> tone_divisors() {
        std::vector<uint16_t> d;
        for (auto& t : m->device<platform::Pit8254>()->tones()) d.push_back(t.divisor);
        return d;
    }
    // Everything set up is undone: vectors back, the IRQ masked, the UART polled.
    void expect_shut_down(int irq) {
        EXPECT_EQ(m->vector(vector), irq_vector_before);
        EXPECT_EQ(m->vector(0x1B), break_vector_before);
        auto& pic = irq < 8 ? m->pic() : *m->pic().second();
        EXPECT_TRUE(pic.masked(irq & 7));
        EXPECT_EQ(pic.in_service(), 0);
        EXPECT_EQ(m->pic().in_service(), 0);
        uint16_t base = uart->base();
        EXPECT_EQ(m->io_read(base + 1), 0);  // IER
        EXPECT_EQ(m->io_read(base + 4), 3);  // MCR: DTR and RTS, OUT2 off
        EXPECT_EQ(m->io_read(base + 3), 3);  // LCR
    }
};

struct RefusedCase {
    Args args;
    std::string out;
};
class Refused : public ::testing::TestWithParam<RefusedCase> {};
TEST_P(Refused, SaysWhyAndChangesNothing) {
    Rig rig;
    rig.m->trace().enable(true);
    auto r = rig.run(GetParam().args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, GetParam().out);
    for (auto& l : rig.m->trace().lines()) EXPECT_NE(l.rfind("out ", 0), 0u) << l;
}
std::string error(const std::string& m) { return "\n" + m + "\a\n"; }
INSTANTIATE_TEST_SUITE_P(
    Lines, Refused,
    ::testing::Values(RefusedCase{{"?"}, USAGE}, RefusedCase{{"-h"}, USAGE}, RefusedCase{{"h", "9600"}, USAGE},
                      RefusedCase{{"-?"}, USAGE}, RefusedCase{{"2F9"}, error("Illegal COM port address!")},
                      RefusedCase{{"0F8"}, error("Out of range COM port address!")},
                      RefusedCase{{"400"}, error("Out of range COM port address!")},
                      RefusedCase{{"3F9"}, error("Out of range COM port address!")},
                      RefusedCase{{""}, error("Out of range COM port address!")},
                      RefusedCase{{"COM5"}, error("Undecipherable COM port")},
                      RefusedCase{{"COM1:"}, error("Undecipherable COM port")},
                      RefusedCase{{"0x3F8"}, error("Undecipherable COM port")},
                      RefusedCase{{"COM1", "299"}, error("Bad baud rate parameter!")},
                      RefusedCase{{"COM1", "115201"}, error("Bad baud rate parameter!")},
                      RefusedCase{{"COM1", "9600x"}, error("Bad baud rate parameter!")},
                      RefusedCase{{"COM1", "-9600"}, error("Bad baud rate parameter!")},
                      RefusedCase{{"COM1", "99999999999999999999"}, error("Bad baud rate parameter!")},
                      RefusedCase{{"COM1", ""}, error("Bad baud rate parameter!")},
                      RefusedCase{{"2A0"}, error("Give the IRQ with that port address, as in 2A0:5!")},
                      RefusedCase{{"2A0:2"}, error("Bad IRQ parameter!")},
                      RefusedCase{{"2A0:16"}, error("Bad IRQ parameter!")},
                      RefusedCase{{"COM2:x"}, error("Bad IRQ parameter!")},
                      RefusedCase{{"2F9:5"}, error("Illegal COM port address!")}),
    [](const auto& info) { return "line" + std::to_string(info.index); });

struct PortCase {
    Args args;
    uint16_t base;
    int irq;
    uint16_t divisor;
};
class Ports : public ::testing::TestWithParam<PortCase> {};
// Interactive mode on the port the line names: what the shell sends is shown
// (so the IRQ is the right one), F9 ends it, and all is put back.
TEST_P(Ports, InteractiveOnThePortAndRateGiven) {
    const auto& c = GetParam();
    Rig rig(c.base, c.irq);
    uint32_t baud = 1843200 / 16 / c.divisor;
    rig.shell->send("hello\r\n", rig.m->clock().now_ns() + 50'000'000, baud);
    auto r = rig.run(c.args, "{wait:800}{f9}");
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(r.out, TERM_BANNER);
    EXPECT_EQ(rig.uart->divisor(), c.divisor);
    EXPECT_EQ(rig.shown(TERM_BANNER), "hello\r\n");
    EXPECT_EQ(rig.shell->got, "");
    rig.expect_shut_down(c.irq);
}
INSTANTIATE_TEST_SUITE_P(
    Lines, Ports,
    ::testing::Values(PortCase{{}, 0x3F8, 4, 12}, PortCase{{"COM2", "19200"}, 0x2F8, 3, 6},
                      PortCase{{"2F8"}, 0x2F8, 3, 12}, PortCase{{"com3", "300"}, 0x3E8, 4, 384},
                      PortCase{{"Com4", "115200"}, 0x2E8, 3, 1}, PortCase{{"3f8", "57600"}, 0x3F8, 4, 2},
                      PortCase{{"COM1", "0009600"}, 0x3F8, 4, 12}, PortCase{{"2A0:5", "38400"}, 0x2A0, 5, 3},
                      PortCase{{"2a0:10", "9600"}, 0x2A0, 10, 12}, PortCase{{"2E0:7"}, 0x2E0, 7, 12}),
    [](const auto& info) { return "line" + std::to_string(info.index); });

std::vector<std::string> port_trace(platform::Machine& m) {
    std::vector<std::string> v;
    for (auto& l : m.trace().lines())
        if (l.rfind("in ", 0) == 0 || l.rfind("out ", 0) == 0) v.push_back(l);
    return v;
}

std::string port_line(bool out, uint16_t port, uint8_t v) {
    char b[40];
    snprintf(b, sizeof b, out ? "out %04X <- %02X" : "in %04X -> %02X", port, v);
    return b;
}

// The register sequence of set-up and shut-down, in order, on either controller.
TEST(Tinyterm, SetUpAndShutDownInOrder) {
    for (int irq : {4, 10}) {
        uint16_t base = irq == 4 ? 0x3F8 : 0x2A0;
        Rig rig(base, irq);
        rig.m->io_write(base + 4, 3);  // as a BIOS leaves a COM port
        rig.m->io_write(base + 3, 3);
        uint16_t mask_port = irq < 8 ? 0x21 : 0xA1;
        uint8_t before = rig.m->io_read(mask_port), bit = uint8_t(1 << (irq & 7));
        uint8_t masked = before | bit, open = uint8_t(before & ~bit);
        rig.m->trace().enable(true);
        auto r = rig.run({irq == 4 ? "COM1" : "2A0:10"}, "{f9}");
        ASSERT_EQ(r.exit_code, 0) << r.stopped;

        auto in = [&](int off, uint8_t v) { return port_line(false, uint16_t(base + off), v); };
        auto out = [&](int off, uint8_t v) { return port_line(true, uint16_t(base + off), v); };
        std::vector<std::string> uart_open = {in(4, 3), out(4, 3), out(3, 3), out(1, 0), out(4, 3)};
        for (int i = 0; i < 18; i++) uart_open.push_back(in(0, 0));

        std::vector<std::string> want = {port_line(false, mask_port, before), port_line(true, mask_port, masked)};
        want.insert(want.end(), uart_open.begin(), uart_open.end());
        for (auto l : {in(3, 3), out(3, 0x83), out(0, 12), out(1, 0), out(3, 3), in(4, 3), out(4, 0x0B), out(1, 5)})
            want.push_back(l);
        for (int i = 0; i < 16; i++)
            for (auto l : {in(0, 0), in(5, 0x60), in(2, 0x01), in(6, 0xB0)}) want.push_back(l);
        for (auto l : {in(4, 0x0B), out(4, 0x0B)}) want.push_back(l);
        if (irq >= 8)  // the cascade input, open already
            for (auto l : {port_line(false, 0x21, 0xB8), port_line(true, 0x21, 0xB8)}) want.push_back(l);
        want.push_back(port_line(false, mask_port, masked));
        want.push_back(port_line(true, mask_port, open));

        auto got = port_trace(*rig.m);
        ASSERT_GE(got.size(), want.size() + 2);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + long(want.size())), want) << irq;
        // Shut-down: masked again, then the UART back to polling.
        std::vector<std::string> tail = {port_line(false, mask_port, open), port_line(true, mask_port, masked)};
        uart_open[0] = in(4, 0x0B);
        tail.insert(tail.end(), uart_open.begin(), uart_open.end());
        EXPECT_EQ(std::vector<std::string>(got.end() - long(tail.size()), got.end()), tail) << irq;
        rig.expect_shut_down(irq);
    }
}

TEST(Tinyterm, SendModeSendsTheLineAndShowsTheReply) {
    Rig rig;
    rig.shell->echo = true;
    rig.shell->reply = "\r\n Volume in drive C\r\nC>";
    auto r = rig.run({"COM1", "9600", "DIR"});
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(rig.shell->got, "\b\b\b\rDIR \r");
    EXPECT_EQ(r.out, SEND_BANNER);
    // The echo of the backspaces and the first CR is thrown away with the ring's
    // first emptying; "DIR " echoed, the CR, the reply, and two line ends.
    EXPECT_EQ(rig.shown(SEND_BANNER), "DIR \r\r\n Volume in drive C\r\nC>\r\n\r\n");
    // Pauses of 20 ms after each backspace and 300 ms after the first CR.
    auto& at = rig.shell->got_at;
    for (int i = 1; i <= 3; i++) EXPECT_GE(at[i] - at[i - 1], 20'000'000u);
    EXPECT_GE(at[4] - at[3], 300'000'000u);
    rig.expect_shut_down(4);
}

TEST(Tinyterm, SendModeJoinsTheParametersWithSpaces) {
    Rig rig(0x2F8, 3);
    rig.shell->echo = true;
    auto r = rig.run({"COM2", "115200", "copy", "a.txt", "b:"});
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(rig.shell->got, "\b\b\b\rcopy a.txt b: \r");
    EXPECT_EQ(rig.shown(SEND_BANNER), "copy a.txt b: \r\r\n\r\n");
    rig.expect_shut_down(3);
}

// A reply longer than the ring while the program pauses after its CR: the
// first 1000 bytes are kept, the rest dropped.
TEST(Tinyterm, RingKeepsAThousandBytes) {
    Rig rig;
    std::string reply;
    for (int i = 0; i < 3000; i++) reply += char('A' + i % 26);
    rig.shell->reply = reply;
    auto r = rig.run({"COM1", "115200", "ls"});
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(rig.shown(SEND_BANNER), reply.substr(0, 1000) + "\r\n\r\n");
}

TEST(Tinyterm, RingIndicesWrapAtThousand) {
    TestMachine m("PC");
    auto r = m.run([](const Args&) {
        rx_ring ring;
        ring.create();
        EXPECT_TRUE(ring.empty());
        for (int i = 0; i < 1000; i++) EXPECT_TRUE(ring.put(uint8_t(i)));
        EXPECT_FALSE(ring.put(0xEE)) << "the 1001st byte";
        EXPECT_EQ(ring.head(), 1000);
        for (int i = 0; i < 600; i++) EXPECT_EQ(ring.take(), uint8_t(i));
        for (int i = 0; i < 600; i++) EXPECT_TRUE(ring.put(uint8_t(i + 1000)));
        EXPECT_EQ(ring.head(), 599);  // 1000, then 0 after it
        EXPECT_FALSE(ring.put(0xEE));
        for (int i = 600; i < 1600; i++) EXPECT_EQ(ring.take(), uint8_t(i));
        EXPECT_TRUE(ring.empty());
        ring.clear();
        EXPECT_EQ(ring.head() | ring.tail(), 0);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0);
}

struct KeysCase {
    std::string keys;
    std::string sent;
    size_t tones;
};
class Keys : public ::testing::TestWithParam<KeysCase> {};
TEST_P(Keys, InteractiveKeys) {
    Rig rig;
    auto r = rig.run({}, GetParam().keys);
    EXPECT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(rig.shell->got, GetParam().sent);
    auto d = rig.tone_divisors();
    ASSERT_EQ(d.size(), GetParam().tones);
    for (size_t i = 0; i < d.size(); i++) EXPECT_EQ(d[i], i % 2 ? 700 : 500);
    rig.expect_shut_down(4);
}
INSTANTIATE_TEST_SUITE_P(
    Lines, Keys,
    ::testing::Values(KeysCase{"{f9}", "", 0}, KeysCase{"{f10}", "\r", 0}, KeysCase{"dir{enter}{f9}", "dir\r", 0},
                      KeysCase{"{f1}{f9}", "", 2}, KeysCase{"{up}{f12}{f9}", "", 4},
                      KeysCase{"{wait:50}{ctrl-c}{esc}{f9}", "\x03\x1b", 0},
                      // typed ahead, DOS takes it as it writes the screen texts, and is told to go on
                      KeysCase{"{ctrl-c}{f9}", "", 0},
                      // Ctrl-Break sounds the tones and the program runs on
                      KeysCase{"{wait:50}{break}{wait:100}x{f10}", "x\r", 2}),
    [](const auto& info) { return "keys" + std::to_string(info.index); });

// A framing error and a break raise line-status interrupts first; the handler
// clears them and the bytes still come in (a break's is 0).
TEST(Tinyterm, LineStatusInterruptsAreCleared) {
    Rig rig;
    uint64_t t = rig.m->clock().now_ns() + 50'000'000;
    rig.shell->send("ab", t, 9600);
    rig.shell->send("c", t + 10'000'000, 9600, platform::line::FRAMING);
    rig.shell->send(std::string(1, '\0'), t + 20'000'000, 9600, platform::line::BREAK | platform::line::FRAMING);
    rig.shell->send("de", t + 30'000'000, 9600);
    auto r = rig.run({}, "{wait:500}{f9}");
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(rig.shown(TERM_BANNER), std::string("abc\0de", 6));
    rig.expect_shut_down(4);
}

// On the second controller the handler ends both interrupts, or the second byte would never come.
TEST(Tinyterm, SecondControllerIrqTakesEveryByte) {
    Rig rig(0x2A0, 11);
    std::string text;
    for (int i = 0; i < 300; i++) text += char('0' + i % 10);
    rig.shell->send(text, rig.m->clock().now_ns() + 50'000'000, 115200);
    auto r = rig.run({"2A0:11", "115200"}, "{wait:300}{f9}");
    ASSERT_EQ(r.exit_code, 0) << r.stopped;
    EXPECT_EQ(rig.shown(TERM_BANNER), text);
    rig.expect_shut_down(11);
}

}  // namespace
