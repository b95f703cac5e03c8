#pragma once
// Taking per-layer values of the chosen field from a curve text file: one "layer,value" pair
// per line, also as spreadsheets write it ("layer;value" with a decimal comma, or
// tab-separated).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/curve_inputs.h"
#include "platform/file.h"

namespace lumaskop {

// Bytes read from the curve file at a time.
inline constexpr std::size_t kCurveReadBlock = 64 * 1024;
// Longest line (without its line end) that is looked at; a longer one cannot be a
// "layer,seconds" line and cannot be read; only its start is kept, so memory stays bounded.
inline constexpr std::size_t kCurveMaxLine = 4 * 1024;
// Characters of an unreadable line that its message quotes.
inline constexpr std::size_t kCurveQuotedChars = 40;

// What one line of a curve file says.
struct CurveLine {
  enum Kind {
    empty,         // nothing but spaces and tabs
    unreadable,    // not one layer number and one time around a separator
    out_of_range,  // a layer number outside 1 to the layer count
    time,          // a usable time for a layer
    invalid_time,  // a layer in range whose time is NaN, infinite or below 0
  };
  Kind kind = empty;
  std::int32_t layer = 0;  // set for time, invalid_time and out_of_range
  float seconds = 0;
};

// Reads one line. Without the spaces and tabs at its ends, it is split at its first ";", or if
// it has none at its first tab, or else at its first ",". The field before it (spaces and
// tabs around it dropped) must be one whole integer as the layer fields read it, the field after
// it one whole number as the time fields read it (a single "," is the decimal point), where
// NaN and infinity count as numbers too; they and negative times are invalid times.
CurveLine read_curve_line(std::string_view line, std::int32_t layer_count);

// How an unreadable line is quoted: its first kCurveQuotedChars characters, followed by "..."
// when there are more or the line was cut before (cut). A byte that is not part of valid UTF-8
// and a control character other than tab show as U+FFFD.
std::string quote_curve_line(std::string_view trimmed, bool cut);

// What reading the lines of a curve file did.
struct CurveTally {
  std::int64_t layers_set = 0;             // distinct layers that took a time
  std::int64_t invalid_times = 0;          // lines of a layer in range with an unusable time
  std::int64_t unreadable = 0;             // lines that are no "layer,seconds" line
  std::int64_t first_unreadable_line = 0;  // number of the first of them in the file, from 1
  std::string first_unreadable_text;       // and its quote (quote_curve_line)
  std::int64_t out_of_range = 0;           // readable lines naming a layer outside 1 to the count
  int code = platform::kNoError;           // the OS error code of a failed read
};

// Reads every line of file, block_size bytes at a time (at least 3, so the first block holds a
// whole byte-order mark), into preview: one time per layer, holding on entry the times of the
// layers the file does not name. After a failed read (code) preview is partly written.
CurveTally read_curve_lines(platform::File& file, std::int32_t layer_count, PreviewValues& preview,
                            std::size_t block_size = kCurveReadBlock);

}  // namespace lumaskop
