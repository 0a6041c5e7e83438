// The RIPL client model on its own: the timing a server relies on.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine/clock.h"
#include "platform/lines/ripl_client.h"

using namespace platform;

namespace {

constexpr uint64_t MS = 1000000;

// Feeds the client bytes at a rate, one character time apart, from `at`.
uint64_t feed(RiplClient& c, const std::string& bytes, uint64_t at, uint32_t baud) {
    c.set_rate(baud, 10);
    for (char b : bytes) {
        at += char_time_ns(baud);
        c.transmit(uint8_t(b), at);
    }
    return at;
}

// The next byte from the client at or after `from`, and when it arrived.
std::pair<int, uint64_t> next_from(RiplClient& c, uint64_t from, uint64_t limit = 2000 * MS) {
    for (uint64_t t = from; t < from + limit; t += 1000)
        if (auto b = c.receive(t)) return {b->value, t};
    return {-1, 0};
}

const std::string SEARCH = "\x05Vorn RIPL boot.\x1F";

TEST(RiplClientModel, AnswersSynWithinOneTickAfterBreakAndSearch) {
    RiplClient c;
    c.set_rate(1200, 10);
    c.set_break(true, 0);
    c.set_break(false, 110 * MS);
    uint64_t us_at = feed(c, SEARCH, 110 * MS, 1200);
    auto [syn, at] = next_from(c, us_at);
    EXPECT_EQ(syn, 0x16);
    EXPECT_LT(at - us_at, ns_for_ticks(1));
    EXPECT_EQ(c.searches_seen, 1);
}

TEST(RiplClientModel, NoBreakNoAnswerWhenPaced) {
    RiplClient c;
    c.set_rate(1200, 10);
    uint64_t us_at = feed(c, SEARCH, 0, 1200);
    EXPECT_EQ(next_from(c, us_at, 500 * MS).first, -1);
    EXPECT_EQ(c.searches_seen, 0);
}

TEST(RiplClientModel, SearchAtTheWrongRateIsNotSeen) {
    RiplClient c;
    c.set_rate(9600, 10);
    c.set_break(true, 0);
    c.set_break(false, 110 * MS);
    uint64_t us_at = feed(c, SEARCH, 110 * MS, 9600);
    EXPECT_EQ(next_from(c, us_at, 500 * MS).first, -1);
}

TEST(RiplClientModel, UnpacedFindsTheSearchByItsBytesAndAnswersAtOnce) {
    RiplClient::Options o;
    o.paced = false;
    o.reply_delay_ns = o.echo_delay_ns = o.switch_delay_ns = 0;
    o.sysid = "AB";
    RiplClient c(o);
    std::string noise = "xx\x1F\x05Vorn RIPL mfg.\x1F";
    for (char b : noise + SEARCH) c.transmit(uint8_t(b), 1000);
    std::string got;
    while (auto b = c.receive(1000)) got += char(b->value);
    EXPECT_EQ(got, "\x16");  // SYN at once; the first character a while later
    c.transmit(0x16, 2000);  // a server's echo of it is let pass
    EXPECT_FALSE(c.receive(1000 + 199 * MS));
    auto a = c.receive(1000 + 200 * MS);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->value, 'A');
    c.transmit('A', 300 * MS);
    auto b = c.receive(300 * MS);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->value, 'B');
}

// A server that missed the SYN searches again before the first character is
// due: the character is called off and the new search answered.
TEST(RiplClientModel, UnpacedFirstCharacterCalledOffByANewSearch) {
    RiplClient::Options o;
    o.paced = false;
    o.reply_delay_ns = o.echo_delay_ns = o.switch_delay_ns = 0;
    o.sysid = "A";
    RiplClient c(o);
    for (char b : SEARCH) c.transmit(uint8_t(b), 1000);
    EXPECT_EQ(c.receive(1000)->value, 0x16);
    for (char b : SEARCH) c.transmit(uint8_t(b), 100 * MS);
    EXPECT_EQ(c.receive(100 * MS)->value, 0x16);
    EXPECT_FALSE(c.receive(290 * MS));  // the first search's 'A' never comes
    EXPECT_EQ(c.receive(300 * MS)->value, 'A');
    EXPECT_EQ(c.searches_seen, 2);
}

