// Real-time pacing: virtual time held to the host's wall clock.
//
// The run may go ahead of the wall clock by SLACK_NS before it sleeps, by
// BUSY_SLACK_NS while a host line is busy (a byte went or came in the last
// BUSY_NS of virtual time: time the run spends ahead of the wall clock is time
// an answer from the line cannot land in, so an exchange of echoes would go
// at one byte a slack); it sleeps to an absolute deadline (the wall time its
// virtual time stands for) and wakes early when input comes on a host line
// that asked for it.
//
// A run the host stalls (descheduled, swapped out) falls behind. Falling
// behind by more than STALL_NS is a stall. When input waits on a host line as
// the run resumes (bytes came in during the stall: a packet may be under way),
// the run does not catch up at once: were it to race through the lost time, a
// wait that ends on silence (the gap that ends a packet, a poll limit) would
// pass in an instant of wall time, and end on a silence that never was on the
// line. It goes on from where it stood instead, lagging the wall clock, takes
// the bytes that came as arriving back to back from then on, and makes the lag
// good at 1/PAYBACK of the wall time passing (a 10 ms stall in 160 ms), which
// stretches a wait by at most that fraction. At most MAX_LAG_NS is forgiven
// so: of a longer stall the rest is caught up at once, so that waits meant in
// real time (a 300 ms time-out) still end when they would have. With no input
// waiting the run catches up at once, so that its own timed waits (the 5 ms
// pause after a packet's first byte) are not drawn out by the stall.
//
// A line end sending a burst of bytes lets the run go ahead of the wall clock
// until the burst has ended (run_ahead_until), so that the burst reaches the
// host in few writes; the run then sleeps for the time the burst takes on the
// line.
//
// A line end that holds its output for the wall time it is due (TimedOutput)
// lets the run go up to a lead (set_lead) ahead of the wall clock for as long
// as no host line is listened to: after the program has sent, until it next
// looks for input with nothing going out. A pause between two pieces of
// output (5 ms after a packet's first byte) is then run through before it has
// passed, and the bytes after it wait for their time in the line end, to be
// written then by whichever of the line end's writer and the run is awake:
// a run that the host keeps from the CPU at the end of the pause no longer
// draws the pause out. Input is looked at only once the wall clock has caught
// up (LISTEN_GRACE_NS of virtual time after the look, in which the program may
// still start sending, as a send routine reads the status before it writes).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

// The wall clock the pacer follows and sleeps on (the host's; tests give one
// of their own, on which a stall is a jump).
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual uint64_t now_ns() = 0;
    // Sleeps until deadline_ns or input on one of fds; gives those with input.
    virtual std::vector<int> sleep_until(uint64_t deadline_ns, const std::vector<int>& fds) = 0;
    // Whether one of fds has input waiting now.
    virtual bool input_waiting(const std::vector<int>& fds) = 0;
};

WallClock& host_wall_clock();

// Output held until the wall time it is due (a line end's bytes).
class TimedOutput {
public:
    virtual ~TimedOutput() = default;
    // The run has reached virtual time virt_ns at wall time wall_ns; `listening`: it is held
    // to the wall clock, the program waiting for input.
    virtual void reached(uint64_t virt_ns, uint64_t wall_ns, bool listening) = 0;
    // When the first of what is to be written is due (UINT64_MAX: nothing is).
    virtual uint64_t next_due_ns() = 0;
    // Writes what is due by wall_ns.
    virtual void write_due(uint64_t wall_ns) = 0;
};

class RealTimePacer {
public:
    static constexpr uint64_t SLACK_NS = 1'000'000;
    static constexpr uint64_t BUSY_SLACK_NS = 100'000;
    static constexpr uint64_t BUSY_NS = 50'000'000;
    static constexpr uint64_t STALL_NS = 1'000'000;
    static constexpr uint64_t MAX_LAG_NS = 250'000'000;
    static constexpr uint64_t PAYBACK = 16;
    static constexpr uint64_t LISTEN_GRACE_NS = 20'000;
    static constexpr uint64_t QUIET_NS = 6'000'000;

