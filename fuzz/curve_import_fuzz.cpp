// The curve import, reading a file in tiny blocks, against a reference that reads the whole
// text at once by the rules of a curve file, written here on its own: the same preview bit for
// bit, the same counts of layers set, of unusable times, of unreadable lines and of layers
// outside the job, and the same first unreadable line with the same quote.
//
// An input is one byte for the block size (3 to 18 bytes), one for the layer count (1 to
// 256), then the curve file's text.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "analysis/curve_import.h"
#include "common/text.h"
#include "fuzz_target.h"
#include "mem_file.h"

namespace lumaskop::fuzz {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

PreviewValues start_preview(std::int32_t layer_count) {
  PreviewValues preview(static_cast<std::size_t>(layer_count));
  for (std::size_t i = 0; i < preview.size(); ++i) preview[i] = 0.5f + static_cast<float>(i);
  return preview;
}

bool blank(char c) { return c == ' ' || c == '\t'; }
bool decimal_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string_view strip(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Field 1: [+-] then "$" hex digits, "%" binary digits or decimal digits, nothing else.
std::optional<std::int32_t> layer_of(std::string_view s) {
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  std::string_view allowed = "0123456789";
  if (!digits.empty() && digits[0] == '$') {
    allowed = "0123456789abcdefABCDEF";
    digits.remove_prefix(1);
  } else if (!digits.empty() && digits[0] == '%') {
    allowed = "01";
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.find_first_not_of(allowed) != std::string_view::npos) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(parse_integer(s)));
}

// Field 2: at most one ",", taken as "."; then a C decimal number without hexadecimal forms,
// or one of the spellings of infinity and NaN.
std::optional<float> seconds_of(std::string_view field) {
  std::string s(field);
  const auto commas = std::count(s.begin(), s.end(), ',');
  if (commas > 1) return std::nullopt;
  if (commas == 1) s[s.find(',')] = '.';
  std::string_view rest = s;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);

  std::string low;
  for (const char c : rest) low += lower(c);
  bool ok = low == "inf" || low == "infinity" || low == "nan";
  if (!ok && low.size() >= 5 && low.starts_with("nan(") && low.ends_with(")")) {
    ok = true;
    for (const char c : low.substr(4, low.size() - 5)) {
      if (!decimal_digit(c) && !(c >= 'a' && c <= 'z') && c != '_') ok = false;
    }
  }
  if (!ok) {
    // mantissa: digits, then optionally "." and digits; at least one digit in all
    std::size_t i = 0;
    std::size_t mantissa_digits = 0;
    for (bool after_point = false; i < rest.size(); ++i) {
      if (rest[i] == '.' && !after_point) {
        after_point = true;
      } else if (decimal_digit(rest[i])) {
        ++mantissa_digits;
      } else {
        break;
      }
    }
    ok = mantissa_digits > 0;
    if (ok && i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
      ++i;
      if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
      const std::size_t exponent_start = i;
      while (i < rest.size() && decimal_digit(rest[i])) ++i;
      ok = i > exponent_start;
    }
    ok = ok && i == rest.size();
  }
  if (!ok) return std::nullopt;
  return parse_decimal(s);
}

// The code point of the well-formed UTF-8 character at s[pos] and its length, or a length of 0.
std::pair<std::uint32_t, std::size_t> decode(std::string_view s, std::size_t pos) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t b = at(pos);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  std::uint32_t smallest = 0;
  if (b < 0x80) return {b, 1};
  if ((b & 0xE0) == 0xC0) {
    n = 2;
    cp = b & 0x1Fu;
    smallest = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    cp = b & 0x0Fu;
    smallest = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    cp = b & 0x07u;
    smallest = 0x10000;
  } else {
    return {0, 0};
  }
  if (pos + n > s.size()) return {0, 0};
  for (std::size_t k = 1; k < n; ++k) {
    if ((at(pos + k) & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (at(pos + k) & 0x3Fu);
  }
  if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, n};
}

std::string quote(std::string_view s, bool cut) {
  std::string out;
  std::size_t pos = 0;
  int shown = 0;
  while (pos < s.size() && shown < 40) {
    auto [cp, n] = decode(s, pos);
    const bool control = n == 1 && (cp < 0x20 || cp == 0x7F) && cp != '\t';
    if (n == 0 || control) {
      out += "\xEF\xBF\xBD";
      pos += 1;
    } else {
      out.append(s.substr(pos, n));
      pos += n;
    }
    ++shown;
  }
  if (pos < s.size() || cut) out += "...";
  return out;
}

