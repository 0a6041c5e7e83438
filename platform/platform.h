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

// A program's arguments, the program's own name first as argv[0] is.
using Args = std::vector<std::string>;
// A program's main module, as a DOS program's main: it is given its arguments
// and reaches its machine through the calls below, on whatever machine the run
// has bound (the executable's, or one a test built).
using ProgramMain = int (*)(const Args&);

// A real-mode far pointer.
struct FarPtr {
    uint16_t seg = 0;  // the segment
    uint16_t off = 0;  // the offset within it

    // The 20-bit physical address it points at (wrapping at 1 MB, as the bus does).
    constexpr uint32_t linear() const { return ((uint32_t(seg) << 4) + off) & 0xFFFFF; }
    // Whether it is the null pointer 0000:0000.
    constexpr bool null() const { return seg == 0 && off == 0; }
    // Adding moves the offset, as far-pointer arithmetic does (it wraps in the segment).
    constexpr FarPtr operator+(uint32_t n) const { return {seg, uint16_t(off + n)}; }
    // Two far pointers are equal when segment and offset both are.
    constexpr bool operator==(const FarPtr&) const = default;
    // The normalised pointer to a physical address (offset 0..15).
    static constexpr FarPtr from_linear(uint32_t a) {
        return {uint16_t((a >> 4) & 0xFFFF), uint16_t(a & 0xF)};
    }
};

// A far pointer from its segment and offset, as DOS's MK_FP.
constexpr FarPtr MK_FP(uint16_t seg, uint16_t off) { return {seg, off}; }

// The register set of a software interrupt or far call.
struct Regs {
    //@{
    // The word registers and the flags word.
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
//@}

    //@{
    // The flag bits a program tests and sets: carry, zero and interrupt.
    static constexpr uint16_t CF = 0x0001, ZF = 0x0040, IF = 0x0200;
//@}

    // The high byte of AX.
    uint8_t ah() const { return ax >> 8; }
    // The low byte of AX.
    uint8_t al() const { return ax & 0xFF; }
    // The high byte of BX.
    uint8_t bh() const { return bx >> 8; }
    // The low byte of BX.
    uint8_t bl() const { return bx & 0xFF; }
    // The high byte of CX.
    uint8_t ch() const { return cx >> 8; }
    // The low byte of CX.
    uint8_t cl() const { return cx & 0xFF; }
    // The high byte of DX.
    uint8_t dh() const { return dx >> 8; }
    // The low byte of DX.
    uint8_t dl() const { return dx & 0xFF; }
    // Sets the high byte of AX, keeping the low byte.
    void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
    // Sets the low byte of AX, keeping the high byte.
    void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
    // Sets the high byte of BX, keeping the low byte.
    void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
    // Sets the low byte of BX, keeping the high byte.
    void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
    // Sets the high byte of CX, keeping the low byte.
    void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
    // Sets the low byte of CX, keeping the high byte.
    void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
    // Sets the high byte of DX, keeping the low byte.
    void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
    // Sets the low byte of DX, keeping the high byte.
    void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
    // Whether the carry flag is set (the usual failure flag of a service).
    bool cf() const { return flags & CF; }
    // Whether the zero flag is set.
    bool zf() const { return flags & ZF; }
    // Sets or clears the carry flag.
    void set_cf(bool on) { flags = on ? (flags | CF) : (flags & ~CF); }
    // Sets or clears the zero flag.
    void set_zf(bool on) { flags = on ? (flags | ZF) : (flags & ~ZF); }
};

// Software interrupts and far calls: int86x raises interrupt `vector` with the
// registers in `r`, and `r` holds the registers the handler left.
void int86x(uint8_t vector, Regs& r);
// Calls the far routine at `entry` with the registers in `r`, and `r` holds what it left.
void far_call(FarPtr entry, Regs& r);

