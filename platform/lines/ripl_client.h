// The RIPL client of the card firmware, as the far end of a PC's serial line.
//
// It listens at 1200 baud, 8N1. A break followed by ENQ, its RIPL point
// string and US is a search for it: it answers SYN, then sends its system
// identification one character at a time (each after the echo of the one
// before), ending with US. It echoes the 11 header bytes, switches its rate to
// the header's baud code once the last header echo is out, echoes the image
// and the two check bytes, and keeps what it received. Any break, or a second
// of silence in the middle of an exchange, sends it back to listening at
// 1200 baud.
//
// Unpaced (on a pty, where there is neither break nor bit timing) it finds the
// search by its bytes alone, in any state (so a server that starts over mid-
// exchange is followed), and sends its answers at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/lines/line_end.h"

namespace platform {

// Faults a test can ask of the client. The exchange faults (silent_at,
// bad_echo_at, late_switch) and wrong_reply apply to the first `sessions`
// exchanges or answered searches; after that the client behaves.
struct RiplClientFaults {
    int wrong_reply = -1;     // the byte sent in place of SYN
    int silent_searches = 0;  // this many searches get no answer at all
    long silent_at = -1;      // stops echoing at this byte of the exchange (0 = first header byte)
    long bad_echo_at = -1;    // echoes this byte of the exchange wrong
    bool late_switch = false; // switches to the new rate 6 tick periods after the header, too late
    int sessions = 1;

    // "wrong-reply=0x15,silent-searches=2,silent-at=40,bad-echo=0,late-switch,sessions=1";
    // throws std::invalid_argument naming a bad item.
    static RiplClientFaults parse(const std::string& text);
};

class RiplClient : public LineEnd {
public:
    struct Options {
        std::string point = "Vorn RIPL boot.";
        std::string sysid = "Vorn QB10 RIPL client 1.2";
        bool paced = true;                    // false on a pty: no break, no bit timing
        uint64_t reply_delay_ns = 2000000;    // SYN after the US byte (within one tick period)
        uint64_t echo_delay_ns = 2000;        // an echo starts this long after the byte is in
        uint64_t switch_delay_ns = 1000000;   // rate switch after the last header echo is out
        uint64_t idle_timeout_ns = 1000000000;
    };

    RiplClient() : RiplClient(Options{}) {}
    explicit RiplClient(Options o);

    std::string name() const override { return "ripl"; }
    void set_rate(uint32_t baud, int) override { server_baud_ = baud; }
    void transmit(uint8_t byte, uint64_t at_ns) override;
    void set_break(bool on, uint64_t at_ns) override;
    std::optional<SerialByte> receive(uint64_t now_ns) override;
    uint64_t next_event_ns() const override;

    Options options;
    RiplClientFaults faults;

    // What it received in the last exchange that got as far as the header.
    std::vector<uint8_t> header;  // the 11 header bytes
    std::vector<uint8_t> image;   // the image bytes
    std::vector<uint8_t> check;   // the two data check bytes
    bool header_ok = false;       // the header's check word holds
    bool image_ok = false;        // the image's check word holds
    int completed = 0;            // exchanges received to the last check byte
    int breaks_seen = 0;
    int searches_seen = 0;        // searches for its point recognised
    uint32_t rate() const { return rate_; }

    // The rate of a baud code, as the client's table gives it (clamped as the server clamps).
    static uint32_t code_rate(uint8_t code);

private:
    enum class St { LISTEN, SYSID, HEADER, DATA };
    void back_to_listen(uint64_t at);
    void apply_rate(uint64_t at);
    void send(uint8_t b, uint64_t at, uint8_t flags = 0);
    void echo(uint8_t b, uint64_t at);
    void on_search(uint64_t at);
    bool faulted_exchange() const { return exchanges_ <= faults.sessions; }

    St st_ = St::LISTEN;
    ArrivalQueue out_;
    uint32_t rate_ = 1200, next_rate_ = 1200;
    uint64_t switch_at_ = UINT64_MAX;
    uint32_t server_baud_ = 0;
    bool armed_ = false;  // a break has been seen since the last search
    bool in_search_ = false;
    std::string collected_;
    std::string recent_;
    bool first_due_ = false;  // unpaced: the first identification character waits
    uint64_t first_at_ = 0;
    static constexpr uint64_t FIRST_CHAR_DELAY_NS = 200000000;  // the last bytes received, unpaced: a search found in any state
    size_t id_i_ = 0;
    std::string id_;      // identification characters and the closing US
    long xbytes_ = 0;     // bytes of this exchange so far (header, image, check)
    uint32_t count_ = 0;  // image length from the header
    int answered_ = 0, exchanges_ = 0;
    uint64_t last_rx_ = 0;
};

}  // namespace platform
