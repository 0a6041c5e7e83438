#include "platform/lines/tty_line.h"

// struct termios2 and BOTHER come from the kernel's own header; the C
// library's termios.h cannot be included beside it.
#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <stdexcept>

#include "platform/host/host_wait.h"
#include "platform/host/timed_writer.h"
#include "platform/machine/machine.h"
#include "platform/machine/real_time.h"

static_assert(sizeof(struct termios2) <= 256, "room for the saved settings");
static_assert(platform::TtyLine::BURST_MAX <= platform::host::TimedWriter::MOST, "a burst is one write of the writer's");

namespace platform {

namespace {

[[noreturn]] void device_error(const std::string& path, const std::string& what) {
    throw std::runtime_error("serial device " + path + ": " + what);
}

}  // namespace

TtyLine::TtyLine(const std::string& path) : path_(path) {
    // Not blocking on the open: a port without carrier would wait for it.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 && errno == EBUSY) device_error(path, "another program has it open for itself alone");
    if (fd_ < 0) device_error(path, std::string("cannot open it: ") + strerror(errno));
    if (flock(fd_, LOCK_EX | LOCK_NB) < 0) {
        int e = errno;
        ::close(fd_);
        fd_ = -1;
        device_error(path, e == EWOULDBLOCK ? "another program has it locked" : std::string("cannot lock it: ") + strerror(e));
    }
    struct termios2 t;
    if (ioctl(fd_, TCGETS2, &t) < 0) {
        int e = errno;
        ::close(fd_);
        fd_ = -1;
        device_error(path, std::string("not a terminal device: ") + strerror(e));
    }
    memcpy(saved_, &t, sizeof t);
    have_saved_ = true;
    ioctl(fd_, TIOCEXCL);  // no second open while we have it
    // Raw, 8N1, receiver on, no modem control hang-ups, no flow control.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (ioctl(fd_, TCSETS2, &t) < 0) {
        int e = errno;
        ::close(fd_);
        fd_ = -1;
        device_error(path, std::string("cannot set it raw: ") + strerror(e));
    }
    // Reads return at once with what there is; writes may wait for room.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // Low latency where the driver offers it (a pty does not: that is fine).
    struct serial_struct ss;
    if (ioctl(fd_, TIOCGSERIAL, &ss) == 0) {
        ss.flags |= ASYNC_LOW_LATENCY;
        ioctl(fd_, TIOCSSERIAL, &ss);
    }
    ioctl(fd_, TCFLSH, TCIOFLUSH);
}

TtyLine::~TtyLine() {
    try {
        close();
    } catch (...) {
        // A device that went away takes its last bytes with it; the run is over by now.
    }
}

void TtyLine::attach(RealTimePacer& pacer) {
    pacer_ = &pacer;
    wakes_seen_ = pacer.input_wakes();
    if (fd_ >= 0) {
        pacer.add_line(fd_);
        pacer.wake_on_input(fd_);
        holding_ = true;
        // The writer process needs the host's clock: on a test's, the run writes alone.
        if (pacer.on_host_clock()) writer_ = host::TimedWriter::start(fd_, host::REALTIME_PRIORITY);
        pacer.add_output(this);
        pacer.set_lead(LEAD_NS);
    }
}

void TtyLine::close() {
    if (fd_ < 0) return;
    // The device is let go however the last writes went; a failed one is told after.
    std::exception_ptr failed;
    try {
        flush();
        drain_held();
    } catch (...) {
        failed = std::current_exception();
    }
    if (writer_) {
        int e = writer_->finish();
        if (e && !failed) failed = std::make_exception_ptr(write_failed(e));
        writer_.reset();
    }
    if (holding_) pacer_->remove_output(this), holding_ = false;
    if (pacer_) pacer_->forget_input(fd_);
    ioctl(fd_, TCSBRK, 1);  // drain: wait until the output has gone
    if (have_saved_) ioctl(fd_, TCSETS2, reinterpret_cast<struct termios2*>(saved_));
    // The device is the next program's: a pty stays exclusive for as long as its other
    // side is open (socat's, say), and nobody but root could open it again.
    ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    if (failed) std::rethrow_exception(failed);
}