// The import read by the rules of a curve file: drop a leading byte-order mark, cut the whole
// text at CR LF, CR or LF, and read each line by itself.
CurveTally reference_import(std::string_view text, std::int32_t layer_count,
                            PreviewValues& preview) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  CurveTally tally;
  std::set<std::int32_t> named;
  std::int64_t number = 0;
  auto cannot_read = [&](std::string_view shown, bool cut) {
    if (tally.unreadable == 0) {
      tally.first_unreadable_line = number;
      tally.first_unreadable_text = quote(shown, cut);
    }
    ++tally.unreadable;
  };
  auto apply = [&](std::string_view line) {
    ++number;
    if (line.size() > kCurveMaxLine) {
      // Too long to read; only its start can be shown. Blanks alone are an empty line.
      if (line.find_first_not_of(" \t") != std::string_view::npos) {
        cannot_read(strip(line.substr(0, kCurveMaxLine)), true);
      }
      return;
    }
    line = strip(line);
    if (line.empty()) return;
    std::size_t separator = std::string_view::npos;
    for (const char c : {';', '\t', ','}) {
      if (separator == std::string_view::npos) separator = line.find(c);
    }
    if (separator == std::string_view::npos) return cannot_read(line, false);
    const std::optional<std::int32_t> layer = layer_of(strip(line.substr(0, separator)));
    const std::optional<float> seconds = seconds_of(strip(line.substr(separator + 1)));
    if (!layer || !seconds) return cannot_read(line, false);
    if (*layer < 1 || *layer > layer_count) {
      ++tally.out_of_range;
      return;
    }
    if (std::isnan(*seconds) || std::isinf(*seconds) || *seconds < 0) {
      ++tally.invalid_times;
      return;
    }
    preview[static_cast<std::size_t>(*layer - 1)] = *seconds;
    named.insert(*layer);
  };
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    apply(text.substr(begin, i - begin));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  if (begin < text.size()) apply(text.substr(begin));
  tally.layers_set = static_cast<std::int64_t>(named.size());
  return tally;
}

Input input(std::uint8_t block, std::uint8_t layers, std::string_view text) {
  Input in(2 + text.size());
  in[0] = block;
  in[1] = layers;
  std::memcpy(in.data() + 2, text.data(), text.size());
  return in;
}

}  // namespace

std::vector<Input> seeds() {
  const std::string long_line = "3," + std::string(kCurveMaxLine, '7') + "\n4,1\n";
  const std::string long_blank =
      std::string(kCurveMaxLine + 5, ' ') + "\t\n" + std::string(kCurveMaxLine, ' ') + "x\n2;1,5";
  return {
      input(0, 9, "1,3\n2,2.5\n3, 4.25 \n"),
      input(1, 9,
            "\xEF\xBB\xBF"
            "1,3\r\n2,2.5\r\n9,1,extra\r\n"),
      input(2, 4, "1,3\r2,nan\r3,-1\r4,inf\r1,5"),
      input(3, 4, "\r\n\n,\n0,1\n5,1\n$2,7\n%11,8\n-1,2\n 2 ,1e3"),
      input(4, 9, long_line),
      input(5, 2, "1,3\r"),
      input(6, 40,
            "Schicht;Zeit\r\n30;7,5\r\n31;2,25\r\n33, 8 s\r\n10,7,5\r\n10,7.5,255\r\n9,\r\n"),
      input(7, 9, "1\t2,5\n\t2 \t 3.5\t\n3\t4\t5\n4;NaN(x_1)\n5,-INFINITY\n"),
      input(8, 3,
            "Schichtnummer;Belichtungszeit f\xC3\xBCr Schichten in Sekunden\n"
            "f\xFCr\x01\x7F\xE2\x82\n\xF0\x9F\x98\x80,1\n"),
      input(9, 2, long_blank),
  };
}

}  // namespace lumaskop::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumaskop;
  using namespace lumaskop::fuzz;
  if (size < 2) return -1;
  const std::size_t block = 3 + data[0] % 16;
  const std::int32_t layer_count = 1 + data[1];
  const Input text(data + 2, data + size);

  static MemFile mem;
  mem.assign(text);
  auto opened = platform::open_exclusive_read(mem.path());
  require(opened.ok(), "open the curve file");
  PreviewValues preview = start_preview(layer_count);
  const CurveTally got = read_curve_lines(opened.value(), layer_count, preview, block);
  (void)opened.value().close();  // read only: nothing to lose

  PreviewValues want_preview = start_preview(layer_count);
  const CurveTally want =
      reference_import(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                       layer_count, want_preview);
  require(got.code == platform::kNoError, "the file is read");
  require(got.layers_set == want.layers_set, "the same count of layers set");
  require(got.invalid_times == want.invalid_times, "the same count of unusable times");
  require(got.unreadable == want.unreadable, "the same count of unreadable lines");
  require(got.first_unreadable_line == want.first_unreadable_line,
          "the same first unreadable line");
  require(got.first_unreadable_text == want.first_unreadable_text,
          "the same quote of the first unreadable line");
  require(got.out_of_range == want.out_of_range, "the same count of layers outside the job");
  require(std::memcmp(preview.data(), want_preview.data(), preview.size() * sizeof(float)) == 0,
          "the same preview");
  return 0;
}
