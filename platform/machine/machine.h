// A machine: a card of one model, or the PC beside it. It holds the memory,
// the I/O bus with its port map and devices, the CPU's interrupt flag and
// vectors, virtual time, the keyboard and video display, and the BIOS and DOS
// services. What else a board has fitted (the card firmware, its LCD, the
// V40's units, the PC's UARTs) the board builder adds (platform/boards/).
// Programs reach it only through platform.h / dos.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/common/profile.h"
#include "platform/machine/clock.h"
#include "platform/machine/device.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/memory.h"
#include "platform/machine/pic8259.h"
#include "platform/machine/port_map.h"
#include "platform/machine/trace.h"
#include "platform/machine/video.h"

namespace platform {

class Dos;

// The program ended with an exit code (DOS function 4Ch, or a failed check).
struct ProgramExit {
    int code;
};

// The program jumped to the reset vector (FFFF:0000): the run ends and the
// card is reset, as a card restarts.
struct CardRestart {};

// The machine stopped the run: budget used up, keys used up, a fault.
struct RunStopped {
    std::string why;
    int code;
};

// Exit codes of runs the machine stops (docs/virtual-card.md).
namespace stop_code {
constexpr int CTRL_C = 130;         // DOS ended the program on Ctrl-C / Ctrl-Break
constexpr int BUDGET = 124;         // the run budget of virtual time is used up
constexpr int NO_MORE_KEYS = 123;   // waiting for a key that no script or terminal can give
constexpr int MACHINE_FAULT = 125;  // a jump to code that is not there, and the like
constexpr int HOST_STOP = 143;      // stopped from the host (SIGTERM)
}  // namespace stop_code

class Machine {
public:
    // The bare machine: memory, clock, interrupt controller, keyboard, video,
    // BIOS and DOS. make_machine (platform/boards/board.h) adds what the
    // profile's board has fitted and powers it on.
    explicit Machine(const Profile& profile);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const Profile& profile() const { return profile_; }
    bool is_card() const { return profile_.is_card; }

    Memory& memory() { return mem_; }
    Clock& clock() { return clock_; }
    Pic8259& pic() { return *pic_; }
    Keyboard& keyboard() { return keyboard_; }
    VideoDisplay& video() { return video_; }
    Trace& trace() { return trace_; }
    Dos& dos() { return *dos_; }

