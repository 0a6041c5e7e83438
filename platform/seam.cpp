// The seam's calls, bound to the machine of the running program.
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/card/card_firmware.h"
#include "platform/dos.h"
#include "platform/machine/dos_services.h"
#include "platform/platform.h"
#include "platform/run.h"

namespace platform {

namespace {
// Null outside a run. run_program sets it and later puts back the value it found, so a run started
// inside another one returns to the outer machine. Being thread_local, it lets different threads
// each run a program on their own machine.
thread_local Machine* bound = nullptr;

// Builds a single trace entry from the interrupt number in two hex digits and the four general
// registers in four each. The enabled test comes first, so a run without tracing builds no string.
void trace_int(Machine& m, const char* what, uint8_t v, const Regs& r) {
    if (!m.trace().enabled()) return;
    std::string b = what;
    b += ' ';
    append_hex(b, v, 2);
    for (auto [name, reg] : {std::pair{" AX=", r.ax}, {" BX=", r.bx}, {" CX=", r.cx}, {" DX=", r.dx}}) {
        b += name;
        append_hex(b, reg, 4);
    }
    m.trace().add(std::move(b));
}
}  // namespace

[[noreturn]] void no_machine() {
    throw std::logic_error("no machine is bound: platform calls are made only inside run_program");
}

// Nearly every call of the seam starts here, so a call made while nothing is bound throws instead
// of following a null pointer.
Machine& current_machine() {
    if (!bound) [[unlikely]]
        no_machine();
    return *bound;
}

// The program may end by returning or by one of three exceptions, and all four paths meet at the
// cleanup after the handlers. That cleanup still needs the machine bound, so the old binding is
// put back only near the end.
RunResult run_program(Machine& m, ProgramMain main, const Args& args) {
    Machine* outer = bound;
    bound = &m;
    // The text buffers belong to the machine, not to the run, so what an earlier run wrote would
    // otherwise show up in this result.
    m.out_text.clear();
    m.err_text.clear();
    m.start_program();
    RunResult res;
    try {
        // A returned value is kept as it is, while a code given to dos::exit has already been cut
        // to its low eight bits.
        res.exit_code = main(args);
    } catch (const ProgramExit& e) {
        // The throw has unwound the program's stack by now, so its destructors, StackBlock's among
        // them, ran while the machine was still bound.
        res.exit_code = e.code;
    } catch (const CardRestart&) {
        res.exit_code = 0;
        res.restarted = true;
    } catch (const RunStopped& s) {
        res.exit_code = s.code;
        res.stopped = s.why;
    }
    // A program may end with interrupts disabled, so the flag is turned on again before the rest
    // of the cleanup.
    m.set_iflag(true);
    m.dos().close_all();
    if (auto* fw = m.device<CardFirmware>()) fw->program_ended();
    // The reset waits until the files are closed and the card's firmware has been told that the
    // program ended.
    if (res.restarted) m.reset();
    bound = outer;
    res.out = m.out_text;
    res.err = m.err_text;
    return res;
}

// The registers are both input and result. The trace entry is made before the call, so it shows
// the values the program passed in.
void int86x(uint8_t vector, Regs& r) {
    Machine& m = current_machine();
    trace_int(m, "int", vector, r);
    m.software_interrupt(vector, r);
}

void far_call(FarPtr entry, Regs& r) { current_machine().call_far(entry, r); }

uint8_t peekb(FarPtr p) { return current_machine().mem_read(p.linear()); }
// A word is one bus cycle, as on the 8086's 16-bit bus (the byte after the
// offset wraps within the segment).
uint16_t peekw(FarPtr p) { return current_machine().mem_read16(p.linear(), (p + 1).linear()); }
// Two word reads, low word first: the bytes 78 56 34 12 in memory give 0x12345678.
uint32_t peekd(FarPtr p) {
    Machine& m = current_machine();
    uint16_t lo = m.mem_read16(p.linear(), (p + 1).linear());
    return lo | uint32_t(m.mem_read16((p + 2).linear(), (p + 3).linear())) << 16;
}
// A write that reaches the vector table shows in the trace as the change it
// made to each entry, once the whole write is done.
void pokeb(FarPtr p, uint8_t v) {
    Machine& m = current_machine();
    // Lives until the function returns, so it spans the write. It has to be declared before the
    // write it watches.
    Machine::VectorWatch watch(m, p.linear(), 1);
    m.mem_write(p.linear(), v);
}
namespace {
// Sets no watch of its own: the callers hold one over their full width, so a four-byte write is
// not reported as two halves. Only the low byte goes through the machine's mem_write; the high
// byte goes straight to memory, which keeps the word at one bus cycle.
void word_write(Machine& m, FarPtr p, uint16_t v) {
    m.mem_write(p.linear(), v & 0xFF);
    m.memory().write((p + 1).linear(), v >> 8);
}
}  // namespace
void pokew(FarPtr p, uint16_t v) {
    Machine& m = current_machine();
    Machine::VectorWatch watch(m, p.linear(), 2);
    word_write(m, p, v);
}
void poked(FarPtr p, uint32_t v) {
    Machine& m = current_machine();
    // An interrupt vector is four bytes, offset then segment, so one watch over both words shows
    // the finished entry and not a half-changed one.
    Machine::VectorWatch watch(m, p.linear(), 4);
    word_write(m, p, v & 0xFFFF);
    word_write(m, p + 2, v >> 16);
}

// The far pointer is turned into a linear address once, and the block runs on from there. Unlike
// in peekw, the offset does not wrap at the end of the segment. The bus time for all n bytes is
// charged in one step before the copy.
void read_mem(FarPtr p, void* dst, size_t n) {
    Machine& m = current_machine();
    auto* d = static_cast<uint8_t*>(dst);
    uint32_t a = p.linear();
    m.bus_cycle(cost::MEMORY * n);
    m.memory().read_block(a, d, n);
}

void write_mem(FarPtr p, const void* src, size_t n) {
    Machine& m = current_machine();
    auto* s = static_cast<const uint8_t*>(src);
    uint32_t a = p.linear();
    m.bus_cycle(cost::MEMORY * n);
    Machine::VectorWatch watch(m, a, n);
    m.memory().write_block(a, s, n);
}

FarPtr farmalloc(uint32_t bytes) { return current_machine().heap().alloc(bytes); }
void farfree(FarPtr p) { current_machine().heap().free(p); }
FarPtr static_alloc(uint16_t bytes) { return current_machine().static_alloc(bytes); }

StackBlock::StackBlock(uint16_t bytes) : ptr_(current_machine().stack_push(bytes)), size_(bytes) {}
StackBlock::~StackBlock() {
    // Tests the pointer itself instead of calling current_machine, which throws when nothing is
    // bound; an exception leaving a destructor would end the whole process.
    if (bound) bound->stack_pop(ptr_, size_);
}

uint8_t inp(uint16_t port) { return current_machine().io_read(port); }
void outp(uint16_t port, uint8_t v) { current_machine().io_write(port, v); }
// The cast keeps the second port number within 16 bits, so a word at port FFFFh takes its high
// byte from port 0.
uint16_t inpw(uint16_t port) { return uint16_t(inp(port) | inp(uint16_t(port + 1)) << 8); }
// The low byte goes out first, then the high byte to the next port.
void outpw(uint16_t port, uint16_t v) {
    outp(port, v & 0xFF);
    outp(uint16_t(port + 1), v >> 8);
}

void disable() { current_machine().set_iflag(false); }
void enable() { current_machine().set_iflag(true); }
bool interrupts_enabled() { return current_machine().iflag(); }

FarPtr getvect(uint8_t vector) { return current_machine().vector(vector); }
// Installs a host function as the handler; the overload below stores a plain address, such as one
// that getvect returned earlier.
void setvect(uint8_t vector, Handler handler) { current_machine().install_handler(vector, std::move(handler)); }
void setvect(uint8_t vector, FarPtr address) { current_machine().set_vector(vector, address); }
void call_interrupt(FarPtr address, Regs& r) {
    Machine& m = current_machine();
    // The called code may change the interrupt flag, so the caller's state is saved here and put
    // back after the call.
    bool was = m.iflag();
    m.call_code(address, r);
    m.set_iflag(was);
}

}  // namespace platform

