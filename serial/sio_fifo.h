// sio_fifo: the ring buffer between a serial receive handler and the main
// loop (sioecho's). N + 1 16-bit slots on the far heap, each element the received
// character in the high byte and its condition code in the low byte; the
// pointers (first slot, one past the last, head = last slot taken, tail =
// last slot filled) live in the program's data so both sides reach them.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace sio {

// Condition codes of an element.
enum : uint8_t { OK = 0, BREAK = 1, FRAMING = 2, SCU_OVERRUN = 3, FIFO_OVERRUN = 4, PARITY = 5 };

// The ring buffer: created once, filled by the receive handler and emptied by the main loop.
class sio_fifo {
public:
    // Allocates n + 1 zeroed slots; false when there is no memory for them.
    bool create(uint16_t n);  // once a run
    // Frees the slots.
    void destroy();

    // With interrupts disabled (the caller's, or the handler's own state).
    // A full buffer keeps the new character in the newest slot with code 4, and the put fails.
    bool put(uint16_t element);
    // Waits until an element is there, takes it, then enables interrupts.
    uint16_t take();

    // The first slot.
    platform::FarPtr first() const;
    // The head: the last slot taken.
    platform::FarPtr head() const;
    // The tail: the last slot filled.
    platform::FarPtr tail() const;

private:
    platform::FarPtr next(platform::FarPtr p) const;
    platform::FarPtr ptrs_{};  // four far pointers: first, end, head, tail
};

}  // namespace sio
