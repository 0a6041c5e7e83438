// Writing bytes to a descriptor each at its wall time, from a small process of
// the writer's own.
//
// A timed write a thread of the program makes is only as punctual as the
// thread's wake-up, and on a host busy with work of the program's own session
// (a build started beside it, the benchmark's load) the kernel shares the CPU
// out thread by thread: a thread that wakes at the end of a 5 ms pause can wait
// a tick or more behind the busy ones. The writer process runs in a session of
// its own, and so, where the kernel groups sessions (its automatic grouping,
// on by default), in a scheduling group of its own that takes the CPU the
// moment it wakes. It takes real-time priority where the user's limit allows,
// and a short slice where it does not.
//
// The process lives as long as its TimedWriter: it writes what it was given,
// in order, each no earlier than its time, and ends once it has written all of
// it after the program has let it go (or has gone itself). It holds no
// descriptor but the one it writes to and its channel from the program.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::host {

class TimedWriter {
public:
    static constexpr size_t MOST = 4096;  // bytes in one write

    // Starts the process writing to fd; null when the host will not start one.
    static std::unique_ptr<TimedWriter> start(int fd, int realtime_most);
    // Lets the process go: what it was given is written first.
    ~TimedWriter();

    // Queues n bytes (at most MOST) to be written at wall_ns of the monotonic clock
    // (at once when that has passed), behind everything given before. Gives false once
    // a write has failed or the process has gone (failed_errno says why).
    bool write_at(uint64_t wall_ns, const uint8_t* p, size_t n);
    // Everything given has been written.
    bool idle() const;
    // Waits until everything given has been written, or a write has failed.
    void wait_idle() const;
    // The error of the write that failed (or of the process's going), 0 while none has.
    int failed_errno() const;
    // Waits until the process has written everything and ended; gives failed_errno().
    int finish();

    pid_t pid() const { return pid_; }

    struct Shared;  // what the program and the process both see

private:
    TimedWriter(pid_t pid, int channel, Shared* shared) : pid_(pid), channel_(channel), shared_(shared) {}
    pid_t pid_;
    int channel_;
    Shared* shared_;
    uint32_t given_ = 0;
    mutable int lost_ = 0;  // the channel's own failure, or the process gone without a word
};

}  // namespace platform::host
