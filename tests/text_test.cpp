/*
 * Table-driven checks of the text conversions: integer and fixed-point formatting, integer parsing
 * with `$` hex and `%` binary prefixes, float parsing of the longest numeric prefix, and trimming
 * of blanks. Each table row carries a name that SCOPED_TRACE attaches to any failure inside the
 * loop, so a broken row is reported by name while the remaining rows still run. Float results are
 * compared bit for bit where the sign of zero counts, and NaN is checked with std::isnan. The
 * locale test switches to a German locale if one exists, converts, and restores the C locale
 * before asserting, so later tests run under the usual locale.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace lumaskop {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kFloatMax = std::numeric_limits<float>::max();
// denorm_min is the smallest positive subnormal float, 2^-149; it probes rounding and sign
// handling right next to zero.
constexpr float kFloatTrueMin = std::numeric_limits<float>::denorm_min();

// The int64 minimum has no positive counterpart, so a conversion that negates first and then
// prints digits would overflow; the last row checks that the full digit string still comes out.
TEST(FormatInteger, PrintsPlainDecimalDigits) {
  struct Case {
    const char* name;
    std::int64_t input;
    const char* want;
  };
  const Case cases[] = {
      {"zero", 0, "0"},
      {"positive", 426, "426"},
      {"negative", -17, "-17"},
      {"widened int32 minimum", std::int64_t{std::numeric_limits<std::int32_t>::min()},
       "-2147483648"},
      {"int64 maximum", std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {"int64 minimum", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  // EXPECT_EQ compares the returned std::string with the C string by content.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_integer(c.input), c.want);
  }
}

// The expected texts come from the exact binary value of each float (noted where it matters),
// not from decimal intuition.
TEST(FormatDecimal, RoundsExactBinaryValueWithTiesToEven) {
  // For each tie row the float holds the exact halfway value; for example 12.25 = 49/4 lies
  // exactly between 12.2 and 12.3, so the even digit 2 wins, while 12.75 gives 12.8.
  struct Case {
    const char* name;
    float input;
    // The number of digits after the point; 0 prints no point at all, as the "no decimals" row
    // shows.
    int decimals;
    // Negative zero prints without a sign, but a negative value that rounds to zero keeps its
    // minus sign, as in -0.001 giving "-0.00". Infinities are written "+Infinity" and "-Infinity",
    // and NaN is written without a sign.
    const char* want;
  };
  const Case cases[] = {
      // Exact halfway cases: the even neighbour wins.
      {"tie 1 decimal down", 12.25f, 1, "12.2"},
      {"tie 1 decimal up", 12.75f, 1, "12.8"},
      {"tie 2 decimals down", 2.125f, 2, "2.12"},
      {"tie 2 decimals below one", 0.125f, 2, "0.12"},
      {"tie 2 decimals up", 0.375f, 2, "0.38"},
      {"tie 3 decimals down", 0.0625f, 3, "0.062"},
      {"tie 3 decimals up", 0.1875f, 3, "0.188"},
      {"tie 0 decimals down", 2.5f, 0, "2"},
      {"tie 0 decimals up", 3.5f, 0, "4"},
      {"negative tie", -2.125f, 2, "-2.12"},
      // Not ties once stored as float.
      {"0.35f is 0.34999999403...", 0.35f, 1, "0.3"},
      {"0.15f is 0.15000000596...", 0.15f, 1, "0.2"},
      {"2.675f is 2.67499995231...", 2.675f, 2, "2.67"},
      {"0.0375f is 0.03750000149...", 0.0375f, 3, "0.038"},
      {"0.1f is 0.10000000149...", 0.1f, 9, "0.100000001"},
      // Plain values and padding.
      {"integer with decimals", 20.0f, 3, "20.000"},
      {"no decimals", 7.0f, 0, "7"},
      {"ten billion", 1e10f, 2, "10000000000.00"},
      {"largest float without exponent", kFloatMax, 1, "340282346638528859811704183484516925440.0"},
      {"lowest float without exponent", -kFloatMax, 3,
       "-340282346638528859811704183484516925440.000"},
      // Sign rules around zero.
      {"positive zero", 0.0f, 2, "0.00"},
      {"negative zero has no sign", -0.0f, 2, "0.00"},
      {"negative zero without decimals", -0.0f, 0, "0"},
      {"negative rounding to zero keeps sign", -0.001f, 2, "-0.00"},
      {"-0.005f is -0.00499999988...", -0.005f, 2, "-0.00"},
      {"negative just past a half", -0.006f, 2, "-0.01"},
      {"smallest subnormal", kFloatTrueMin, 3, "0.000"},
      {"negative smallest subnormal", -kFloatTrueMin, 3, "-0.000"},
      // Non-finite values.
      {"positive infinity", kInf, 2, "+Infinity"},
      {"negative infinity", -kInf, 1, "-Infinity"},
      {"NaN", kNaN, 3, "NaN"},
      {"negative NaN", -kNaN, 3, "NaN"},
  };
  // The float-max rows show that format_decimal never switches to exponent notation; all 39
  // integer digits are printed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_decimal(c.input, c.decimals), c.want);
  }
}

// For example "-$10" reads the sign, then hex 10 = 16, giving -16; "%1021" reads binary 10 = 2 and
// stops at the digit 2. A prefix, or a sign with nothing readable after it, yields 0.
TEST(ParseInteger, ReadsDecimalHexAndBinaryPrefixes) {
  struct Case {
    const char* name;
    std::string_view input;
    // 0 is also the result for every input without a readable number, so a failed parse cannot be
    // told apart from the text "0".
    std::int64_t want;
  };
  const Case cases[] = {
      {"decimal", "426", 426},
      {"negative", "-17", -17},
      {"plus sign", "+5", 5},
      {"leading spaces and tabs", " \t 12", 12},
      {"newline is not skipped", "\n12", 0},
      {"trailing text ignored", "12abc", 12},
      {"stops at decimal point", "3.9", 3},
      {"leading zeros", "007", 7},
      {"hex upper", "$FF", 255},
      {"hex lower", "$ff", 255},
      {"negative hex", "-$10", -16},
      {"hex stops at non-hex", "$1G", 1},
      {"binary", "%101", 5},
      {"binary stops at 2", "%1021", 2},
      {"signed binary", "+%11", 3},
      {"0x is not hex", "0x10", 0},
      {"empty", "", 0},
      {"only sign", "-", 0},
      {"only dollar", "$", 0},
      {"dollar without hex digit", "$G", 0},
      {"only percent", "%", 0},
      {"two signs", "+-3", 0},
      {"space after sign", "- 3", 0},
      {"space before dollar digits", "$ 1", 0},
      {"int64 minimum", "-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"one past int64 maximum wraps", "9223372036854775808",
       std::numeric_limits<std::int64_t>::min()},
      {"2^64 wraps to zero", "18446744073709551616", 0},
      {"sixteen hex F", "$FFFFFFFFFFFFFFFF", -1},
      {"seventeen hex F wraps", "$FFFFFFFFFFFFFFFFF", -1},
      {"negated 2^63 + 1", "-9223372036854775809", std::numeric_limits<std::int64_t>::max()},
  };
  // The overflow rows fix modulo-2^64 accumulation rather than clamping: 2^63 comes back as the
  // int64 minimum, 2^64 as 0, and seventeen hex F still as -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_integer(c.input), c.want);
  }
}

// These rows show what a caller gets when it narrows the 64-bit result to 32 bits.
TEST(ParseInteger, LowThirtyTwoBitsAsSignedNumber) {
  struct Case {
    const char* name;
    std::string_view input;
    std::int32_t want;
  };
  const Case cases[] = {
      {"2^32 + 1", "4294967297", 1},
      {"all bits hex", "$FFFFFFFF", -1},
      {"2^31", "2147483648", std::numeric_limits<std::int32_t>::min()},
      {"int32 maximum", "2147483647", std::numeric_limits<std::int32_t>::max()},
      {"negative 2^32", "-4294967296", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Since C++20 a narrowing static_cast keeps the low 32 bits as two's complement; for example
    // 4294967297 = 2^32 + 1 gives 1, and $FFFFFFFF gives -1.
    EXPECT_EQ(static_cast<std::int32_t>(parse_integer(c.input)), c.want);
  }
}

TEST(ParseDecimal, ConvertsLongestNumericPrefix) {
  struct Case {
    const char* name;
    std::string input;
    float want;  // compared bit for bit, so the sign of zero counts
  };
  // With 400 zeros, the digit count alone goes past the range of double: "1" followed by these
  // zeros is 1e400.
  const std::string hundreds_of_zeros(400, '0');
  // The halfway point between the largest float and 2^128 lies between 3.40282356e38 and
  // 3.4028236e38, so the first rounds down to kFloatMax and the second to infinity. The "times"
  // rows check that digits and exponent are combined before the range test: 1e-401 times 1e401
  // gives 1, and 1e400 times 1e-800 gives 0.
  const Case cases[] = {
      {"empty", "", 0.0f},
      {"plain", "2.5", 2.5f},
      {"C white space", " \t\n\v\f\r7", 7.0f},
      {"plus sign", "+3", 3.0f},
      {"minus sign", "-3.25", -3.25f},
      {"comma ends the number", "12,5", 12.0f},
      {"exponent", "1e3", 1000.0f},
      {"negative exponent", "25E-1", 2.5f},
      {"exponent without digits", "1e", 1.0f},
      {"exponent sign without digits", "1e+", 1.0f},
      {"leading point", ".5", 0.5f},
      {"trailing point", "5.", 5.0f},
      {"point alone", ".", 0.0f},
      {"signed leading point with rest", "-.5x", -0.5f},
      {"letters", "abc", 0.0f},
      {"sign alone", "-", 0.0f},
      {"two signs", "+-3", 0.0f},
      {"doubled minus", "--3", 0.0f},
      {"minus then plus", "-+3", 0.0f},
      {"space after sign", "- 3", 0.0f},
      {"hex prefix is not read", "0x10", 0.0f},
      {"hex float is not read", "0x1p3", 0.0f},
      {"negative zero", "-0", -0.0f},
      {"rounds to float", "0.1", 0.1f},
      // Range of double, then of float.
      {"largest float", "3.4028235e38", kFloatMax},
      {"just below float rounding edge", "3.40282356e38", kFloatMax},
      {"past float rounding edge", "3.4028236e38", kInf},
      {"beyond float", "1e39", kInf},
      {"beyond double", "1e400", kInf},
      {"beyond double negative", "-1e400", -kInf},
      {"huge exponent", "1e99999999999999999999", kInf},
      {"huge integer", "1" + hundreds_of_zeros, kInf},
      {"tiny fraction times huge exponent", "0." + hundreds_of_zeros + "1e401", 1.0f},
      {"below double", "1e-400", 0.0f},
      {"below double negative", "-1e-400", -0.0f},
      {"huge integer times tiny exponent", "1" + hundreds_of_zeros + "e-800", 0.0f},
      {"smallest double subnormal", "4.9e-324", 0.0f},
      {"below float", "1e-50", 0.0f},
      {"smallest float subnormal", "1.4e-45", kFloatTrueMin},
      {"negative smallest float subnormal", "-1.4e-45", -kFloatTrueMin},
      // 1 + 2^-24 + 1e-47 becomes the double 1 + 2^-24, a float tie that goes to 1.
      {"rounded through double", "1.00000005960464477539062500000000000000000000001", 1.0f},
      // The conversion's own spellings of the non-finite values.
      {"inf", "inf", kInf},
      {"negative INF", "-INF", -kInf},
      {"infinity with rest", "infinityx", kInf},
      {"partial infinity", "infin", kInf},
      {"plus infinity any case", "+INFINITY", kInf},
      {"plus infinity written form", "+Infinity", kInf},
      {"minus infinity written form", "-Infinity", -kInf},
      {"minus infinity any case", "-iNfInItY", -kInf},
      {"white space before infinity", "  +inf", kInf},
  };
  // NaN has no entry in this table because its bits are not fixed; NaN is checked separately with
  // std::isnan.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float got = parse_decimal(c.input);
    // bit_cast tells -0.0f from +0.0f, which operator== would treat as equal.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(c.want))
        << "got " << got << ", want " << c.want;
  }
}

TEST(ParseDecimal, ReadsNotANumberInAnySpelling) {
  // The spellings include a sign, an unclosed "nan(abc" and leading white space, and each must
  // still give NaN.
  for (const char* input : {"NaN", "nAn", "nan", "NAN", "-nan", "nan(123)", "nan(abc", " NaN"}) {
    SCOPED_TRACE(input);
    EXPECT_TRUE(std::isnan(parse_decimal(input)));
  }
}

// format_decimal writes "+Infinity", "-Infinity" and "NaN", and parse_decimal accepts those
// spellings, so these values survive a trip through text.
TEST(TextConversions, NonFiniteValuesRoundTrip) {
  EXPECT_EQ(parse_decimal(format_decimal(kInf, 2)), kInf);
  EXPECT_EQ(parse_decimal(format_decimal(-kInf, 2)), -kInf);
  EXPECT_TRUE(std::isnan(parse_decimal(format_decimal(kNaN, 2))));
}

TEST(TextConversions, IgnoreProcessLocale) {
  bool switched = false;
  // Installed locale names differ between systems, so several spellings are tried. A German locale
  // uses a comma as its decimal separator, which would break any locale-aware conversion.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
    // setlocale returns nullptr when the named locale is not available, and the current locale
    // then stays unchanged.
    if (std::setlocale(LC_ALL, name) != nullptr) {
      switched = true;
      break;
    }
  }
  // Checked with whatever locale is active, so the test means something either way.
  const float parsed = parse_decimal("2.5");
  const std::string formatted = format_decimal(2.5f, 2);
  const std::string integer = format_integer(-1234567);
  // The C locale is restored before any expectation or skip, so a failure or the GTEST_SKIP return
  // cannot leave the German locale active for later tests.
  std::setlocale(LC_ALL, "C");

  EXPECT_EQ(parsed, 2.5f);
  EXPECT_EQ(formatted, "2.50");
  EXPECT_EQ(integer, "-1234567");
  // The skip comes after the checks, so the results have already been verified in the C locale.
  if (!switched) {
    GTEST_SKIP() << "no German locale installed; checked in the C locale only";
  }
}

// Only the blank ' ' is stripped; a tab stops the trimming at either end, as the " \t a \t " row
// shows.
TEST(TrimSpaces, StripsOnlyBlanksAtBothEnds) {
  struct Case {
    const char* name;
    std::string_view input;
    std::string_view want;
  };
  const Case cases[] = {
      {"both ends", "  a b  ", "a b"},
      {"tabs stay", "\ta\t", "\ta\t"},
      {"blanks outside tabs", " \t a \t ", "\t a \t"},
      {"only blanks", "   ", ""},
      {"empty", "", ""},
      {"nothing to strip", "x", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim_spaces(c.input), c.want);
  }
}

}  // namespace
}  // namespace lumaskop
