#include "platform/machine/machine.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/host/host_clock.h"
#include "platform/machine/bios_rom.h"
#include "platform/machine/dos_services.h"
#include "platform/machine/pc_bios.h"

namespace platform {

namespace {
constexpr uint32_t BDA = 0x400;
constexpr uint32_t BDA_KBFLAGS = 0x417, BDA_TICKS = 0x46C, BDA_MIDNIGHT = 0x470, BDA_BREAK = 0x471;
constexpr uint16_t HANDLER_SEG = 0x0700;  // where the program's handlers "are"
}  // namespace

Machine::Machine(const Profile& profile) : profile_(profile), dos_(std::make_unique<Dos>(*this)) {
    pic_ = &add_device(std::make_unique<Pic8259>());
}

Machine::~Machine() = default;

void Machine::attach(std::unique_ptr<Device> d) {
    if (devices_.size() >= PortMap::NONE) throw std::length_error("too many devices on one bus");
    auto* t = dynamic_cast<TimedDevice*>(d.get());
    if (t) timed_.push_back(t);
    timed_of_.push_back(t);
    d->on_ports_moved([this] { map_ports(); });
    devices_.push_back(std::move(d));
    next_wake_ns_ = 0;
    map_ports();
}

std::vector<uint8_t> Machine::bios_image() { return device<BiosRom>()->image(); }

void Machine::boot() {
    std::fill(mem_.ram(), mem_.ram() + 0xA0000, 0);
    install_bios_vectors();
    mem_.write16(BDA + 0x10, 0x0021);                      // equipment: 80-column colour, diskette
    mem_.write16(BDA + 0x13, uint16_t(profile_.conventional_kb));
    start_program();
    iflag_ = true;
    // The time of day at the start: local time to the tick, as the card's clock would hold it.
    host::LocalTime lt = host::local_time();
    uint64_t us = uint64_t(lt.hour * 3600 + lt.minute * 60 + lt.second) * 1000000 + uint64_t(lt.nanosecond) / 1000;
    set_tick_count(uint32_t(us * 1193182 / 65536 / 1000000));
    run_day_ = lt.year * 10000 + lt.month * 100 + lt.day;
    run_start_ticks_ = tick_count();
}

void Machine::install_bios_vectors() {
    for (int v = 0; v < 256; v++) set_vector(uint8_t(v), bios_entry(uint8_t(v)));
    // Vectors without a service of their own return at once, as an IRET would.
    for (int v = 0; v < 256; v++) define_code(bios_entry(uint8_t(v)), [](Regs&) {});
    define_code(RESET_VECTOR, [](Regs&) { throw CardRestart{}; });
    install_pc_bios(*this);
    for (auto& code : boot_code_) code();
}

void Machine::define_code(FarPtr addr, Code code) { code_[addr.linear()] = std::move(code); }

FarPtr Machine::vector(uint8_t v) const {
    return {mem_.read16(v * 4u + 2), mem_.read16(v * 4u)};
}

void Machine::set_vector(uint8_t v, FarPtr addr) {
    FarPtr was = trace_.enabled() ? vector(v) : FarPtr{};
    mem_.write16(v * 4u, addr.off);
    mem_.write16(v * 4u + 2, addr.seg);
    if (trace_.enabled()) trace_vector_change(v, was, addr);
}

void Machine::trace_vector_change(uint8_t v, FarPtr was, FarPtr now) {
    if (was.seg == now.seg && was.off == now.off) return;
    char b[48];
    snprintf(b, sizeof b, "vec %02X %04X:%04X -> %04X:%04X", v, was.seg, was.off, now.seg, now.off);
    trace_.add(b);
}

Machine::VectorWatch::VectorWatch(Machine& m, uint32_t addr, size_t n) : m_(m) {
    addr &= 0xFFFFF;
    if (!m.trace_.enabled() || addr >= 0x400 || n == 0) return;
    first_ = int(addr / 4);
    int last = int(std::min<uint32_t>(0x3FF, uint32_t(addr + n - 1)) / 4);
    count_ = last - first_ + 1;
    for (int i = 0; i < count_; i++) old_[i] = m.mem_.read32(uint32_t(first_ + i) * 4);
}

Machine::VectorWatch::~VectorWatch() {
    for (int i = 0; i < count_; i++) {
        uint32_t was = old_[i];
        m_.trace_vector_change(uint8_t(first_ + i), {uint16_t(was >> 16), uint16_t(was)}, m_.vector(uint8_t(first_ + i)));
    }
}

FarPtr Machine::install_handler(uint8_t v, Handler h) {
    FarPtr at{HANDLER_SEG, next_handler_off_};
    next_handler_off_ = uint16_t(next_handler_off_ + 16);
    define_code(at, [h = std::move(h)](Regs&) { h(); });
    set_vector(v, at);
    return at;
}

void Machine::call_code(FarPtr addr, Regs& r) {
    // Firmware and handlers reach devices in ways of their own: what the bus
    // knew of a polled register does not outlast them.
    struct Forget {
        uint64_t& until;
        ~Forget() { until = 0; }
    } forget{steady_.until_ns};
    steady_.until_ns = 0;
    auto it = code_.find(addr.linear());
    if (it == code_.end()) {
        char b[80];
        snprintf(b, sizeof b, "the CPU ran into %04X:%04X, where there is no code", addr.seg, addr.off);
        throw RunStopped{b, stop_code::MACHINE_FAULT};
    }
    auto code = it->second;  // the entry may be redefined while it runs
    code(r);
}

void Machine::software_interrupt(uint8_t v, Regs& r) {
    bus_cycle(cost::INTERRUPT);
    bool was = iflag_;
    iflag_ = false;  // INT clears IF; IRET puts the old flags back
    call_code(vector(v), r);
    iflag_ = was;
}

void Machine::call_far(FarPtr addr, Regs& r) {
    bus_cycle(cost::INTERRUPT);
    if (trace_.enabled()) {
        char b[96];
        snprintf(b, sizeof b, "call %04X:%04X AX=%04X BX=%04X CX=%04X DX=%04X", addr.seg, addr.off, r.ax, r.bx, r.cx,
                 r.dx);
        trace_.add(b);
    }
    call_code(addr, r);
}

void Machine::set_iflag(bool on) {
    iflag_ = on;
    if (on) deliver_interrupts();
}

uint8_t Machine::io_read_device(uint16_t port) {
    uint8_t v = 0xFF;  // nothing answers: the bus floats high
    if (uint8_t i = ports_.reader(port); i != PortMap::NONE) {
        steady_.until_ns = 0;
        uint8_t got = 0xFF;
        if (devices_[i]->io_read(port, got)) {
            v = got;
            device_touched(i);
            steady_ = {port, v, std::min(devices_[i]->steady_until(port), next_wake_ns_)};
        }
    }
    trace_.port_in(port, v);
    deliver_interrupts();  // taken at the next instruction boundary
    return v;
}

void Machine::io_write(uint16_t port, uint8_t v) {
    bus_time(cost::PORT);
    steady_.until_ns = 0;
    trace_.port_out(port, v);
    if (uint8_t i = ports_.writer(port); i != PortMap::NONE && devices_[i]->io_write(port, v)) device_touched(i);
    deliver_interrupts();
}

void Machine::catch_up_ticks() {
    // The timer interrupt counts ticks only while it can be taken.
    if (!iflag_ || pic_->masked(0) || (pic_->in_service() & 1)) return;
    if (clock_.now_ns() < next_tick_ns_) return;  // the next tick is not due yet
    uint64_t due = ticks_at(clock_.now_ns() - tick_epoch_ns_);
    next_tick_ns_ = tick_epoch_ns_ + ns_for_ticks(std::max(due, ticks_counted_) + 1);
    if (due <= ticks_counted_) return;
    uint64_t n = due - ticks_counted_;
    ticks_counted_ = due;
    uint64_t t = uint64_t(mem_.read32(BDA_TICKS)) + n;
    if (t >= TICKS_PER_DAY) {
        t %= TICKS_PER_DAY;
        mem_.write(BDA_MIDNIGHT, 1);
    }
    mem_.write32(BDA_TICKS, uint32_t(t));
}

uint32_t Machine::tick_count() const { return mem_.read32(BDA_TICKS); }

void Machine::set_tick_count(uint32_t ticks) {
    mem_.write32(BDA_TICKS, ticks);
    tick_epoch_ns_ = clock_.now_ns();
    ticks_counted_ = 0;
    next_tick_ns_ = 0;
}

void Machine::set_break_pending() { mem_.write(BDA_BREAK, uint8_t(mem_.read(BDA_BREAK) | 0x80)); }

void Machine::full_time() {
    looks_.fetch_add(1, std::memory_order_relaxed);
    if (clock_.pacer().input_wakes() != input_wakes_seen_) {
        // Input came on a host line: the serial devices look at their lines again now.
        input_wakes_seen_ = clock_.pacer().input_wakes();
        steady_.until_ns = 0;
        next_wake_ns_ = 0;
    }
    if (clock_.over_budget()) {
        char b[96];
        snprintf(b, sizeof b, "run budget of %.3f s of virtual time used up", double(*clock_.budget_ns()) / 1e9);
        clock_.set_budget_ns(std::nullopt);  // exit paths may still touch the machine
        throw RunStopped{b, stop_code::BUDGET};
    }
    if (host_signal_ && host_signal_->load(std::memory_order_relaxed)) {
        int s = host_signal_->exchange(0);
        if (s == 2) throw RunStopped{"stopped from the host", stop_code::HOST_STOP};
        if (s == 1) {
            breaks_waiting_++;
            ctrl_held_until_ns_ = clock_.now_ns() + CTRL_BREAK_HOLD_NS;
        }
    }
    if (int b = keyboard_.update(clock_.now_ns())) {
        breaks_waiting_ += b;
        ctrl_held_until_ns_ = clock_.now_ns() + CTRL_BREAK_HOLD_NS;
    }
    bool ctrl_held = breaks_waiting_ || clock_.now_ns() < ctrl_held_until_ns_;
    if (ctrl_held != ctrl_was_held_ || keyboard_.changes() != kb_changes_seen_) {
        ctrl_was_held_ = ctrl_held;
        kb_changes_seen_ = keyboard_.changes();
        uint8_t old = mem_.read(BDA_KBFLAGS);
        uint8_t flags = uint8_t((old & 0xF0) | keyboard_.flags() | (ctrl_held ? kbflag::CTRL : 0));
        if (flags != old) mem_.write(BDA_KBFLAGS, flags);
    }
    if (clock_.now_ns() >= next_wake_ns_) {
        steady_.until_ns = 0;  // a device moves on: what it reads may change
        uint64_t next = UINT64_MAX;
        for (auto* d : timed_) {
            if (clock_.now_ns() >= d->wake_ns) d->advance(clock_.now_ns());
            next = std::min(next, d->wake_ns);
        }
        next_wake_ns_ = next;
    }
}

void Machine::idle() { bus_cycle(cost::IDLE); }

void Machine::let_time_pass(uint64_t ns, uint64_t step) {
    steady_.until_ns = 0;
    for (uint64_t done = 0; done < ns; done += step) {
        clock_.advance(std::min(step, ns - done));
        for (auto* d : timed_) d->advance(clock_.now_ns());
    }
}

void Machine::deliver_due() {
    if (clock_.now_ns() >= next_tick_ns_) catch_up_ticks();
    if (breaks_waiting_ == 0 && pic_->pending() < 0) return;
    delivering_++;
    struct Done {
        int& d;
        ~Done() { d--; }
    } done{delivering_};
    // Ctrl-Break: the keyboard interrupt raises int 1Bh.
    while (breaks_waiting_ > 0 && iflag_) {
        breaks_waiting_--;
        Regs r;
        software_interrupt(0x1B, r);
    }
    // One hardware interrupt per instruction boundary: after its handler returns,
    // the program runs on to its next port access or call before another is taken.
    if (!iflag_) return;
    int irq = pic_->pending();
    if (irq < 0) return;
    uint8_t v = pic_->take(irq);
    Regs r;
    iflag_ = false;
    call_code(vector(v), r);
    iflag_ = true;
}

void Machine::start_program() {
    next_wake_ns_ = 0;
    steady_.until_ns = 0;  // line ends may have been joined since: every timed device looks again
    // DOS gives a new program all of memory: what an earlier one held is free again.
    uint32_t end = profile_.conventional_kb * 64;
    end = end > HEAP_SEG + resident_paragraphs_ ? end - resident_paragraphs_ : HEAP_SEG;
    heap_.reset(HEAP_SEG, uint16_t(end));
    static_top_ = 0;
    stack_ptr_ = 0xFFF0;
}

FarPtr Machine::static_alloc(uint16_t n) {
    uint16_t at = static_top_;
    static_top_ = uint16_t(static_top_ + ((n + 1) & ~1));
    if (static_top_ < at || static_top_ >= stack_ptr_ - 0x400)
        throw RunStopped{"the program's data segment is full", stop_code::MACHINE_FAULT};
    return {DATA_SEG, at};
}

FarPtr Machine::stack_push(uint16_t n) {
    uint16_t size = uint16_t((n + 1) & ~1);
    if (stack_ptr_ < size || uint16_t(stack_ptr_ - size) < static_top_)
        throw RunStopped{"stack overflow", stop_code::MACHINE_FAULT};
    stack_ptr_ = uint16_t(stack_ptr_ - size);
    mem_.fill(FarPtr{DATA_SEG, stack_ptr_}.linear(), 0, size);  // it ends where the stack was: no wrap
    return {DATA_SEG, stack_ptr_};
}

void Machine::stack_pop(FarPtr p, uint16_t n) {
    uint16_t size = uint16_t((n + 1) & ~1);
    if (p.off == stack_ptr_) stack_ptr_ = uint16_t(stack_ptr_ + size);
}

// The tick count each run started at, with its day: the card's clock runs on
// between programs, so a run that starts within the same tick as the one
// before it (two programs a moment apart) starts a tick later.
void Machine::save(State& s) const {
    profile_.save(s);
    for (auto& d : devices_) d->save(s);
    s.set("clock.run_start", std::to_string(run_day_) + ":" + std::to_string(run_start_ticks_));
}

void Machine::load(const State& s) {
    for (auto& d : devices_) d->load(s);
    int day = 0;
    unsigned long ticks = 0;
    auto v = s.get("clock.run_start");
    if (v && sscanf(v->c_str(), "%d:%lu", &day, &ticks) == 2 && day == run_day_ && ticks >= tick_count() &&
        ticks + 1 < 0x1800B0) {
        set_tick_count(uint32_t(ticks + 1));
        run_start_ticks_ = tick_count();
    }
}

void Machine::reset() {
    for (auto& d : devices_) d->reset();
    boot();
}

}  // namespace platform
