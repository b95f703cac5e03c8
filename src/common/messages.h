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

// The piece that follows a failed operating-system call with its error code N: on Windows
// "\n(Windows-Fehlercode: N)"; elsewhere N is an errno value and the piece is
// "\n(Systemfehler N: T)" with T saying in German what N means, or "\n(Systemfehler N)" for a
// code without such a text.
std::string os_error_piece(int code);

}  // namespace lumaskop::msg
