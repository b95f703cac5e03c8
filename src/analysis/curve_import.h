#pragma once
// Taking per-layer exposure times from a curve text file: one "layer,seconds" pair per line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/app_state.h"
#include "ui/window.h"

namespace lumaskop {

inline constexpr std::string_view kCurveFileDialogTitle = "Belichtungskurve (TXT) waehlen";
inline constexpr std::string_view kCurveFileDialogPattern =
    "TXT-Dateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*";

// Bytes read from the curve file at a time; memory beyond this grows only with the longest line.
inline constexpr std::size_t kCurveReadBlock = 64 * 1024;

// Applies one line of a curve file to preview: a layer number from 1 to layer_count before the
// first comma and a time after it. Returns whether the line took effect.
bool apply_curve_line(std::string_view line, std::int32_t layer_count, PreviewExposures& preview);

// Asks for a curve text file and, unless the dialog is cancelled, resets the preview to the
// layers' exposures and overwrites it from the file's lines, then reports and refreshes the list.
// Returns true when the whole file was read into the preview.
bool import_curve_file(AppState& state, WindowInterface& window);

}  // namespace lumaskop
