#pragma once
// The curve import command: a curve text file chosen in a dialog becomes the preview.

#include <string>
#include <string_view>

#include "app/window_port.h"
#include "model/app_state.h"

namespace lumaskop {

inline constexpr std::string_view kCurveFileDialogTitle = "Belichtungskurve (TXT) waehlen";
inline constexpr std::string_view kCurveFileDialogPattern =
    "TXT-Dateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*";

// Imports the curve text file at path, or one the dialog asks for when path is empty, and,
// unless the dialog is cancelled, builds a new preview from the
// layers' exposures and the file's lines, reports and refreshes the list. The preview and
// preview_valid change only when the whole file was read; returns whether it was.
bool import_curve_file(AppState& state, WindowInterface& window, const std::string& path);

}  // namespace lumaskop