void TtyLine::set_rate(uint32_t baud, int bits_per_char) {
    if (fd_ < 0 || baud == 0) return;
    if (baud == baud_) {
        // The same rate in another framing (a serial unit's mode set after its rate): the
        // device keeps 8N1, the run's timing of the line follows the unit's.
        if (bits_per_char != bits_) flush(), bits_ = bits_per_char;
        return;
    }
    struct termios2 t;
    if (ioctl(fd_, TCGETS2, &t) < 0) device_error(path_, std::string("cannot read its settings: ") + strerror(errno));
    static const struct {
        uint32_t rate;
        speed_t code;
    } standard[] = {{1200, B1200}, {1800, B1800}, {2400, B2400},    {4800, B4800},   {9600, B9600},
                    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    speed_t code = BOTHER;
    for (auto& s : standard)
        if (s.rate == baud) code = s.code;
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= code | (code << IBSHIFT);
    t.c_ispeed = t.c_ospeed = baud;
    // Output already written goes at the old rate.
    flush();
    drain_held();
    ioctl(fd_, TCSBRK, 1);
    struct termios2 got;
    if (ioctl(fd_, TCSETS2, &t) < 0 || ioctl(fd_, TCGETS2, &got) < 0 ||
        (code == BOTHER && got.c_ospeed && (got.c_ospeed > baud + baud / 50 || got.c_ospeed + baud / 50 < baud))) {
        char b[160];
        snprintf(b, sizeof b, "serial device %s: the driver refuses %u baud%s", path_.c_str(), baud,
                 code == BOTHER ? " (a rate outside the standard ones)" : "");
        throw RunStopped{b, stop_code::MACHINE_FAULT};
    }
    baud_ = baud;
    bits_ = bits_per_char;
}

void TtyLine::write_all(const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            struct pollfd pf{fd_, POLLOUT, 0};
            poll(&pf, 1, 100);
            continue;
        }
        if (w <= 0) throw write_failed(w < 0 ? errno : EIO);
        p += w;
        n -= size_t(w);
    }
}

void TtyLine::write_burst(const std::vector<uint8_t>& b) {
    write_all(b.data(), b.size());
    if (on_write) on_write(b.size());
}

RunStopped TtyLine::failed(const char* what, int e) const {
    return RunStopped{"serial device " + path_ + ": " + what + " failed: " + strerror(e), stop_code::MACHINE_FAULT};
}

RunStopped TtyLine::write_failed(int e) const { return failed("write", e); }

void TtyLine::check_hang_up() const {
    if (fd_ < 0) return;
    struct pollfd pf{fd_, POLLIN, 0};
    if (poll(&pf, 1, 0) > 0 && (pf.revents & POLLHUP))
        throw RunStopped{"serial device " + path_ + ": " + HUNG_UP, stop_code::MACHINE_FAULT};
}

void TtyLine::check_writer() const {
    if (int e = writer_ ? writer_->failed_errno() : 0) throw write_failed(e);
}

uint64_t TtyLine::due_at(uint64_t from, bool follows) const {
    // What follows a settled burst within a packet gap is settled with it, its distance kept:
    // were it to wait for the run to settle it, a run kept from the CPU meanwhile would
    // draw out the pause between them.
    if (follows) return settled_at_ + (pacer_->wall_for(from) - pacer_->wall_for(settled_from_ns_));
    return pacer_->wall_for(from) - WRITE_EARLY_NS;
}

bool TtyLine::follows_settled() const {
    return unreleased_from_ == UINT64_MAX && settled_last_ns_ && burst_first_ns_ < settled_last_ns_ + RELEASE_GAP_NS;
}

void TtyLine::flush(bool ended, bool late) {
    if (burst_.empty() || fd_ < 0) return;
    if (!holding_) {
        write_burst(burst_);
        burst_.clear();
        return;
    }
    // Due when its first byte started out.
    uint64_t from = burst_first_ns_ - std::min(burst_first_ns_, char_ns());
    bool follows = follows_settled();
    uint64_t write_at = due_at(from, follows);
    uint64_t now = pacer_->wall().now_ns();
    // A piece gone late after a settled one moves on what follows it: the spacing is kept from now.
    if (late && follows) write_at = std::max(write_at, now);
    if (!continuing_) burst_due_ = write_at, burst_bytes_ = 0;
    burst_bytes_ += burst_.size();
    // On the device a character takes 10 bits (8N1): a wire gives the burst's last byte at its
    // stop bit, burst_bytes_ of them after the first byte's start bit.
    uint64_t last_at = burst_due_ + burst_bytes_ * device_char_ns();
    // The rest of a burst whose start has gone (below, in transmit) follows it on the line with no
    // pause: it goes at once, so that the far end has it in hand before it is due.
    uint64_t head_at = continuing_ && follows ? std::min(write_at, now) : write_at;
    // A burst that lasts longer than a byte may be late ends with its last byte at that byte's
    // own time: the far end has the whole of it when a wire would have given it, and its answer
    // finds the run where the wire would have, not a burst's line time ahead.
    std::vector<uint8_t> last;
    if (ended && burst_.size() > 1 && last_at > std::max(head_at, now) + late_most_ns()) {
        last.push_back(burst_.back());
        burst_.pop_back();
    }
    written_until_ = std::max(written_until_, std::max(head_at, now)) + burst_.size() * device_char_ns();
    held_.push_back({from, head_at, follows, std::move(burst_)});
    burst_.clear();
    if (!last.empty()) {
        // Its time in the run's time, for what follows the burst.
        write_at = last_at;
        from = burst_last_ns_ - std::min(burst_last_ns_, char_ns());
        held_.push_back({from, write_at, follows, std::move(last)});
    }
    if (ended) {
        // A sender of more bits a character than the device's (the card's serial unit, 11) is
        // through the burst later than the device: the run's wall clock goes on by the difference,
        // so that an answer to the burst finds the run where the device has left the line.
        if (char_ns() > device_char_ns()) pacer_->skip_lead(burst_last_ns_, std::max(last_at + WRITE_EARLY_NS, now));
        continuing_ = false;
    }
    if (follows) {
        settled_from_ns_ = from, settled_at_ = write_at, settled_last_ns_ = burst_last_ns_;
        write_due(now);
    } else {
        if (unreleased_from_ == UINT64_MAX) unreleased_from_ = burst_last_ns_;
        unsettled_late_at_ = std::min(unsettled_late_at_, head_at + late_most_ns() / 4);
        release_at_ = burst_last_ns_ + RELEASE_GAP_NS;
    }
    pacer_->run_ahead_until(0);
    pacer_->line_busy(burst_last_ns_);
}