    void set_wall_clock(WallClock* w) { wall_ = w ? w : &host_wall_clock(); }
    // Pacing starts now, at virtual time virt_ns, at `factor` times the card's speed.
    void start(uint64_t virt_ns, double factor = 1.0);
    // Virtual time has reached virt_ns: sleep if it is ahead, note a stall if behind.
    void pace(uint64_t virt_ns);
    // No sleeping before virtual time virt_ns (a burst is being gathered).
    void run_ahead_until(uint64_t virt_ns) { run_ahead_until_ = virt_ns; }
    // A byte went out or came in on a host line at virtual time virt_ns.
    void line_busy(uint64_t virt_ns) { busy_at_ = virt_ns; }
    // Bytes came in on a host line at virt_ns: with the run behind the wall clock, that is
    // lagged as a stall with input waiting is.
    void input_came(uint64_t virt_ns);
    // What came in keeps arriving until virt_ns (a host line's bytes, one character time apart):
    // no lag is made good before, a packet's end would come sooner than its bytes.
    void input_until(uint64_t virt_ns) { input_at_ = std::max(input_at_, virt_ns); }
    // A host line of the run: input waiting on it after a stall makes the stall lagged.
    void add_line(int fd);
    // The next sleep ends early when fd has input (once; ask again after reading).
    void wake_on_input(int fd);
    void forget_input(int fd);  // both of the above
    // Virtual time virt_ns stands for wall time wall_ns at the latest: the run goes on by the
    // difference (a host line that carries a sender's characters in fewer bits than the
    // sender's own is through them sooner).
    void skip_lead(uint64_t virt_ns, uint64_t wall_ns);
    // The run may go this far ahead of the wall clock while no host line listens (0: never).
    void set_lead(uint64_t ns) { lead_ = ns; }
    // A host line was asked for input at virt_ns with nothing going out on it.
    void listening(uint64_t virt_ns) {
        if (!listening_) listening_ = true, listen_at_ = virt_ns;
    }
    // A host line started sending: what it was asked before was the sender's business.
    void sending() { listening_ = false; }
    // Output of the run held for its wall time: written at it, on the run's way through.
    void add_output(TimedOutput* o);
    void remove_output(TimedOutput* o);
    // Writes the held output due by wall_ns (the run's own share of the writing).
    void write_held(uint64_t wall_ns);
    // When the first of the held output is due (UINT64_MAX: none is held).
    uint64_t next_held_due();
    // The wall time virtual time virt_ns stands for.
    uint64_t wall_for(uint64_t virt_ns) const;
    WallClock& wall() { return *wall_; }
    bool on_host_clock() const { return wall_ == &host_wall_clock(); }
    // Counts the sleeps, and those that input ended.
    uint64_t sleeps() const { return sleeps_; }
    uint64_t input_wakes() const { return input_wakes_; }
    // How far the run lags the wall clock for stalls it was forgiven.
    uint64_t forgiven_lag_ns() const { return debt_; }

private:
    WallClock* wall_ = &host_wall_clock();
    uint64_t wall0_ = 0, virt0_ = 0;  // virtual time v stands for wall time wall0_ + (v - virt0_) / factor_
    double factor_ = 1.0;
    uint64_t debt_ = 0;               // forgiven lag not yet made good
    uint64_t last_wall_ = 0;
    uint64_t run_ahead_until_ = 0;
    bool catching_up_ = false;
    uint64_t busy_at_ = 0;  // behind after a stall, racing to the wall clock
    uint64_t input_wakes_ = 0, sleeps_ = 0;
    std::vector<int> wake_fds_, line_fds_;
    uint64_t lead_ = 0, listen_at_ = 0;
    bool listening_ = false;
    std::vector<TimedOutput*> outputs_;
    std::vector<int> sleep_until(uint64_t deadline);
    void lag(uint64_t wall, uint64_t due);
    void pay_back(uint64_t wall, uint64_t virt_ns);
    uint64_t input_at_ = 0;  // the last bytes came in then
};

}  // namespace platform
