#pragma once
// Taking per-layer exposure times from a curve text file: one "layer,seconds" pair per line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/app_state.h"
#include "platform/file.h"
#include "ui/window.h"

namespace lumaskop {

inline constexpr std::string_view kCurveFileDialogTitle = "Belichtungskurve (TXT) waehlen";
inline constexpr std::string_view kCurveFileDialogPattern =
    "TXT-Dateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*";

// Bytes read from the curve file at a time.
inline constexpr std::size_t kCurveReadBlock = 64 * 1024;
// Longest line (without its line end) that is looked at; a longer one cannot be a
// "layer,seconds" line and is skipped without being kept, so memory stays bounded.
inline constexpr std::size_t kCurveMaxLine = 4 * 1024;

// What one line of a curve file says.
struct CurveLine {
  enum Kind {
    unused,        // empty, no comma, or a layer number outside 1 to the layer count
    time,          // a usable time for a layer
    invalid_time,  // a layer in range whose time is NaN, infinite or below 0
  };
  Kind kind = unused;
  std::int32_t layer = 0;  // 1-based; set for time and invalid_time
  float seconds = 0;
};

// Reads one line: a layer number from 1 to layer_count before the first comma and a time
// after it (up to a second comma).
CurveLine read_curve_line(std::string_view line, std::int32_t layer_count);

// What reading the lines of a curve file did.
struct CurveTally {
  std::int64_t layers_set = 0;     // distinct layers that took a time
  std::int64_t invalid_times = 0;  // lines of a layer in range with an unusable time
  int code = platform::kNoError;   // the OS error code of a failed read
};

// Reads every line of file, block_size bytes at a time (at least 3, so the first block holds a
// whole byte-order mark), into preview: one time per layer, holding on entry the times of the
// layers the file does not name. After a failed read (code) preview is partly written.
CurveTally read_curve_lines(platform::File& file, std::int32_t layer_count,
                            PreviewExposures& preview, std::size_t block_size = kCurveReadBlock);

// Asks for a curve text file and, unless the dialog is cancelled, builds a new preview from the
// layers' exposures and the file's lines, reports and refreshes the list. The preview and
// preview_valid change only when the whole file was read; returns whether it was.
bool import_curve_file(AppState& state, WindowInterface& window);

}  // namespace lumaskop
