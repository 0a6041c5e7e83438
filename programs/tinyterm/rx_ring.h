// The receive ring that tinyterm's receive handler fills and its main loop
// empties: 1001 bytes in the program's data with a write index (head) and a
// read index (tail), both 16-bit. Empty when head = tail, full when the next
// head would be tail, so it holds at most 1000 bytes. Each index is written by
// one side only, in one 16-bit store, so neither side locks the other out.
#pragma once

#include <cstdint>

#include "platform/platform.h"

class rx_ring {
public:
    static constexpr uint16_t SLOTS = 1001;

    // Takes its place in the program's data, empty (once a run).
    void create();
    void clear();  // head := tail := 0
    bool empty() const;
    // The handler's side: false when the ring is full and the byte is dropped.
    bool put(uint8_t byte);
    // The main loop's side; the ring must not be empty.
    uint8_t take();

    uint16_t head() const;
    uint16_t tail() const;

private:
    static uint16_t next(uint16_t i) { return i + 1 > SLOTS - 1 ? 0 : uint16_t(i + 1); }
    platform::FarPtr at_;  // head, tail, then the slots
};
