#pragma once
// Locale-independent number and text conversions shared by every view, parser and writer.

#include <cstdint>
#include <string>
#include <string_view>

namespace lumaskop {

// Decimal digits with a leading "-" for negative values; no grouping, no "+", "0" for zero.
std::string format_integer(std::int64_t v);

// Fixed-point text of v (widened to double) with exactly `decimals` digits after "." (a negative
// count counts as 0): the exact binary value correctly rounded, halfway cases to the even digit,
// never an exponent. Zero of either sign prints unsigned; a negative value that rounds to zero
// keeps its "-". "+Infinity", "-Infinity", "NaN" for non-finite values.
std::string format_decimal(float v, int decimals);

// Integer prefix of s: leading spaces and tabs, one optional sign, then "$" and hex digits,
// "%" and binary digits, or decimal digits, up to the first character that does not fit.
// Accumulated modulo 2^64 and negated for "-"; 0 when there are no digits.
std::int64_t parse_integer(std::string_view s);

// Empty text gives 0. A whole text equal to "+Infinity", "-Infinity" or "NaN" in any letter case
// gives that value. Otherwise the longest leading part of s that forms a C decimal number
// (white space, optional sign, digits with optional "." and fraction, optional exponent, or
// "inf", "infinity", "nan", "nan(...)" in any case; no hexadecimal floats) is converted to
// double, correctly rounded (beyond the double range: infinity; below it: signed zero), and
// then narrowed to float; the rest is ignored. 0 when there is no such part.
float parse_decimal(std::string_view s);

// s without leading and trailing U+0020 (tabs stay).
std::string_view trim_spaces(std::string_view s);

}  // namespace lumaskop
