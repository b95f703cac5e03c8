#pragma once
// Message titles and texts that more than one command shows.

#include <string>
#include <string_view>

namespace lumaskop::msg {

inline constexpr std::string_view kTitleError = "Fehler";
inline constexpr std::string_view kTitleHint = "Hinweis";
inline constexpr std::string_view kTitleDone = "Fertig";
inline constexpr std::string_view kTitleCurveLoaded = "Kurve geladen";
inline constexpr std::string_view kTitleReadOnly = "Schreibgeschuetzt";

inline constexpr std::string_view kLoadFileFirst = "Bitte zuerst eine .goo-Datei laden.";
inline constexpr std::string_view kComputeCurveFirst =
    "Bitte zuerst eine Belichtungskurve berechnen/laden (Vorschau).";

inline constexpr std::string_view kAllFilesFilter = "Alle Dateien (*.*)|*.*";

// The piece "\n(Windows-Fehlercode: N)" that follows a failed operating-system call.
std::string os_error_piece(int code);

}  // namespace lumaskop::msg
