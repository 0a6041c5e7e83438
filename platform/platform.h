// The seam between the kit's programs and the machine they run on.
//
// Everything a program does to its hardware goes through these calls: software
// interrupts with a register set, far calls, the 1 MB address space with seg:off
// far pointers, I/O ports, the interrupt flag and vectors. DOS services are in
// dos.h. A DOS build would implement the same calls with int86x, inp/outp and
// MK_FP; here they reach the machine model that the running program is bound to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

using Args = std::vector<std::string>;
// A program's main module, as a DOS program's main: it is given its arguments
// and reaches its machine through the calls below, on whatever machine the run
// has bound (the executable's, or one a test built).
using ProgramMain = int (*)(const Args&);

// A real-mode far pointer.
struct FarPtr {
    uint16_t seg = 0;
    uint16_t off = 0;

    constexpr uint32_t linear() const { return ((uint32_t(seg) << 4) + off) & 0xFFFFF; }
    constexpr bool null() const { return seg == 0 && off == 0; }
    // Adding moves the offset, as far-pointer arithmetic does (it wraps in the segment).
    constexpr FarPtr operator+(uint32_t n) const { return {seg, uint16_t(off + n)}; }
    constexpr bool operator==(const FarPtr&) const = default;
    // The normalised pointer to a physical address (offset 0..15).
    static constexpr FarPtr from_linear(uint32_t a) {
        return {uint16_t((a >> 4) & 0xFFFF), uint16_t(a & 0xF)};
    }
};

constexpr FarPtr MK_FP(uint16_t seg, uint16_t off) { return {seg, off}; }

// The register set of a software interrupt or far call.
struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;

    static constexpr uint16_t CF = 0x0001, ZF = 0x0040, IF = 0x0200;

    uint8_t ah() const { return ax >> 8; }
    uint8_t al() const { return ax & 0xFF; }
    uint8_t bh() const { return bx >> 8; }
    uint8_t bl() const { return bx & 0xFF; }
    uint8_t ch() const { return cx >> 8; }
    uint8_t cl() const { return cx & 0xFF; }
    uint8_t dh() const { return dx >> 8; }
    uint8_t dl() const { return dx & 0xFF; }
    void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
    void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
    void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
    void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
    void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
    void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
    void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
    bool cf() const { return flags & CF; }
    bool zf() const { return flags & ZF; }
    void set_cf(bool on) { flags = on ? (flags | CF) : (flags & ~CF); }
    void set_zf(bool on) { flags = on ? (flags | ZF) : (flags & ~ZF); }
};

// Software interrupts and far calls.
void int86x(uint8_t vector, Regs& r);
void far_call(FarPtr entry, Regs& r);

// Physical memory through far pointers. Each access is a bus cycle.
uint8_t peekb(FarPtr p);
uint16_t peekw(FarPtr p);
uint32_t peekd(FarPtr p);
void pokeb(FarPtr p, uint8_t v);
void pokew(FarPtr p, uint16_t v);
void poked(FarPtr p, uint32_t v);
void read_mem(FarPtr p, void* dst, size_t n);
void write_mem(FarPtr p, const void* src, size_t n);

// Far heap: a null pointer when there is no room.
FarPtr farmalloc(uint32_t bytes);
void farfree(FarPtr p);

// Static data of the program (its data segment), alive for the whole run.
FarPtr static_alloc(uint16_t bytes);

// A block on the program's stack: a real seg:off for as long as it is in scope.
class StackBlock {
public:
    explicit StackBlock(uint16_t bytes);
    ~StackBlock();
    StackBlock(const StackBlock&) = delete;
    StackBlock& operator=(const StackBlock&) = delete;

    FarPtr ptr() const { return ptr_; }
    uint16_t size() const { return size_; }
    uint8_t get(uint16_t i) const { return peekb(ptr_ + i); }
    uint16_t getw(uint16_t i) const { return peekw(ptr_ + i); }
    uint32_t getd(uint16_t i) const { return peekd(ptr_ + i); }
    void set(uint16_t i, uint8_t v) { pokeb(ptr_ + i, v); }
    void setw(uint16_t i, uint16_t v) { pokew(ptr_ + i, v); }
    void setd(uint16_t i, uint32_t v) { poked(ptr_ + i, v); }
    void setp(uint16_t i, FarPtr p) {
        setw(i, p.off);
        setw(i + 2, p.seg);
    }

private:
    FarPtr ptr_;
    uint16_t size_;
};

// I/O ports. Each access is a bus cycle.
uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t v);
uint16_t inpw(uint16_t port);
void outpw(uint16_t port, uint16_t v);

// The interrupt flag.
void disable();
void enable();
bool interrupts_enabled();

// Interrupt vectors. A program handler is a function of the program; getvect
// gives the vector as it stands, so a saved vector can be put back or called.
using Handler = std::function<void()>;
FarPtr getvect(uint8_t vector);
void setvect(uint8_t vector, Handler handler);
void setvect(uint8_t vector, FarPtr address);
// Call the code at a vector's address as an interrupt (chaining to a saved one).
void call_interrupt(FarPtr address, Regs& r);

}  // namespace platform
