#include "common/text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

// Everything here is built on <charconv>, which never consults the C or C++ locale, so the
// decimal separator is always "." and there is never any digit grouping.

namespace lumaskop {

namespace {

char to_lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower_ascii(a[i]) != to_lower_ascii(b[i])) {
      return false;
    }
  }
  return true;
}

// White space as the "C" locale's isspace() sees it.
bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Value of c as a digit of `base` (2, 10 or 16), or -1 when it is not one.
int digit_value(char c, unsigned base) {
  int d = -1;
  if (c >= '0' && c <= '9') {
    d = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    d = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    d = c - 'a' + 10;
  }
  return (d >= 0 && static_cast<unsigned>(d) < base) ? d : -1;
}

// `number` is a finite decimal number without sign exactly as std::from_chars consumed it
// (digits, optional "." and fraction, optional exponent) and whose value is out of the range
// of double. Tells whether it lies beyond the largest double (true) or below the smallest
// subnormal (false): the position of its first non-zero digit, shifted by the exponent, decides.
bool is_too_large(std::string_view number) {
  // Exponent saturates far beyond anything a double could need; the digit counts are bounded
  // by the text length, so the sums below cannot overflow.
  constexpr long long exponent_limit = 1'000'000'000'000'000LL;

  long long integer_digits = 0;       // digits before "."
  long long leading_zero_digits = 0;  // digits before the first non-zero one, "." skipped
  bool seen_point = false;
  bool seen_non_zero = false;
  std::size_t i = 0;
  for (; i < number.size(); ++i) {
    const char c = number[i];
    if (c == '.') {
      seen_point = true;
      continue;
    }
    if (!is_digit(c)) {
      break;
    }
    if (!seen_point) {
      ++integer_digits;
    }
    if (!seen_non_zero) {
      if (c == '0') {
        ++leading_zero_digits;
      } else {
        seen_non_zero = true;
      }
    }
  }

  long long exponent = 0;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
      negative = number[i] == '-';
      ++i;
    }
    for (; i < number.size() && is_digit(number[i]); ++i) {
      if (exponent < exponent_limit) {
        exponent = exponent * 10 + (number[i] - '0');
      }
    }
    if (negative) {
      exponent = -exponent;
    }
  }

  // The value is 0.d1d2... * 10^(integer_digits - leading_zero_digits + exponent) with d1 != 0,
  // so it is at least 1 exactly when that power is positive.
  return integer_digits - leading_zero_digits + exponent > 0;
}

// The standard C text-to-double conversion without hexadecimal floats, independent of locale.
double text_to_double(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_c_space(s[i])) {
    ++i;
  }
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  // from_chars takes an optional "-" itself; give it the text after the sign so that
  // "+-3" and "--3" stay invalid.
  if (i >= s.size() || s[i] == '+' || s[i] == '-') {
    return 0.0;
  }

  const char* first = s.data() + i;
  const char* last = s.data() + s.size();
  double value = 0.0;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::invalid_argument) {
    return 0.0;
  }
  if (ec == std::errc::result_out_of_range) {
    // Only finite decimal numbers can be out of range. Give what a correctly rounding
    // conversion gives: infinity beyond the largest double, zero below half the
    // smallest subnormal (anything that rounds to a subnormal is returned normally).
    const std::string_view number(first, static_cast<std::size_t>(end - first));
    value = is_too_large(number) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

}  // namespace

std::string format_integer(std::int64_t v) {
  char buffer[24];  // 19 digits and a sign
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  (void)ec;  // the buffer always suffices
  return std::string(buffer, end);
}

std::string format_decimal(float v, int decimals) {
  if (std::isnan(v)) {
    return "NaN";
  }
  if (std::isinf(v)) {
    return v > 0 ? "+Infinity" : "-Infinity";
  }
  if (decimals < 0) {
    decimals = 0;
  }
  const double wide = v == 0.0f ? 0.0 : static_cast<double>(v);  // drops the sign of -0

  // The largest float has 39 integer digits; room for sign, point and the decimals.
  std::string out(48 + static_cast<std::size_t>(decimals), '\0');
  // to_chars with a precision prints the exact binary value correctly rounded, halfway
  // cases to the even digit.
  const auto [end, ec] =
      std::to_chars(out.data(), out.data() + out.size(), wide, std::chars_format::fixed, decimals);
  (void)ec;  // the buffer always suffices
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

std::int64_t parse_integer(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
    ++i;
  }
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i < s.size() && s[i] == '%') {
    base = 2;
    ++i;
  }

  std::uint64_t value = 0;  // unsigned: wraps modulo 2^64
  for (; i < s.size(); ++i) {
    const int d = digit_value(s[i], base);
    if (d < 0) {
      break;
    }
    value = value * base + static_cast<std::uint64_t>(d);
  }
  if (negative) {
    value = 0 - value;
  }
  return static_cast<std::int64_t>(value);  // two's complement
}

float parse_decimal(std::string_view s) {
  if (s.empty()) {
    return 0.0f;
  }
  // These three spellings are what format_decimal writes for non-finite values.
  if (equals_ignoring_case(s, "+Infinity")) {
    return std::numeric_limits<float>::infinity();
  }
  if (equals_ignoring_case(s, "-Infinity")) {
    return -std::numeric_limits<float>::infinity();
  }
  if (equals_ignoring_case(s, "NaN")) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  return static_cast<float>(text_to_double(s));
}

std::string_view trim_spaces(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

}  // namespace lumaskop
