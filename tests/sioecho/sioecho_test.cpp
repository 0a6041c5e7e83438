/*
 * Checks how sioecho sets up the card's serial unit and then shows and sends back what arrives,
 * mostly in-process on a virtual clock and once through the built executable. For the in-process
 * tests a Card joins a simulated QB20 to a scripted peer. A test queues bytes with their arrival
 * times, runs the program until its time budget is spent or its set-up fails, then compares the
 * screen output with what the peer got back. Queuing comes before the run, because send times
 * count from the clock's reading at that moment.
 */
#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/card/v40_scu.h"
#include "platform/lines/scripted_peer.h"

int sioecho_main(const platform::Args&);

using kit_test::TestMachine;
using platform::ScriptedPeer;
namespace line = platform::line;

namespace {

constexpr uint64_t MS = 1'000'000;
const std::string BANNER =
    "\nSCU demo successfully installed.\n\nCharacters received via the SCU serial port\n"
    "will be displayed following this message.\n\nThe system must be reset to quit.\n";

struct Card {
    TestMachine m{"QB20"};
    std::shared_ptr<ScriptedPeer> peer = std::make_shared<ScriptedPeer>();
    Card() { m->device<platform::V40Scu>()->connect(peer); }
    // Runs sioecho for `ms` milliseconds of virtual time (it never ends by itself).
    platform::RunResult run(uint64_t ms) {
        // The budget is an absolute point on the virtual clock, so time already spent is added:
        // with the clock at 5 ms, run(50) stops at 55 ms.
        m->clock().set_budget_ns(m->clock().now_ns() + ms * MS);
        return m.run(sioecho_main, {});
    }
    void send(uint64_t at_ms, const std::string& text, uint8_t flags = 0) {
        uint64_t t = m->clock().now_ns() + at_ms * MS;
        // The time moves on before each byte is queued, so the first arrives one character time
        // after at_ms and the others follow back to back at 9600 baud.
        for (char c : text) peer->send_at(t += platform::char_time_ns(9600), uint8_t(c), flags);
    }
    std::string shown(const platform::RunResult& r) {
        // Output shorter than the banner is a plain mismatch, as compare clamps the length. The
        // prefix then keeps the whole output in the failure message.
        return r.out.compare(0, BANNER.size(), BANNER) == 0 ? r.out.substr(BANNER.size()) : "no banner: " + r.out;
    }
    std::string echoed() const { return std::string(peer->sent.begin(), peer->sent.end()); }
};

TEST(Sioecho, InstallsShowsAndEchoes) {
    Card c;
    c.send(5, "hi\r!");
    auto r = c.run(50);
    EXPECT_EQ(r.exit_code, platform::stop_code::BUDGET);
    // The carriage return comes out as CR LF both on the screen and on the line, so four bytes in
    // give five out.
    EXPECT_EQ(c.shown(r), "hi\r\n!");
    EXPECT_EQ(c.echoed(), "hi\r\n!");
    EXPECT_FALSE(c.m->device<platform::CardFirmware>()->keyboard_enabled());
    auto* scu = c.m->device<platform::V40Scu>();
    EXPECT_EQ(scu->mode(), 0x4E);
    EXPECT_EQ(scu->mask(), 2);
    EXPECT_EQ(scu->opcn(), 7);
    EXPECT_EQ(c.m->pic().imr() & 0x02, 0);
    EXPECT_EQ(c.m->device<platform::CardFirmware>()->scu_baud, 11);
}

// The register sequence of the set-up, literally.
TEST(Sioecho, SetUpWritesThePortsInOrder) {
    Card c;
    c.run(5);
    std::vector<std::string> io;
    for (auto& l : c.m->trace().lines())
        if (l.rfind("out ", 0) == 0 || l.rfind("in ", 0) == 0) io.push_back(l);
    // Fewer than 14 lines must end the test here, since begin() + 14 below would run past the end.
    ASSERT_GE(io.size(), 14u);
    // The interrupt mask at 0021 is read, changed and written back twice: B8 with bit 1 set is BA,
    // which shuts that interrupt out during the set-up, and clearing the bit gives B8 again. The
    // 4E, 07 and final 02 are the mode, opcn and mask values that the test above reads back.
    std::vector<std::string> want = {"in FFFC -> FF", "in FFF8 -> 00", "out FF03 <- 03", "out FFFE <- 07",
                                     "in 0021 -> B8", "out 0021 <- BA", "in FF00 -> 00", "in FF00 -> 00",
                                     "in FF00 -> 00", "in 0021 -> BA", "out 0021 <- B8", "out FF02 <- 4E",
                                     "out FF01 <- 35", "out FF03 <- 02"};
    EXPECT_EQ(std::vector<std::string>(io.begin(), io.begin() + 14), want);
}

struct Condition {
    uint8_t flags;
    std::string shown;
};
class SioechoConditions : public ::testing::TestWithParam<Condition> {};

TEST_P(SioechoConditions, ShownWithoutTheCharacterAndNotEchoed) {
    Card c;
    c.send(5, "a");
    // The 2 ms gaps are longer than a character at 9600 baud, about 1 ms, so the bytes arrive
    // singly and only the middle one carries the flags.
    c.send(7, "X", GetParam().flags);
    c.send(9, "b");
    auto r = c.run(30);
    EXPECT_EQ(c.shown(r), "a" + GetParam().shown + "b");
    EXPECT_EQ(c.echoed(), "ab");
}

// The rows with two bits fix which one is reported: break over framing, framing over parity,
// overrun over parity.
INSTANTIATE_TEST_SUITE_P(Table, SioechoConditions,
                         ::testing::Values(Condition{line::BREAK | line::FRAMING, "\a<BREAK>"},  // only the break
                                           Condition{line::BREAK, "\a<BREAK>"},
                                           Condition{line::FRAMING, "\a<FRAME>"},
                                           Condition{line::FRAMING | line::PARITY, "\a<FRAME>"},
                                           Condition{line::OVERRUN, "\a<SCUOVERRUN>"},
                                           Condition{line::OVERRUN | line::PARITY, "\a<SCUOVERRUN>"},
                                           Condition{line::PARITY, "\a<PARITY>"}),
                         kit_test::named([](const Condition& c) { return kit_test::line_conditions(c.flags); }));

// Bytes that come faster than the echo goes out fill the ring buffer: once 400
// wait, what arrives replaces the newest and shows as a FIFO overrun.
TEST(Sioecho, AFullRingBufferShowsAFifoOverrun) {
    Card c;
    std::string sent;
    for (int i = 0; i < 460; i++) sent += char('a' + i % 26);
    uint64_t t = c.m->clock().now_ns() + 5 * MS;
    // The 460 bytes arrive within 46 ms, while the line can send back only about 44 in that time.
    // Some 416 are then left waiting, just over the 400 that fit, so a much smaller count would
    // not overflow the buffer.
    for (char ch : sent) c.peer->send_at(t += 100'000, uint8_t(ch));  // ten times the line rate
    auto r = c.run(900);
    std::string s = c.shown(r);
    auto at = s.find("\a<FIFOOVERRUN>");
    ASSERT_NE(at, std::string::npos) << s;
    // The input holds letters only, so no CR LF expansion shifts positions and the output can be
    // compared with it byte for byte.
    EXPECT_EQ(s.substr(0, at), sent.substr(0, at));  // nothing lost before it
    EXPECT_GE(at, 399u);
    // what is shown without the markers is what went back
    std::string plain = s;
    // 14 is the marker's length: the bell, two angle brackets and eleven letters.
    for (size_t k; (k = plain.find("\a<FIFOOVERRUN>")) != std::string::npos;) plain.erase(k, 14);
    EXPECT_EQ(c.echoed(), plain.substr(0, c.echoed().size())) << "marker at " << at << " of " << s.size();
}

struct InitFailure {
    std::string fault;
    bool no_memory;
    std::string out;
    bool keyboard_after;
};
class SioinitFailures : public ::testing::TestWithParam<InitFailure> {};

TEST_P(SioinitFailures, MessageAndExitOne) {
    const auto& p = GetParam();
    Card c;
    c.m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse(p.fault);
    // 640 KB is the whole of a PC's conventional memory, so nothing is left for the buffer.
    if (p.no_memory) c.m->set_resident_bytes(640 * 1024);
    auto r = c.run(50);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, p.out);
    EXPECT_EQ(c.m->device<platform::CardFirmware>()->keyboard_enabled(), p.keyboard_after);
    EXPECT_EQ(c.m->device<platform::V40Scu>()->mask(), 3);  // the unit was not touched
    // Interrupt 9 must still lead to the BIOS, or it would enter a program that has ended.
    EXPECT_EQ(c.m->vector(9), platform::bios_entry(9));
}

// The row without a fault text is named by hand, as name_of would call it "none"; "fail=87:02"
// becomes fail_87_02.
INSTANTIATE_TEST_SUITE_P(Table, SioinitFailures,
                         ::testing::Values(InitFailure{"fail=87:02", false, "\n\aCan't disable keyboard.\n", true},
                                           InitFailure{"fail=87:05", false, "\n\aCan't set SCU baud rate.\n", true},
                                           InitFailure{"", true, "\n\aFifo has too many elements.\n", true}),
                         kit_test::named([](const InitFailure& f) { return f.no_memory ? std::string("no_memory") : f.fault; }));

TEST(Sioecho, BaudFailureGivesTheKeyboardBack) {
    Card c;
    c.m->device<platform::CardFirmware>()->faults() = platform::FwFaults::parse("fail=87:05");
    c.run(50);
    EXPECT_EQ(c.m->device<platform::CardFirmware>()->console_sel[0], 0);
    EXPECT_EQ(c.m->device<platform::CardFirmware>()->console_sel[1], 0);
}

}  // namespace

namespace {

// sioecho run from the command line on a QB20 card, with a sender on its line.
TEST(SioechoExe, RunsUntilStoppedAndShowsWhatArrives) {
    std::string card = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", card, "--model", "QB20"}).code, 0);
    auto r = kit_test::run_exe("sioecho", {},
                               {{"VORN_CARD", card}, {"VORN_SCU", "send:Vorn"}, {"VORN_BUDGET", "0.2"}});
    EXPECT_EQ(r.code, platform::stop_code::BUDGET);
    EXPECT_NE(r.out.find("The system must be reset to quit."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Vorn"), std::string::npos) << r.out;
    // what it set up lasts until the card is reset
    auto show = kit_test::run_exe("vcard", {"show", card});
    // A second process reads this state from the card's folder, so it shows what sioecho left
    // behind there.
    EXPECT_NE(show.out.find("(keyboard disabled)"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("base               FF00, mode 4E, command 25, mask 02, FFFE 07"), std::string::npos)
        << show.out;
    auto bad = kit_test::run_exe("sioecho", {}, {{"VORN_CARD", card}, {"VORN_SCU", "modem"}});
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.err.find("VORN_SCU is loopback or send:TEXT"), std::string::npos) << bad.err;
}

}  // namespace