namespace dos {

using platform::current_machine;

int open(const std::string& name, OpenMode mode, bool text) {
    return current_machine().dos().open(name, mode == OpenMode::Read ? 0 : mode == OpenMode::Write ? 1 : 2, text);
}
int create(const std::string& name, bool text) { return current_machine().dos().create(name, text); }
long read(int h, void* buf, uint32_t n) { return current_machine().dos().read(h, static_cast<uint8_t*>(buf), n); }
// Reads into a host buffer first, then copies only the bytes that arrived. After a short read the
// rest of the program's buffer keeps its contents, and on zero or a negative result its memory is
// not touched.
long read(int h, FarPtr buf, uint32_t n) {
    std::vector<uint8_t> tmp(n);
    long got = read(h, tmp.data(), n);
    if (got > 0) platform::write_mem(buf, tmp.data(), size_t(got));
    return got;
}
long write(int h, const void* buf, uint32_t n) {
    return current_machine().dos().write(h, static_cast<const uint8_t*>(buf), n);
}
long write(int h, FarPtr buf, uint32_t n) {
    std::vector<uint8_t> tmp(n);
    platform::read_mem(buf, tmp.data(), n);
    return write(h, tmp.data(), n);
}
long seek(int h, long offset, Whence whence) { return current_machine().dos().seek(h, offset, whence); }
long filelength(int h) { return current_machine().dos().length(h); }
int close(int h) { return current_machine().dos().close(h); }
// Answers by opening the file for reading, so a name that cannot be opened that way counts as
// absent. The handle is closed at once so that none stays in use.
bool exists(const std::string& name) {
    int h = open(name, OpenMode::Read);
    if (h < 0) return false;
    close(h);
    return true;
}
int remove(const std::string& name) { return current_machine().dos().remove(name); }
int create_temp(const std::string& name, std::string& temp, bool text) {
    return current_machine().dos().create_temp(name, text, &temp);
}
int replace(const std::string& from, const std::string& to) { return current_machine().dos().replace(from, to); }
int last_error() { return current_machine().dos().last_error(); }
int mkdir(const std::string& name) { return current_machine().dos().make_folder(name); }
int rmdir(const std::string& name) { return current_machine().dos().remove_folder(name); }
int chdir(const std::string& name) { return current_machine().dos().change_folder(name); }
int get_attributes(const std::string& name) { return current_machine().dos().get_attributes(name); }
int set_attributes(const std::string& name, uint8_t a) { return current_machine().dos().set_attributes(name, a); }
// Turns the true or false of get_stamp into 0 or -1; on failure t is left unchanged.
int get_file_time(int h, FileTime& t) {
    platform::fat::Stamp s;
    if (!current_machine().dos().get_stamp(h, &s)) return -1;
    t = {s.time, s.date};
    return 0;
}
int set_file_time(int h, FileTime t) { return current_machine().dos().set_stamp(h, {t.time, t.date}); }
bool disk_free(char drive, uint64_t& free, uint64_t& total) { return current_machine().dos().free_space(drive, &free, &total); }
namespace {
FindEntry found_entry(const platform::FoundEntry& f) { return {f.name, f.attr, {f.stamp.time, f.stamp.date}, f.size}; }
}  // namespace
// Where the search stands is kept by the machine's DOS services, not in e, so find_next works
// without reading e. Both leave e unchanged when they return -1.
int find_first(const std::string& pattern, uint8_t attributes, FindEntry& e) {
    platform::FoundEntry f;
    if (current_machine().dos().find_first(pattern, attributes, &f) != 0) return -1;
    e = found_entry(f);
    return 0;
}
int find_next(FindEntry& e) {
    platform::FoundEntry f;
    if (current_machine().dos().find_next(&f) != 0) return -1;
    e = found_entry(f);
    return 0;
}

void out(std::string_view s) { current_machine().dos().con_write(platform::Stream::Out, s); }
void err(std::string_view s) { current_machine().dos().con_write(platform::Stream::Err, s); }

// Formats twice: the first pass only measures, the second writes into a string of exactly that
// length. The measuring pass uses a copy because vsnprintf consumes its argument list. A negative
// length, which reports a formatting error, gives an empty string.
std::string vformat(const char* fmt, va_list ap) {
    va_list ap2;
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap2);
    va_end(ap2);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    // The size includes the terminator, which lands on the null that the string already keeps
    // after its last character.
    if (n > 0) vsnprintf(s.data(), size_t(n) + 1, fmt, ap);
    return s;
}

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

void printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    out(s);
}

void eprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    err(s);
}

void putch(char c) { out(std::string_view(&c, 1)); }

bool kbhit() { return current_machine().dos().key_waiting(); }
int getch() { return current_machine().dos().read_char(false); }
int getche() { return current_machine().dos().read_char(true); }

// Reads without echo and writes the echo itself, so a key that is not accepted leaves no mark on
// the screen. With max 3, typing "abcd" and Enter returns "abc"; the d is neither stored nor
// shown.
std::string read_line(size_t max) {
    auto& d = current_machine().dos();
    std::string line;
    for (;;) {
        int c = d.read_char(false);
        if (c == 0) {
            d.read_char(false);  // an extended key: not part of a line
            continue;
        }
        if (c == '\r') {
            d.con_char('\r', platform::Stream::Out);
            d.con_char('\n', platform::Stream::Out);
            return line;
        }
        if (c == 8) {
            // On an empty line backspace does nothing, so a prompt in front of the input is not
            // rubbed out.
            if (!line.empty()) {
                line.pop_back();
                // Steps back, overwrites the character with a space, then steps back again to
                // stand where it was.
                for (char e : {'\b', ' ', '\b'}) d.con_char(uint8_t(e), platform::Stream::Out);
            }
            continue;
        }
        if (line.size() < max) {
            line += char(c);
            d.con_char(uint8_t(c), platform::Stream::Out);
        }
    }
}

// DOS function 2Ch returns the hour in CH, the minute in CL, the second in DH and the hundredths
// in DL. Going through int86x also puts the call in the trace.
Time gettime() {
    platform::Regs r;
    r.set_ah(0x2C);
    platform::int86x(0x21, r);
    return {r.ch(), r.cl(), r.dh(), r.dl()};
}

// Does not return: the throw unwinds the program, running its destructors, up to run_program. Only
// the low eight bits are kept, so 256 becomes 0 and -1 becomes 255.
void exit(int code) { throw platform::ProgramExit{code & 0xFF}; }

}  // namespace dos
