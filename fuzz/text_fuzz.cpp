// The text conversions against the C library: format_integer against printf("%lld"),
// format_decimal against printf("%.*f") (correctly rounded in glibc), parse_decimal against
// strtod in the "C" locale, parse_integer against strtoull, and round trips through both.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/text.h"
#include "fuzz_target.h"

namespace lumaskop::fuzz {
namespace {

template <class T>
T load(const std::uint8_t* data) {
  T v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

std::string printed(const char* format, auto... args) {
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, format, args...);
  require(n >= 0 && static_cast<std::size_t>(n) < sizeof buf, "printf buffer");
  return std::string(buf, static_cast<std::size_t>(n));
}

void check_integer(std::int64_t v) {
  const std::string text = format_integer(v);
  require(text == printed("%lld", static_cast<long long>(v)), "format_integer == printf");
  require(parse_integer(text) == v, "parse_integer(format_integer(v)) == v");
}

// What format_decimal must print: printf's digits, with the fixed spellings of the
// non-finite values and no sign on a zero.
std::string reference_decimal(float v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Infinity" : "-Infinity";
  return printed("%.*f", decimals, v == 0.0f ? 0.0 : static_cast<double>(v));
}

bool same_float(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;  // the sign of a zero counts
}

void check_decimal(float v, int decimals) {
  require(format_decimal(v, decimals) == reference_decimal(v, decimals),
          "format_decimal == printf");
  // 150 places hold every float's exact value, so reading them back gives the value itself.
  const float back = parse_decimal(format_decimal(v, 150));
  require(same_float(back, v == 0.0f ? 0.0f : v), "parse_decimal(format_decimal(v, 150)) == v");
}

// What parse_decimal must give: strtod's value narrowed to float. strtod also reads
// hexadecimal floats, which the system does not: of "0x..." only the "0" counts.
float reference_parse_decimal(std::string text) {
  std::size_t i = 0;
  while (i < text.size() && std::strchr(" \t\n\v\f\r", text[i]) && text[i] != '\0') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    text.resize(i + 1);
  }
  return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

// Where parse_integer's value is plain (no wrap-around), strtoull reads the same digits.
void check_parse_integer(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && (s[i] == '$' || s[i] == '%')) base = s[i++] == '$' ? 16 : 2;
  std::size_t end = i;
  const char* digits = base == 16 ? "0123456789ABCDEFabcdef" : base == 2 ? "01" : "0123456789";
  while (end < s.size() && s[end] != '\0' && std::strchr(digits, s[end])) ++end;
  const std::string run(s.substr(i, end - i));
  if (run.empty()) {
    require(parse_integer(s) == 0, "parse_integer without digits gives 0");
    return;
  }
  errno = 0;
  const unsigned long long magnitude = std::strtoull(run.c_str(), nullptr, base);
  if (errno == ERANGE) return;
  const std::uint64_t want = negative ? 0 - std::uint64_t{magnitude} : std::uint64_t{magnitude};
  require(parse_integer(s) == static_cast<std::int64_t>(want), "parse_integer == strtoull");
}

void check_trim(std::string_view s) {
  const std::string_view t = trim_spaces(s);
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    require(t.empty(), "trim_spaces of blanks is empty");
    return;
  }
  require(t.data() == s.data() + first && !t.empty() && t.back() != ' ' &&
              s.substr(first + t.size()).find_first_not_of(' ') == std::string_view::npos,
          "trim_spaces drops exactly the outer blanks");
}

}  // namespace

std::vector<Input> seeds() {
  std::vector<Input> out;
  for (const char* s : {"0",
                        "-1",
                        "12,5",
                        "2.125",
                        "  -3.5e2xyz",
                        "+Infinity",
                        "-infinity",
                        "NaN",
                        "nan(123)",
                        "inf",
                        "0x1p3",
                        "-0x",
                        "1e400",
                        "1e-400",
                        "4.9e-324",
                        "$7FFFFFFF",
                        "-%1011",
                        "\t+42 ",
                        "340282356779733661637539395458142568448",
                        "0.000000000000000000000000000000000000000000001401298464324817",
                        "1e",
                        ".5",
                        "99999999999999999999999"}) {
    out.emplace_back(s, s + std::strlen(s));
  }
  return out;
}

}  // namespace lumaskop::fuzz

// Every input is a text for the parsers; its first bytes also serve as an integer and as the
// bit pattern of a float for the formatters.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumaskop;
  using namespace lumaskop::fuzz;
  if (size >= 8) check_integer(load<std::int64_t>(data));
  if (size >= 5) {
    const float v = load<float>(data);
    for (int decimals : {1, 2, 3, data[4] % 40}) check_decimal(v, decimals);
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  require(same_float(parse_decimal(text), text.empty() ? 0.0f : reference_parse_decimal(text)),
          "parse_decimal == strtod");
  check_parse_integer(text);
  check_trim(text);
  return 0;
}
