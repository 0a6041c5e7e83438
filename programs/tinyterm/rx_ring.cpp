#include "rx_ring.h"

using platform::peekb;
using platform::peekw;
using platform::pokeb;
using platform::pokew;

namespace {
enum : uint16_t { HEAD = 0, TAIL = 2, SLOT0 = 4 };
}

void rx_ring::create() {
    at_ = platform::static_alloc(SLOT0 + SLOTS);
    clear();
}

void rx_ring::clear() {
    pokew(at_ + HEAD, 0);
    pokew(at_ + TAIL, 0);
}

uint16_t rx_ring::head() const { return peekw(at_ + HEAD); }
uint16_t rx_ring::tail() const { return peekw(at_ + TAIL); }

bool rx_ring::empty() const { return head() == tail(); }

bool rx_ring::put(uint8_t byte) {
    uint16_t h = head();
    uint16_t n = next(h);
    if (n == tail()) return false;
    pokeb(at_ + SLOT0 + h, byte);  // the byte first, then the index that shows it
    pokew(at_ + HEAD, n);
    return true;
}

uint8_t rx_ring::take() {
    uint16_t t = tail();
    uint8_t byte = peekb(at_ + SLOT0 + t);
    pokew(at_ + TAIL, next(t));
    return byte;
}
