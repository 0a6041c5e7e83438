/*
 * Turns text into an unsigned number digit by digit, applying the caller's rule for values past
 * max at each digit and the sign only at the end.
 */
#include "cmdline/number.h"

namespace {

int digit_value(char c, unsigned base) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    return d >= 0 && unsigned(d) < base ? d : -1;
}

}  // namespace

std::optional<uint64_t> parse_number(std::string_view text, const number_rule& r) {
    size_t i = 0;
    bool negative = false;
    if (r.sign && i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < text.size(); i++, digits++) {
        int d = digit_value(text[i], r.base);
        if (d < 0) {
            if (r.leading) break;
            return std::nullopt;
        }
        if (r.rule == past_max::WRAP) {
            using wide = unsigned __int128;
            // The 128-bit step can't overflow, and max + 1 stays nonzero even for the largest max;
            // with max 255, "300" gives 30, then 300 % 256 = 44.
            v = uint64_t((wide(v) * r.base + unsigned(d)) % (wide(r.max) + 1));
            continue;
        }
        // Testing d first keeps max - d from wrapping below zero.
        if (uint64_t(d) > r.max || v > (r.max - uint64_t(d)) / r.base) {  // v * base + d would pass max
            if (r.rule == past_max::REFUSE) return std::nullopt;
            v = r.max;
            continue;
        }
        v = v * r.base + uint64_t(d);
    }
    if (digits == 0) return std::nullopt;
    if (negative && v != 0) {
        if (r.rule == past_max::REFUSE) return std::nullopt;
        // With max 255, "-1" wraps to 255 + 1 - 1 = 255.
        v = r.rule == past_max::SATURATE ? 0 : r.max + 1 - v;
    }
    return v;
}