TEST(RiplClientModel, UnpacedFollowsAServerThatStartsOverMidExchange) {
    RiplClient::Options o;
    o.paced = false;
    o.reply_delay_ns = o.echo_delay_ns = o.switch_delay_ns = 0;
    o.sysid = "";
    RiplClient c(o);
    auto drain = [&](uint64_t t) {
        std::string got;
        while (auto b = c.receive(t)) got += char(b->value);
        return got;
    };
    for (char b : SEARCH) c.transmit(uint8_t(b), 10);
    EXPECT_EQ(drain(10), "\x16");
    EXPECT_EQ(drain(300 * MS), "\x1F");  // an empty identification: only US
    c.transmit(0x1F, 300 * MS);  // its echo: now in the header
    for (uint8_t b : {0, 0, 0xC0}) c.transmit(b, 301 * MS);
    EXPECT_EQ(drain(301 * MS), std::string("\0\0\xC0", 3));
    // The server gave up and searches again, without a break: the client answers.
    for (char b : SEARCH) c.transmit(uint8_t(b), 400 * MS);
    std::string got = drain(400 * MS);
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got.back(), 0x16);
    EXPECT_EQ(c.searches_seen, 2);
}

// Identification, header echoes within 5 tick periods, the rate switch within
// 3 tick periods of the last header echo.
TEST(RiplClientModel, EchoesAndSwitchesInTime) {
    RiplClient::Options o;
    o.sysid = "Q";
    RiplClient c(o);
    c.set_rate(1200, 10);
    c.set_break(true, 0);
    c.set_break(false, 110 * MS);
    uint64_t t = feed(c, SEARCH, 110 * MS, 1200);
    auto [syn, t1] = next_from(c, t);
    ASSERT_EQ(syn, 0x16);
    auto [q, t2] = next_from(c, t1 + 1);
    ASSERT_EQ(q, 'Q');
    t = feed(c, "Q", t2, 1200);
    auto [us, t3] = next_from(c, t);
    ASSERT_EQ(us, 0x1F);
    t = feed(c, "\x1F", t3, 1200);
    const uint8_t header[11] = {0x00, 0x00, 0xC0, 0x07, 0x02, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00};
    uint8_t h[11];
    std::copy(header, header + 11, h);
    uint16_t sum = 0;
    for (int i = 0; i < 9; i++) sum = uint16_t(sum + h[i]);
    h[9] = uint8_t(-sum);
    h[10] = uint8_t(uint16_t(-sum) >> 8);
    uint64_t last_echo = 0;
    for (int i = 0; i < 11; i++) {
        t = feed(c, std::string(1, char(h[i])), t, 1200);
        auto [e, te] = next_from(c, t);
        ASSERT_EQ(e, h[i]) << i;
        EXPECT_LT(te - t, ns_for_ticks(5));
        t = last_echo = te;
    }
    // Still at 1200 just after the last echo, at 115200 within 3 tick periods.
    EXPECT_EQ(c.rate(), 1200u);
    c.receive(last_echo + ns_for_ticks(3));
    EXPECT_EQ(c.rate(), 115200u);
    t = last_echo + ns_for_ticks(3);
    c.set_rate(115200, 10);  // the server's UART has switched too
    for (uint8_t b : {uint8_t(0x12), uint8_t(0x34)}) {
        t = feed(c, std::string(1, char(b)), t, 115200);
        auto [e, te] = next_from(c, t);
        EXPECT_EQ(e, b);
        t = te;
    }
    uint16_t check = uint16_t(-(0x12 + 0x34));
    t = feed(c, std::string{char(check & 0xFF), char(check >> 8)}, t, 115200);
    next_from(c, t);
    next_from(c, t + 1);
    EXPECT_EQ(c.completed, 1);
    EXPECT_TRUE(c.header_ok);
    EXPECT_TRUE(c.image_ok);
    EXPECT_EQ(c.image, (std::vector<uint8_t>{0x12, 0x34}));
}

TEST(RiplClientModel, SilenceMidExchangeGoesBackToListening) {
    RiplClient::Options o;
    o.sysid = "";
    RiplClient c(o);
    c.set_rate(1200, 10);
    c.set_break(true, 0);
    c.set_break(false, 110 * MS);
    uint64_t t = feed(c, SEARCH, 110 * MS, 1200);
    auto [syn, t1] = next_from(c, t);
    ASSERT_EQ(syn, 0x16);
    auto [us, t2] = next_from(c, t1 + 1);
    ASSERT_EQ(us, 0x1F);
    // No echo of the US for two seconds: the client gives up and listens again,
    // and an unpaced search without a break is not enough to wake it.
    c.receive(t2 + 2000 * MS);
    t = feed(c, SEARCH, t2 + 2000 * MS, 1200);
    EXPECT_EQ(next_from(c, t, 500 * MS).first, -1);
    c.set_break(true, t);
    c.set_break(false, t + 110 * MS);
    t = feed(c, SEARCH, t + 110 * MS, 1200);
    EXPECT_EQ(next_from(c, t).first, 0x16);
}

}  // namespace
