// A serial device or pty of the host as the far end of a UART's line.
//
// The device is opened raw, 8N1, with no flow control, and locked for this
// program alone. The rate follows the UART's divisor: a standard rate through
// the usual speed settings, any other (1986 baud, for one) through the
// kernel's arbitrary-rate interface; a driver that refuses a rate stops the
// run with a message naming the device and the rate. A break on the UART is
// a break on the device. Received bytes reach the UART one character time
// apart at the rate in force, as they would come off the wire. Output is
// drained before the device is closed.
//
// Bytes the program sends back to back (each lined up in the transmitter
// before the one before it is out) are gathered and written to the device
// together when the burst ends, or when BURST_MAX bytes have gathered; while
// a burst gathers, the run's real-time pacing lets it go ahead of the wall
// clock, so the burst leaves when its first byte would have. A host stall in
// the middle of a burst then delays the whole burst instead of cutting it in
// two; a byte sent after a pause starts a burst of its own, so the pause is
// kept. The device is read when input wakes the paced run from its sleep, or,
// where the run has not slept, every READ_EVERY_NS of virtual time.
//
// On a paced run a burst is written at the wall time its first byte started
// out (at most WRITE_EARLY_NS before), not when the run has gathered it: the
// run may go LEAD_NS ahead of the wall clock while the program is not
// listening to the line, and what it sent meanwhile waits here for its time.
// Once its time is settled it goes to the line end's writer process
// (platform/host/timed_writer.h), which writes it then whatever the run is
// doing; a burst due at once with nothing queued before it (an echo's byte)
// the run writes itself, as it writes everything on a wall clock other than
// the host's (a test's), or where the host would not start the process. A
// burst that starts within a packet gap of one whose time is settled is
// settled with it as it is held, at its distance from it.
//
// No byte reaches the device later than late_most_ns() after its start bit
// (two character times, at least LATE_MIN_NS), nor, at a burst's end, much
// earlier than a wire would give it: the last byte of a burst that lasts
// longer than that goes alone at its own time, so that a far end that answers
// the moment it has the burst finds the run where a wire would have. The
// device frames a character in 10 bits (8N1): a sender of more (the card's
// serial unit, 11) is timed on the line by the device's characters, and the
// run's wall clock goes on by the difference at the end of each burst. A run
// slower through a burst than the line writes what has gathered once the wall
// clock is a quarter of the bound past its time and HOLD_AHEAD_NS of line time
// has gathered; the rest follows whenever the far end has less than that left.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/timed_writer.h"
#include "platform/lines/line_end.h"
#include "platform/machine/real_time.h"

namespace platform {

struct RunStopped;

class TtyLine : public LineEnd, private TimedOutput {
public:
    // Throws std::runtime_error naming the device when it cannot be opened,
    // locked or set raw.
    explicit TtyLine(const std::string& path);
    ~TtyLine() override;

    static constexpr size_t BURST_MAX = 4096;
    static constexpr uint64_t READ_EVERY_NS = 500000;
    static constexpr uint64_t LEAD_NS = 20'000'000;
    static constexpr uint64_t WRITE_EARLY_NS = 100'000;
    static constexpr uint64_t RELEASE_GAP_NS = 6'000'000;
    static constexpr uint64_t LATE_MIN_NS = 2'000'000;
    static constexpr uint64_t HOLD_AHEAD_NS = 20'000'000;

    std::string name() const override { return "tty:" + path_; }
    // The paced run this line belongs to (without one, each byte is written as it
    // goes out and the device is read at every ask).
    void attach(RealTimePacer& pacer);
    void set_rate(uint32_t baud, int bits_per_char) override;
    void sending(uint64_t at_ns) override;
    void transmit(uint8_t byte, uint64_t at_ns) override;
    void idle(uint64_t at_ns) override;
    void set_break(bool on, uint64_t at_ns) override;
    void set_modem(bool dtr, bool rts) override;
    std::optional<SerialByte> receive(uint64_t now_ns) override;
    uint64_t next_event_ns() const override;
    void close() override;
    // Told of every write the run makes to the device, with its length (for tests:
    // the writer process's own writes are not told).
    std::function<void(size_t)> on_write;

