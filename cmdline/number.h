// The one number parser of the kit's command lines. Each caller states the
// number's base, its largest value and what a larger one does: wrap (the
// value modulo max + 1, as a narrow integer keeps its low bits), saturate
// (it stays at max) or refuse (no number).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What a value larger than the rule's max does: wraps, stays at max, or is refused.
enum class past_max { WRAP, SATURATE, REFUSE };

// How a number is read: the rule past max, the largest value, the base, a sign, leading digits.
struct number_rule {
    past_max rule;  // what a larger value does
    uint64_t max;  // the largest value
    unsigned base = 10;    // 10, or 16 with digits of either case
    bool sign = false;     // an optional + or - first; a negative value wraps back from max + 1,
                           // saturates at 0, and is refused unless it is 0
    bool leading = false;  // the digits at the start are the number, the text after them is ignored
};

// The number in `text`; nothing when there are no digits, when a character
// is not a digit (unless `leading`), or when the rule refuses the value.
std::optional<uint64_t> parse_number(std::string_view text, const number_rule& r);
