// The number parser: each rule at the edge of its largest value, signs,
// bases, and what counts as no number.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "cmdline/number.h"

namespace {

// Feeds texts to the number parser under a handful of fixed rules and compares the optional
// result, where an empty optional means the text is no number. A rule combines what happens past
// the maximum (wrap, saturate or refuse) with the maximum, the base, whether a sign is allowed and
// whether text after the leading digits is tolerated. Each row pairs one text with one rule, and
// most sit on or just beside a limit.
struct NumberCase {
    std::string name;
    std::string text;
    number_rule rule;
    std::optional<uint64_t> want;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

// A maximum of 0xFF makes the modulus 256, so "1000" gives 1000 - 3 * 256 = 232 and "-1" gives
// 255.
constexpr number_rule WRAP8{.rule = past_max::WRAP, .max = 0xFF, .sign = true};
// With leading set, parsing stops at the first non-digit and keeps what it has: "65537abc" is
// 65537 modulo 65536, which is 1. At least one digit is still needed, so "x1" is refused.
constexpr number_rule WRAP16_LEADING{.rule = past_max::WRAP, .max = 0xFFFF, .leading = true};
// Here max + 1 does not fit in 64 bits, so the modulus cannot be computed as a plain uint64_t. The
// row for 2^64 + 1 must still give 1.
constexpr number_rule WRAP64{.rule = past_max::WRAP, .max = UINT64_MAX};
// Reaching the maximum does not end the parse: the remaining characters must still be digits, so
// "99999999999x" is no number rather than INT32_MAX.
constexpr number_rule SATURATE31{.rule = past_max::SATURATE, .max = INT32_MAX, .sign = true};
// Base 16 does not bring a "0x" prefix with it; the 'x' is an ordinary bad character and the whole
// text is refused.
constexpr number_rule REFUSE_HEX16{.rule = past_max::REFUSE, .max = 0xFFFF, .base = 16};
// The same "0x10" gives 0 here, because the leading digit is taken and the 'x' ends the number.
// The limit still holds, so "10000z" is refused and not cut to fewer digits.
constexpr number_rule REFUSE_HEX16_LEADING{.rule = past_max::REFUSE, .max = 0xFFFF, .base = 16, .leading = true};
// The sign is accepted but the value may not go below zero: "-0" is 0 and "-1" is refused.
constexpr number_rule REFUSE_RATE{.rule = past_max::REFUSE, .max = 116000, .sign = true};
constexpr number_rule REFUSE_ZERO{.rule = past_max::REFUSE, .max = 0};

class Number : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Number, Parses) {
    const auto& c = GetParam();
    // Comparing optionals keeps a parsed 0 apart from no number at all. The text is added because
    // rows differ in little else.
    EXPECT_EQ(parse_number(c.text, c.rule), c.want) << "text \"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Number,
    ::testing::Values(
        // wrap: the value modulo max + 1, a minus sign counting back from max + 1
        NumberCase{"WrapAtMax", "255", WRAP8, 255}, NumberCase{"WrapPastMax", "256", WRAP8, 0},
        NumberCase{"WrapFarPastMax", "1000", WRAP8, 1000 % 256}, NumberCase{"WrapMinusOne", "-1", WRAP8, 255},
        NumberCase{"WrapMinusModulus", "-256", WRAP8, 0}, NumberCase{"WrapPlus", "+7", WRAP8, 7},
        NumberCase{"WrapSignAlone", "-", WRAP8, std::nullopt},
        NumberCase{"WrapTrailingText", "12x", WRAP8, std::nullopt},
        NumberCase{"WrapLeadingPast16Bits", "65537abc", WRAP16_LEADING, 1},
        NumberCase{"WrapLeadingNoDigits", "x1", WRAP16_LEADING, std::nullopt},
        NumberCase{"WrapSignNotAsked", "-1", WRAP16_LEADING, std::nullopt},
        NumberCase{"Wrap64BitsPast", "18446744073709551617", WRAP64, 1},
        // saturate: stays at max however long the number goes on; negative is 0
        NumberCase{"SaturateAtMax", "2147483647", SATURATE31, INT32_MAX},
        NumberCase{"SaturatePastMax", "2147483648", SATURATE31, INT32_MAX},
        NumberCase{"SaturateFarPastMax", "99999999999999999999999999", SATURATE31, INT32_MAX},
        NumberCase{"SaturateNegative", "-5", SATURATE31, 0},
        NumberCase{"SaturateBadDigitAfterMax", "99999999999x", SATURATE31, std::nullopt},
        // refuse: no number past max
        NumberCase{"RefuseHexAtMax", "FFFF", REFUSE_HEX16, 0xFFFF},
        NumberCase{"RefuseHexLowerCase", "ffff", REFUSE_HEX16, 0xFFFF},
        NumberCase{"RefuseHexPastMax", "10000", REFUSE_HEX16, std::nullopt},
        NumberCase{"RefuseHexPrefix", "0x10", REFUSE_HEX16, std::nullopt},
        NumberCase{"RefuseHexNotADigit", "3G8", REFUSE_HEX16, std::nullopt},
        NumberCase{"RefuseLeadingAtMax", "FFFFz", REFUSE_HEX16_LEADING, 0xFFFF},
        NumberCase{"RefuseLeadingPastMax", "10000z", REFUSE_HEX16_LEADING, std::nullopt},
        NumberCase{"RefuseLeadingPrefix", "0x10", REFUSE_HEX16_LEADING, 0},
        NumberCase{"RefuseRateAtMax", "116000", REFUSE_RATE, 116000},
        NumberCase{"RefuseRatePastMax", "116001", REFUSE_RATE, std::nullopt},
        NumberCase{"RefuseDecimalHexDigit", "1A", REFUSE_RATE, std::nullopt},
        NumberCase{"RefuseMinusZero", "-0", REFUSE_RATE, 0},
        NumberCase{"RefuseNegative", "-1", REFUSE_RATE, std::nullopt},
        NumberCase{"RefuseMaxZero", "0", REFUSE_ZERO, 0},
        NumberCase{"RefusePastMaxZero", "1", REFUSE_ZERO, std::nullopt},
        NumberCase{"Empty", "", REFUSE_RATE, std::nullopt},
        NumberCase{"LeadingSpace", " 1", REFUSE_RATE, std::nullopt}),
    [](const ::testing::TestParamInfo<NumberCase>& i) { return i.param.name; });

}  // namespace