void TtyLine::reached(uint64_t virt_ns, uint64_t wall_ns, bool listening) {
    // Settled when the program listens, or a gap after the last burst with nothing sent since.
    if (unreleased_from_ != UINT64_MAX &&
        (listening || wall_ns >= unsettled_late_at_ || (virt_ns >= sending_until_ && virt_ns >= release_at_)))
        release(wall_ns);
    write_due(wall_ns);
}

void TtyLine::release(uint64_t wall_ns) {
    if (unreleased_from_ == UINT64_MAX) return;
    unreleased_from_ = release_at_ = unsettled_late_at_ = UINT64_MAX;
    auto b = std::find_if(held_.begin(), held_.end(), [](const Held& h) { return !h.released; });
    if (b == held_.end()) return;
    // A run that fell behind meanwhile moves them all on together: the spacing is kept.
    uint64_t later = wall_ns > b->write_at ? wall_ns - b->write_at : 0;
    for (; b != held_.end(); ++b) {
        b->write_at += later, b->released = true;
        settled_from_ns_ = b->from_ns, settled_at_ = b->write_at;
    }
    settled_last_ns_ = burst_last_ns_;
}

uint64_t TtyLine::next_due_ns() {
    return !held_.empty() && held_.front().released ? held_.front().write_at : UINT64_MAX;
}

void TtyLine::write_due(uint64_t wall_ns) {
    check_writer();
    while (!held_.empty() && held_.front().released) {
        Held& b = held_.front();
        // Due now with nothing queued before it (an echo's byte): written here and now.
        bool now = b.write_at <= wall_ns && (!writer_ || writer_->idle());
        if (now) write_burst(b.bytes);
        else if (!writer_) break;  // the run writes it when it is due
        else if (!writer_->write_at(b.write_at, b.bytes.data(), b.bytes.size())) check_writer();
        held_.pop_front();
    }
}

void TtyLine::drain_held() {
    if (!holding_) return;
    release(pacer_->wall().now_ns());
    while (!held_.empty()) {
        pacer_->wall().sleep_until(held_.front().write_at, {});
        write_due(pacer_->wall().now_ns());
    }
    if (writer_) writer_->wait_idle();
    check_writer();
}

void TtyLine::sending(uint64_t at_ns) {
    // Out one character time on, the next one lined up behind it at most one more.
    sending_until_ = std::max(sending_until_, at_ns + 2 * char_ns());
    listened_ = false;
    if (pacer_) pacer_->sending();
}

