#include "analysis/curve_import.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "analysis/curve.h"
#include "platform/file.h"

namespace lumaskop {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// s without the spaces and tabs at both ends.
std::string_view trim_blanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Length of the well-formed UTF-8 sequence that s begins with (no overlong forms, surrogates or
// code points beyond U+10FFFF), or 0 when it begins with none. s is not empty.
std::size_t utf8_sequence_length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Cuts a byte stream that arrives in blocks into lines ended by LF, CR or CR LF, handed out
// as on_line(text, cut). A line that lies wholly inside one block is handed out in place; only
// a line that spans blocks is copied. Of a line longer than kCurveMaxLine only the first
// kCurveMaxLine bytes are kept and handed out with cut set, so at most that much is ever kept;
// such a line of nothing but spaces and tabs is handed out as the empty line it amounts to.
class LineSplitter {
 public:
  template <class OnLine>
  void feed(std::string_view block, OnLine&& on_line) {
    std::size_t pos = 0;
    if (after_cr_ && !block.empty()) {
      // The CR that ended the previous block and this LF are one line end.
      if (block.front() == '\n') pos = 1;
      after_cr_ = false;
    }
    while (pos < block.size()) {
      const std::size_t end = find_line_end(block, pos);
      if (end == std::string_view::npos) {
        keep(block.substr(pos));
        return;
      }
      const std::string_view piece = block.substr(pos, end - pos);
      if (partial_.empty() && !overlong_ && piece.size() <= kCurveMaxLine) {
        on_line(piece, false);
      } else {
        keep(piece);
        hand_out(on_line);
      }
      pos = end + 1;
      if (block[end] == '\r') {
        if (pos == block.size()) {
          after_cr_ = true;
        } else if (block[pos] == '\n') {
          ++pos;
        }
      }
    }
  }

  // Hands out the last line when it has no line end.
  template <class OnLine>
  void finish(OnLine&& on_line) {
    if (overlong_ || !partial_.empty()) hand_out(on_line);
    after_cr_ = false;
  }

 private:
  static std::size_t find_line_end(std::string_view s, std::size_t pos) {
    for (std::size_t i = pos; i < s.size(); ++i) {
      if (s[i] == '\n' || s[i] == '\r') return i;
    }
    return std::string_view::npos;
  }

  static bool is_blank(std::string_view s) { return trim_blanks(s).empty(); }

  // Keeps the start of a line that is handed out later, up to kCurveMaxLine bytes.
  void keep(std::string_view piece) {
    const std::size_t room = kCurveMaxLine - partial_.size();
    if (piece.size() > room) {
      overlong_ = true;
      if (!is_blank(piece.substr(room))) dropped_text_ = true;
      piece = piece.substr(0, room);
    }
    partial_.append(piece);
  }

  template <class OnLine>
  void hand_out(OnLine& on_line) {
    if (overlong_ && !dropped_text_ && is_blank(partial_)) {
      on_line(std::string_view(), false);
    } else {
      on_line(std::string_view(partial_), overlong_);
    }
    partial_.clear();
    overlong_ = false;
    dropped_text_ = false;
  }

  std::string partial_;
  bool overlong_ = false;      // the line being kept has passed kCurveMaxLine
  bool dropped_text_ = false;  // and what was dropped of it holds more than spaces and tabs
  bool after_cr_ = false;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Takes the lines of one file into a preview and counts what they did.
struct Tally {
  std::vector<bool> named;  // one flag per layer
  std::int32_t layer_count = 0;
  std::int64_t line_number = 0;
  CurveTally counts;

  void take(std::string_view text, bool cut, PreviewValues& preview) {
    ++line_number;
    const CurveLine line =
        cut ? CurveLine{CurveLine::unreadable} : read_curve_line(text, layer_count);
    switch (line.kind) {
      case CurveLine::empty: return;
      case CurveLine::unreadable:
        if (counts.unreadable++ == 0) {
          counts.first_unreadable_line = line_number;
          counts.first_unreadable_text = quote_curve_line(trim_blanks(text), cut);
        }
        return;
      case CurveLine::out_of_range: ++counts.out_of_range; return;
      case CurveLine::invalid_time: ++counts.invalid_times; return;
      case CurveLine::time: break;
    }
    const auto i = static_cast<std::size_t>(line.layer - 1);
    preview[i] = line.seconds;
    if (!named[i]) {
      named[i] = true;
      ++counts.layers_set;
    }
  }
};

}  // namespace

CurveLine read_curve_line(std::string_view line, std::int32_t layer_count) {
  line = trim_blanks(line);
  if (line.empty()) return {};
  std::size_t separator = line.find(';');
  if (separator == std::string_view::npos) separator = line.find('\t');
  if (separator == std::string_view::npos) separator = line.find(',');
  if (separator == std::string_view::npos) return {CurveLine::unreadable};
  const std::optional<std::int32_t> layer =
      read_layer_field(trim_blanks(line.substr(0, separator)));
  const std::optional<float> seconds = read_number_field(trim_blanks(line.substr(separator + 1)));
  if (!layer || !seconds) return {CurveLine::unreadable};
  if (*layer < 1 || *layer > layer_count) return {CurveLine::out_of_range, *layer};
  // No printer may get such a time; the line is not applied.
  if (!std::isfinite(*seconds) || *seconds < 0) return {CurveLine::invalid_time, *layer, *seconds};
  return {CurveLine::time, *layer, *seconds};
}

std::string quote_curve_line(std::string_view trimmed, bool cut) {
  std::string quote;
  std::size_t pos = 0;
  for (std::size_t chars = 0; chars < kCurveQuotedChars && pos < trimmed.size(); ++chars) {
    const std::size_t length = utf8_sequence_length(trimmed.substr(pos));
    const auto c = static_cast<unsigned char>(trimmed[pos]);
    if (length == 0 || (length == 1 && ((c < 0x20 && c != '\t') || c == 0x7F))) {
      quote += kReplacementCharacter;
      ++pos;
    } else {
      quote += trimmed.substr(pos, length);
      pos += length;
    }
  }
  if (cut || pos < trimmed.size()) quote += "...";
  return quote;
}

CurveTally read_curve_lines(platform::File& file, std::int32_t layer_count, PreviewValues& preview,
                            std::size_t block_size) {
  Tally tally{std::vector<bool>(preview.size()), layer_count, 0, {}};
  auto on_line = [&](std::string_view line, bool cut) { tally.take(line, cut, preview); };
  LineSplitter splitter;
  std::vector<std::byte> block(block_size);
  std::int64_t pos = 0;
  for (;;) {
    platform::Result<std::size_t> got = file.read_at(pos, block);
    if (!got) {
      tally.counts.code = got.error().code;
      return tally.counts;
    }
    if (got.value() == 0) break;
    std::string_view text(reinterpret_cast<const char*>(block.data()), got.value());
    // Windows editors put a byte-order mark before the first line.
    if (pos == 0 && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    splitter.feed(text, on_line);
    pos += static_cast<std::int64_t>(got.value());
  }
  splitter.finish(on_line);
  return tally.counts;
}

}  // namespace lumaskop