    int fd() const { return fd_; }
    uint32_t rate() const { return baud_; }
    // Bytes the device has for us now, without pacing (for a host program on a pty).
    // Throws RunStopped when the device fails to read (EIO: an adapter pulled out).
    std::string read_now();
    // Throws RunStopped when the device has hung up (the far end of a pty has closed).
    void check_hang_up() const;
    static constexpr const char* HUNG_UP = "the line has hung up (its far end has gone)";
    void write_all(const uint8_t* p, size_t n);

private:
    std::string path_;
    int fd_ = -1;
    bool have_saved_ = false;
    unsigned char saved_[256];  // the device's settings before we took it (struct termios)
    uint32_t baud_ = 0;
    int bits_ = 10;
    // ended: the burst is over (not cut in pieces as it gathers); late: cut as its start is late.
    void flush(bool ended = true, bool late = false);
    uint64_t due_at(uint64_t from, bool follows) const;  // the wall time a burst starting then is written
    bool follows_settled() const;  // the burst gathering follows a settled one within a packet gap
    void drain_held();  // what is held, written at its time
    void write_burst(const std::vector<uint8_t>& b);
    RunStopped failed(const char* what, int e) const;
    RunStopped write_failed(int e) const;
    void check_writer() const;  // throws what stopped the writer process
    void reached(uint64_t virt_ns, uint64_t wall_ns, bool listening) override;
    void release(uint64_t wall_ns);
    uint64_t next_due_ns() override;
    void write_due(uint64_t wall_ns) override;  // and what is settled, to the writer
    uint64_t char_ns() const { return char_time_ns(baud_ ? baud_ : 115200, bits_); }
    // How late a byte may reach the device after its start bit: two character times, at least LATE_MIN_NS.
    uint64_t late_most_ns() const { return std::max(LATE_MIN_NS, 2 * char_ns()); }
    // A character on the device, 8N1.
    uint64_t device_char_ns() const { return char_time_ns(baud_ ? baud_ : 115200, 10); }
    RealTimePacer* pacer_ = nullptr;
    std::vector<uint8_t> burst_;   // gathered, not yet written
    uint64_t burst_first_ns_ = 0, burst_last_ns_ = 0;  // when the first and last of them went out
    uint64_t piece_late_at_ = UINT64_MAX;  // wall time: what has gathered goes then at the latest
    uint64_t unsettled_late_at_ = UINT64_MAX;  // and what is held unsettled is settled then
    bool continuing_ = false;              // the burst's start has been written
    uint64_t burst_due_ = 0;               // the wall time its first piece was due
    size_t burst_bytes_ = 0;               // and how many bytes it has in all
    uint64_t written_until_ = 0;           // wall time: the far end is through what has gone by then
    uint64_t sending_until_ = 0;  // a byte is on its way out of the device until then (or idle() says so)
    bool listened_ = true;        // the program has looked for input since it last sent
    struct Held {                 // a burst waiting for its wall time
        uint64_t from_ns;         // virtual time its first byte started out
        uint64_t write_at;        // wall time
        bool released;            // its time is settled
        std::vector<uint8_t> bytes;
    };
    std::deque<Held> held_;       // not settled yet, or (with no writer) not due yet
    bool holding_ = false;        // output waits for its wall time (a paced run)
    std::unique_ptr<host::TimedWriter> writer_;
    uint64_t unreleased_from_ = UINT64_MAX;  // the first burst whose time is not settled went out then
    uint64_t release_at_ = UINT64_MAX;       // and is settled once the run is here (or listens)
    // The last burst whose time is settled: started out then (virtual), due then (wall), and
    // the last byte sent with it (0: none yet).
    uint64_t settled_from_ns_ = 0, settled_at_ = 0, settled_last_ns_ = 0;
    uint64_t next_read_ns_ = 0;
    uint64_t wakes_seen_ = 0, sleeps_seen_ = 0;
    ArrivalQueue in_;
};

}  // namespace platform
