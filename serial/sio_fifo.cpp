/*
 * Moves far pointers through a ring of slots: put() advances the tail and fills the slot it lands
 * on, take() advances the head and reads the slot it lands on. Head equal to tail means empty, so
 * one slot always stays unused. create() must succeed before any other call but destroy(). Each
 * pointer is stored as two separate words, so both sides must change it with interrupts off.
 */
#include "serial/sio_fifo.h"

namespace sio {

using platform::FarPtr;

namespace {
enum { FIRST = 0, END = 4, HEAD = 8, TAIL = 12 };
FarPtr load(FarPtr at) { return {platform::peekw(at + 2), platform::peekw(at)}; }
void store(FarPtr at, FarPtr p) {
    platform::pokew(at, p.off);
    platform::pokew(at + 2, p.seg);
}
}  // namespace

bool sio_fifo::create(uint16_t n) {
    uint32_t bytes = (uint32_t(n) + 1) * 2;
    if (bytes > 0xFFF0) return false;  // the slots must fit in one segment
    FarPtr slots = platform::farmalloc(bytes);
    if (slots.null()) return false;
    for (uint32_t i = 0; i < bytes; i++) platform::pokeb(slots + i, 0);
    ptrs_ = platform::static_alloc(16);  // once a run: the pointers live in the program's data
    store(ptrs_ + FIRST, slots);
    store(ptrs_ + END, slots + bytes);
    store(ptrs_ + HEAD, slots);
    store(ptrs_ + TAIL, slots);
    return true;
}

void sio_fifo::destroy() {
    if (ptrs_.null() || first().null()) return;
    platform::farfree(first());
    store(ptrs_ + FIRST, {});
}

FarPtr sio_fifo::first() const { return load(ptrs_ + FIRST); }
FarPtr sio_fifo::head() const { return load(ptrs_ + HEAD); }
FarPtr sio_fifo::tail() const { return load(ptrs_ + TAIL); }

FarPtr sio_fifo::next(FarPtr p) const {
    FarPtr n = p + 2;
    return n == load(ptrs_ + END) ? first() : n;
}

bool sio_fifo::put(uint16_t element) {
    FarPtr t = tail();
    FarPtr n = next(t);
    // With n = 2 there are three slots: after two puts the next slot is the head, and a third put
    // fails.
    if (n == head()) {
        platform::pokew(t, uint16_t((element & 0xFF00) | FIFO_OVERRUN));
        return false;
    }
    platform::pokew(n, element);
    store(ptrs_ + TAIL, n);
    return true;
}

uint16_t sio_fifo::take() {
    for (;;) {
        // The test and the removal share one stretch with interrupts off; the enable below gives
        // the handler its chance to put.
        platform::disable();
        if (head() != tail()) break;
        platform::enable();
    }
    FarPtr h = next(head());
    store(ptrs_ + HEAD, h);
    uint16_t e = platform::peekw(h);
    platform::enable();
    return e;
}

}  // namespace sio