// Physical memory through far pointers. Each access is a bus cycle. Reads the
// byte at `p`.
uint8_t peekb(FarPtr p);
// Reads the word at `p` (low byte first).
uint16_t peekw(FarPtr p);
// Reads the doubleword at `p` (low word first).
uint32_t peekd(FarPtr p);
// Writes the byte `v` at `p`.
void pokeb(FarPtr p, uint8_t v);
// Writes the word `v` at `p`.
void pokew(FarPtr p, uint16_t v);
// Writes the doubleword `v` at `p`.
void poked(FarPtr p, uint32_t v);
// Copies `n` bytes from memory at `p` to the program's `dst`.
void read_mem(FarPtr p, void* dst, size_t n);
// Copies `n` bytes from the program's `src` to memory at `p`.
void write_mem(FarPtr p, const void* src, size_t n);

// Far heap: a block of `bytes` on the far heap, or a null pointer when there is
// no room.
FarPtr farmalloc(uint32_t bytes);
// Gives a block from farmalloc back to the far heap.
void farfree(FarPtr p);

// Static data of the program (its data segment), alive for the whole run.
FarPtr static_alloc(uint16_t bytes);

// A block on the program's stack: a real seg:off for as long as it is in scope.
class StackBlock {
public:
    // Takes `bytes` on the stack for the block's lifetime.
    explicit StackBlock(uint16_t bytes);
    // Gives the block's bytes back to the stack.
    ~StackBlock();
    StackBlock(const StackBlock&) = delete;
    StackBlock& operator=(const StackBlock&) = delete;

    // The block's address.
    FarPtr ptr() const { return ptr_; }
    // The block's size in bytes.
    uint16_t size() const { return size_; }
    // The byte at offset `i` of the block.
    uint8_t get(uint16_t i) const { return peekb(ptr_ + i); }
    // The word at offset `i`.
    uint16_t getw(uint16_t i) const { return peekw(ptr_ + i); }
    // The doubleword at offset `i`.
    uint32_t getd(uint16_t i) const { return peekd(ptr_ + i); }
    // Writes the byte `v` at offset `i`.
    void set(uint16_t i, uint8_t v) { pokeb(ptr_ + i, v); }
    // Writes the word `v` at offset `i`.
    void setw(uint16_t i, uint16_t v) { pokew(ptr_ + i, v); }
    // Writes the doubleword `v` at offset `i`.
    void setd(uint16_t i, uint32_t v) { poked(ptr_ + i, v); }
    // Writes the far pointer `p` at offset `i`, offset word first, as a far pointer is stored.
    void setp(uint16_t i, FarPtr p) {
        setw(i, p.off);
        setw(i + 2, p.seg);
    }

private:
    FarPtr ptr_;
    uint16_t size_;
};

// I/O ports. Each access is a bus cycle. Reads the byte of `port`.
uint8_t inp(uint16_t port);
// Writes the byte `v` to `port`.
void outp(uint16_t port, uint8_t v);
// Reads the word of `port`.
uint16_t inpw(uint16_t port);
// Writes the word `v` to `port`.
void outpw(uint16_t port, uint16_t v);

// The interrupt flag: disable clears it (no maskable interrupt is taken).
void disable();
// Sets the interrupt flag again.
void enable();
// Whether the interrupt flag is set.
bool interrupts_enabled();

// Interrupt vectors. A program handler is a function of the program; getvect
// gives the vector as it stands, so a saved vector can be put back or called.
// A handler of the program's own for an interrupt vector.
using Handler = std::function<void()>;
// The address a vector holds now.
FarPtr getvect(uint8_t vector);
// Points a vector at a handler of the program.
void setvect(uint8_t vector, Handler handler);
// Points a vector at an address (to put a saved vector back).
void setvect(uint8_t vector, FarPtr address);
// Call the code at a vector's address as an interrupt (chaining to a saved one).
void call_interrupt(FarPtr address, Regs& r);

}  // namespace platform