void TtyLine::transmit(uint8_t byte, uint64_t at_ns) {
    if (fd_ < 0) return;
    if (burst_.empty()) {
        burst_first_ns_ = at_ns;
        if (holding_) piece_late_at_ = due_at(at_ns - std::min(at_ns, char_ns()), follows_settled()) + late_most_ns() / 4;
    }
    burst_.push_back(byte);
    burst_last_ns_ = at_ns;
    sending_until_ = std::max(sending_until_, at_ns + 2 * char_ns());
    if (!pacer_ || burst_.size() >= BURST_MAX) return flush(false);
    if (holding_) {
        // A run slower through the burst than the line is (a long one at a low rate) would
        // write its start late: what has gathered goes now, a quarter of the bound after it was
        // due, and the burst goes on gathering behind it. What is held unsettled before it
        // is settled then too. Not before HOLD_AHEAD_NS of line time has gathered: the far end
        // is then not through it before a host that keeps the run from the CPU gives it back
        // (on a host as busy as that the first byte goes later than the bound).
        uint64_t wall = pacer_->wall().now_ns();
        if (wall >= unsettled_late_at_) {
            release(wall);
            write_due(wall);
        }
        if (wall >= piece_late_at_ && (continuing_ || burst_.size() * device_char_ns() >= HOLD_AHEAD_NS)) {
            flush(false, true);
            continuing_ = true;
            release(wall);
            write_due(wall);
        } else if (continuing_ && (wall >= written_until_ || (wall + HOLD_AHEAD_NS >= written_until_ &&
                                                              burst_.size() * device_char_ns() >= late_most_ns()))) {
            // The far end is through what has gone, or has less than HOLD_AHEAD_NS of it left and
            // more has gathered: what has gathered follows it.
            flush(false);
        }
    }
    // The next byte is lined up behind this one (else idle() comes now): its
    // stop bit is out one character time from now.
    pacer_->run_ahead_until(at_ns + 2 * char_ns());
}

void TtyLine::idle(uint64_t) {
    flush();
    sending_until_ = 0;
}

void TtyLine::set_break(bool on, uint64_t) {
    // A pty has no break: the request fails there, and the line simply carries none.
    flush();
    drain_held();
    if (fd_ >= 0) ioctl(fd_, on ? TIOCSBRK : TIOCCBRK);
}

void TtyLine::set_modem(bool dtr, bool rts) {
    if (fd_ < 0) return;
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (on) ioctl(fd_, TIOCMBIS, &on);
    if (off) ioctl(fd_, TIOCMBIC, &off);
}

std::string TtyLine::read_now() {
    std::string got;
    if (fd_ < 0) return got;
    uint8_t buf[512];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // An adapter pulled out gives an error where a quiet line gives nothing.
        if (n < 0 && errno != EAGAIN) throw failed("read", errno);
        if (n <= 0) break;
        got.append(reinterpret_cast<char*>(buf), size_t(n));
        if (size_t(n) < sizeof buf) break;
    }
    return got;
}

uint64_t TtyLine::next_event_ns() const {
    if (!pacer_) return 0;
    if (pacer_->input_wakes() != wakes_seen_) return 0;
    uint64_t t = std::min(in_.next_arrival(), next_read_ns_);
    // A burst whose device stopped telling (a safety net: idle() ends every burst).
    if (!burst_.empty()) t = std::min(t, burst_last_ns_ + 2 * char_ns() + 1);
    // The first look for input once the sending is done holds the run to the wall clock.
    if (!listened_) t = std::min(t, sending_until_);
    return t;
}

std::optional<SerialByte> TtyLine::receive(uint64_t now_ns) {
    if (!burst_.empty() && now_ns > burst_last_ns_ + 2 * char_ns()) flush();
    // The program looks for input: the run is held to the wall clock until it sends again,
    // and what it has sent is settled (an answer may be waited for).
    if (pacer_ && now_ns >= sending_until_) {
        listened_ = true;
        pacer_->listening(now_ns);
        uint64_t wall = pacer_->wall().now_ns();
        release(wall);
        write_due(wall);
    }
    bool woken = pacer_ && pacer_->input_wakes() != wakes_seen_;
    if (pacer_ && !woken && now_ns >= next_read_ns_ && pacer_->sleeps() != sleeps_seen_) {
        // The run has slept since the last read, watching the device, and nothing came.
        sleeps_seen_ = pacer_->sleeps();
        next_read_ns_ = now_ns + READ_EVERY_NS;
    }
    if (!pacer_ || woken || now_ns >= next_read_ns_) {
        if (pacer_) wakes_seen_ = pacer_->input_wakes(), sleeps_seen_ = pacer_->sleeps();
        next_read_ns_ = now_ns + READ_EVERY_NS;
        std::string got = read_now();
        for (char c : got) in_.send({uint8_t(c), 0}, now_ns, baud_ ? baud_ : 115200, bits_);
        if (pacer_ && !got.empty()) {
            pacer_->line_busy(now_ns);
            pacer_->input_came(now_ns);
            // What was read comes in at the line's rate: the packet is coming in until its last byte.
            pacer_->input_until(in_.last_arrival());
        }
        // Woken with nothing to read: the far side may be gone (a pty whose other side
        // closed), which the device says with a hang-up. That is no silence: the run stops.
        if (woken && got.empty()) check_hang_up();
        // Read to the end: the next sleep of the run ends when more comes.
        if (pacer_) pacer_->wake_on_input(fd_);
    }
    return in_.take(now_ns);
}

}  // namespace platform
