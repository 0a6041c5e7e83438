#include "platform/host/timed_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/host/host_wait.h"

namespace platform::host {

// In memory both processes see.
struct TimedWriter::Shared {
    std::atomic<uint32_t> written{0};  // bursts written so far (a futex word)
    std::atomic<int> error{0};         // the write that failed
    std::atomic<uint32_t> ready{0};    // the process waits for its first burst (a futex word)
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

namespace {

constexpr uint64_t SLICE_NS = 100'000;

// One message on the channel: the time, then the bytes.
struct Head {
    uint64_t at;
    uint32_t n;
    uint32_t unused;
};

long futex(std::atomic<uint32_t>* word, int op, uint32_t val, const timespec* timeout) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, val, timeout, nullptr, 0);
}

void close_from_to(int from, int to) {
    if (from > to || syscall(SYS_close_range, unsigned(from), unsigned(to), 0u) == 0) return;
    // A kernel without close_range: one by one, up to the most the program may have open.
    rlimit r;
    int most = getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < rlim_t(INT32_MAX) ? int(r.rlim_cur) : 65536;
    for (int fd = from; fd <= std::min(to, most); fd++) close(fd);
}

// The process. Between fork and exit only calls that are safe in the child of a
// program with threads: system calls, no allocation, no locks.
[[noreturn]] void serve(int fd, int channel, TimedWriter::Shared* shared, int realtime_most) {
    fd = fcntl(fd, F_DUPFD, 3);
    channel = fcntl(channel, F_DUPFD, 3);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0)
        for (int std_fd = 0; std_fd < 3; std_fd++) dup2(null, std_fd);
    int lo = std::min(fd, channel), hi = std::max(fd, channel);
    close_from_to(3, lo - 1);
    close_from_to(lo + 1, hi - 1);
    close_from_to(hi + 1, INT32_MAX);
    setsid();
    prctl(PR_SET_NAME, "line writer", 0UL, 0UL, 0UL);
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; s++) sigaction(s, &dfl, nullptr);
    struct sigaction ign{};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ign, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!take_realtime_priority(realtime_most)) take_short_slice(SLICE_NS);
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // its sleeps end on time, not up to 50 us after

    shared->ready = 1;
    futex(&shared->ready, FUTEX_WAKE, INT32_MAX, nullptr);

    static uint8_t buf[sizeof(Head) + TimedWriter::MOST];
    auto fail = [&](int e) {
        shared->error = e ? e : EIO;
        futex(&shared->written, FUTEX_WAKE, INT32_MAX, nullptr);
        _exit(1);
    };
    for (;;) {
        ssize_t got = recv(channel, buf, sizeof buf, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) _exit(0);  // let go, or the program has gone: all it gave is written
        Head h;
        memcpy(&h, buf, sizeof h);
        if (size_t(got) != sizeof h + h.n) fail(EPROTO);
        timespec at{time_t(h.at / 1000000000ULL), long(h.at % 1000000000ULL)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
        for (const uint8_t *p = buf + sizeof h, *end = p + h.n; p < end;) {
            ssize_t w = write(fd, p, size_t(end - p));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno == EAGAIN) {
                struct pollfd pf{fd, POLLOUT, 0};
                poll(&pf, 1, 100);
                continue;
            }
            if (w <= 0) fail(w < 0 ? errno : EIO);
            p += w;
        }
        shared->written.fetch_add(1, std::memory_order_release);
        futex(&shared->written, FUTEX_WAKE, INT32_MAX, nullptr);
    }
}

}  // namespace

std::unique_ptr<TimedWriter> TimedWriter::start(int fd, int realtime_most) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return nullptr;
    void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        close(sv[0]), close(sv[1]);
        return nullptr;
    }
    auto* shared = new (mem) Shared;
    pid_t pid = fork();
    if (pid == 0) serve(fd, sv[1], shared, realtime_most);
    close(sv[1]);
    if (pid < 0) {
        close(sv[0]);
        munmap(mem, sizeof(Shared));
        return nullptr;
    }
    std::unique_ptr<TimedWriter> w(new TimedWriter(pid, sv[0], shared));
    // On a busy host a new process's first turn can come several ms late: the program goes
    // on once the process waits for its first burst, not while it queues for the CPU.
    while (!shared->ready) {
        timespec most{0, 100'000'000};
        futex(&shared->ready, FUTEX_WAIT, 0, &most);
        if (!shared->ready && waitpid(pid, nullptr, WNOHANG) == pid) return nullptr;  // it did not start
    }
    return w;
}

TimedWriter::~TimedWriter() {
    finish();
    munmap(shared_, sizeof(Shared));
}

bool TimedWriter::write_at(uint64_t wall_ns, const uint8_t* p, size_t n) {
    if (failed_errno() || channel_ < 0) return false;
    Head h{wall_ns, uint32_t(std::min(n, MOST)), 0};
    iovec iov[2] = {{&h, sizeof h}, {const_cast<uint8_t*>(p), h.n}};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = 2;
    for (;;) {
        if (sendmsg(channel_, &msg, MSG_NOSIGNAL) >= 0) break;
        if (errno == EINTR) continue;
        lost_ = errno;
        return false;
    }
    given_++;
    return true;
}

bool TimedWriter::idle() const { return shared_->written.load(std::memory_order_acquire) == given_; }

void TimedWriter::wait_idle() const {
    for (;;) {
        uint32_t w = shared_->written.load(std::memory_order_acquire);
        if (w == given_ || failed_errno()) return;
        // Woken by each write; a process that went without a word is seen within the time-out.
        timespec most{0, 100'000'000};
        futex(&shared_->written, FUTEX_WAIT, w, &most);
        if (shared_->written.load(std::memory_order_acquire) == w && waitpid(pid_, nullptr, WNOHANG) == pid_) {
            lost_ = ECHILD;
            return;
        }
    }
}

int TimedWriter::failed_errno() const {
    int e = shared_->error.load(std::memory_order_acquire);
    return e ? e : lost_;
}

int TimedWriter::finish() {
    if (channel_ >= 0) {
        close(channel_);
        channel_ = -1;
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    int e = failed_errno();
    if (!e && !idle()) e = lost_ = ECHILD;  // ended (killed) before it had written all
    return e;
}

}  // namespace platform::host