    // The devices. The machine owns them; the bus sends each port to the
    // device that claims it (where two claim one, the one added first).
    template <class T>
    T& add_device(std::unique_ptr<T> d) {
        T& ref = *d;
        attach(std::move(d));
        return ref;
    }
    template <class T>
    T* device() {
        for (auto& d : devices_)
            if (auto* p = dynamic_cast<T*>(d.get())) return p;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Device>>& devices() const { return devices_; }

    // Bus cycles as the program makes them.
    uint8_t io_read(uint16_t port) {
        bus_time(cost::PORT);
        if (port == steady_.port && clock_.now_ns() < steady_.until_ns && !trace_.enabled()) {
            // A status register polled again with nothing due: the device would say the same.
            deliver_interrupts();  // taken at the next instruction boundary
            return steady_.value;
        }
        return io_read_device(port);
    }
    void io_write(uint16_t port, uint8_t v);
    uint8_t mem_read(uint32_t addr) {
        memory_cycle(addr);
        return mem_.read(addr);
    }
    // A word: one bus cycle for both bytes (the second at addr2, which wraps in its segment).
    uint16_t mem_read16(uint32_t addr, uint32_t addr2) {
        uint8_t lo = mem_read(addr);
        return uint16_t(lo | mem_.read(addr2) << 8);
    }
    void mem_write(uint32_t addr, uint8_t v) {
        memory_cycle(addr);
        mem_.write(addr, v);
        if (addr >= 0xA0000) next_wake_ns_ = 0;  // a device mapped there may have work now
    }
    // Time passes; devices and keys catch up; interrupts are delivered if allowed.
    void bus_cycle(uint64_t ns) {
        bus_time(ns);
        deliver_interrupts();
    }
    // Hooks a board sets. Console output of the BIOS teletype and of DOS goes to
    // the sink (the video display when none is set); the keyboard is the
    // console's input while the gate says so (always when none is set). Boot
    // code runs at every power-on and reset, after the BIOS has set its vectors.
    using ConsoleSink = std::function<void(uint8_t, Stream)>;
    void set_console_sink(ConsoleSink s) { console_sink_ = std::move(s); }
    void console_char(uint8_t c, Stream s) {
        if (console_sink_) console_sink_(c, s);
        else video_.teletype(c, s);
    }
    void set_keyboard_gate(std::function<bool()> g) { keyboard_gate_ = std::move(g); }
    bool keyboard_enabled() const { return !keyboard_gate_ || keyboard_gate_(); }
    void on_boot(std::function<void()> code) { boot_code_.push_back(std::move(code)); }
    void power_on() { boot(); }

    // One turn of a BIOS or DOS wait loop (waiting for a key).
    void idle();
    // Time passes with no program running (after one has ended), in steps of
    // `step`: the timed devices follow, so what a transmitter still holds goes out.
    void let_time_pass(uint64_t ns, uint64_t step);

    // The CPU: interrupt flag, vectors and the code behind them.
    bool iflag() const { return iflag_; }
    void set_iflag(bool on);
    using Code = std::function<void(Regs&)>;
    void define_code(FarPtr addr, Code code);
    FarPtr vector(uint8_t v) const;
    void set_vector(uint8_t v, FarPtr addr);
    // A write of n bytes at addr that reaches the vector table (0000:0000 to
    // 0000:03FF): the entries it covers as they were, so that the trace can
    // show each change it made ("vec 1B F000:FF53 -> 0700:0010").
    class VectorWatch {
    public:
        VectorWatch(Machine& m, uint32_t addr, size_t n);
        ~VectorWatch();
        VectorWatch(const VectorWatch&) = delete;
        VectorWatch& operator=(const VectorWatch&) = delete;

    private:
        Machine& m_;
        int first_ = 0, count_ = 0;
        uint32_t old_[256];
    };
    void trace_vector_change(uint8_t v, FarPtr was, FarPtr now);
    FarPtr install_handler(uint8_t v, Handler h);  // a program's handler
    void software_interrupt(uint8_t v, Regs& r);
    void call_code(FarPtr addr, Regs& r);
    void call_far(FarPtr addr, Regs& r);

    // The program's memory: far heap, data segment and stack.
    FarHeap& heap() { return heap_; }
    void start_program();  // a program is loaded: heap, data segment and stack are its own
    // Memory held by resident programs and drivers at the top of conventional
    // memory: every program's far heap ends below it (tests use it for "no memory").
    void set_resident_bytes(uint32_t bytes) {
        resident_paragraphs_ = (bytes + 15) / 16;
        start_program();
    }
    FarPtr static_alloc(uint16_t n);
    FarPtr stack_push(uint16_t n);
    void stack_pop(FarPtr p, uint16_t n);

    // BIOS data area.
    uint32_t tick_count() const;
    void set_tick_count(uint32_t ticks);
    void set_break_pending();

    // A host request (signal) to stop: 1 = Ctrl-Break, 2 = terminate.
    void set_host_signal(std::atomic<int>* s) { host_signal_ = s; }
    // Counts the machine's looks at its devices, keys, budget and signals: one that stands
    // still while the host asks for a stop is a run held in host code (for a watchdog).
    uint64_t looks() const { return looks_.load(std::memory_order_relaxed); }

    // Between runs.
    void save(State& s) const;
    void load(const State& s);
    void reset();  // a card's reset: what it does at power-on, with the recorded set-up in force
    std::vector<uint8_t> bios_image();  // E000:0000 to FFFF:000F, as the ROM holds it

    // What the running program wrote to its standard streams (before routing).
    std::string out_text, err_text;

    static constexpr uint16_t DATA_SEG = 0x1000;     // the program's data segment (static data, stack)
    static constexpr uint16_t HEAP_SEG = 0x2000;     // the far heap starts here
    static constexpr uint32_t ROM_BASE = 0xE0000;    // the BIOS ROM / flash image store
    static constexpr uint32_t ROM_SIZE = 0x20000;
    static constexpr FarPtr RESET_VECTOR = {0xFFFF, 0x0000};

private:
    void attach(std::unique_ptr<Device> d);
    void map_ports() {
        ports_.build(devices_);
        steady_.until_ns = 0;
    }
    void boot();
    // Ticks due, a Ctrl-Break or an interrupt request: the cheap test of every cycle.
    void deliver_interrupts() {
        if (iflag_ && delivering_ <= 4 && (clock_.now_ns() >= next_tick_ns_ || breaks_waiting_ || pic_->pending() >= 0))
            deliver_due();
    }
    void deliver_due();
    // A bus cycle's time: devices and keys catch up; interrupts wait for the boundary after it.
    // Time passes; devices and keys catch up (interrupts wait for the caller).
    void bus_time(uint64_t ns) {
        clock_.advance(ns);
        since_full_cycle_ns_ = 0;
        // Most cycles find nothing due: no device, key, budget, signal or Ctrl-Break.
        uint64_t now = clock_.now_ns();
        if (now < next_wake_ns_ && now < keyboard_.next_due_ns() && !ctrl_was_held_ && !breaks_waiting_ &&
            keyboard_.changes() == kb_changes_seen_ && clock_.pacer().input_wakes() == input_wakes_seen_ &&
            !clock_.over_budget() && !(host_signal_ && host_signal_->load(std::memory_order_relaxed)))
            return;
        full_time();
    }
    void catch_up_ticks();
    void full_time();
    uint8_t io_read_device(uint16_t port);
    // A cycle on plain RAM only moves the clock; devices, keys and interrupts
    // catch up once a port cycle's worth of time has gathered (a program spinning
    // on memory still sees them within a microsecond). Above conventional memory,
    // where devices map their ROMs and the flash chip, every cycle is a full one.
    void memory_cycle(uint32_t addr) {
        if (addr >= 0xA0000) {
            bus_cycle(cost::MEMORY);
            return;
        }
        clock_.advance(cost::MEMORY);
        since_full_cycle_ns_ += cost::MEMORY;
        if (since_full_cycle_ns_ >= cost::PORT) bus_cycle(0);
    }
    void install_bios_vectors();

    Profile profile_;
    Memory mem_;
    Clock clock_;
    Pic8259* pic_ = nullptr;
    Keyboard keyboard_;
    VideoDisplay video_;
    Trace trace_;
    std::unique_ptr<Dos> dos_;
    std::vector<std::unique_ptr<Device>> devices_;
    PortMap ports_;
    ConsoleSink console_sink_;
    std::function<bool()> keyboard_gate_;
    std::vector<std::function<void()>> boot_code_;
    std::vector<TimedDevice*> timed_;
    std::vector<TimedDevice*> timed_of_;  // per entry of devices_: the timed device, or null
    uint64_t next_wake_ns_ = 0;           // the earliest wake_ns of the timed devices
    // The last port read, while its device says it reads the same (Device::steady_until).
    struct SteadyRead {
        uint16_t port = 0;
        uint8_t value = 0;
        uint64_t until_ns = 0;
    } steady_;
    void device_touched(size_t i) {
        // A register access may bring a device's next event forward.
        if (TimedDevice* t = timed_of_[i]; t && t->wake_ns < next_wake_ns_) next_wake_ns_ = t->wake_ns;
    }
    std::unordered_map<uint32_t, Code> code_;

    bool iflag_ = true;
    int delivering_ = 0;
    uint64_t ticks_counted_ = 0;  // timer ticks the BIOS has counted since the run began
    int run_day_ = 0;              // the host's date (yyyymmdd) and the tick count the run started at
    uint32_t run_start_ticks_ = 0;
    uint64_t tick_epoch_ns_ = 0;
    uint64_t next_tick_ns_ = 0;   // when catch_up_ticks next has work
    uint64_t since_full_cycle_ns_ = 0;
    std::atomic<int>* host_signal_ = nullptr;
    std::atomic<uint64_t> looks_{0};
    int breaks_waiting_ = 0;
    // A hand on Ctrl+Break holds Ctrl down for a moment, not for one bus cycle.
    static constexpr uint64_t CTRL_BREAK_HOLD_NS = 500000000;
    uint64_t ctrl_held_until_ns_ = 0;
    bool ctrl_was_held_ = false;
    uint64_t kb_changes_seen_ = 0;
    uint64_t input_wakes_seen_ = 0;  // input from a host line woke the paced run this often

    FarHeap heap_;
    uint32_t resident_paragraphs_ = 0;
    uint16_t static_top_ = 0;
    uint16_t stack_ptr_ = 0xFFF0;
    uint16_t next_handler_off_ = 0;
};

// BIOS entry points: the service of vector v is at F000:(E000 + 4 v).
constexpr FarPtr bios_entry(uint8_t v) { return {0xF000, uint16_t(0xE000 + 4 * v)}; }


}  // namespace platform
