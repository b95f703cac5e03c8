/*
 * Builds the note that follows a failed operating-system call in a message: on Windows only the
 * numeric code, elsewhere the errno value plus a German meaning when one is known.
 */
#include "common/messages.h"

#include "common/text.h"

#ifndef _WIN32
#include <cerrno>
#endif

namespace lumaskop::msg {

#ifdef _WIN32

std::string os_error_piece(int code) {
  return "\n(Windows-Fehlercode: " + format_integer(code) + ")";
}

#else

namespace {

// What the errno values a file operation here can meet mean, in the words of the window.
std::string_view errno_text(int code) {
  // EPERM and EACCES share one text; any code not listed gives an empty view, which os_error_piece
  // reads as "no meaning known".
  switch (code) {
    case ENOENT: return "Datei oder Ordner nicht gefunden";
    case EPERM:
    case EACCES: return "Zugriff verweigert";
    case EIO: return "Ein-/Ausgabefehler des Datentraegers";
    case ENXIO: return "keine normale Datei";
    case EAGAIN: return "von einem anderen Programm gesperrt";
    case ENOMEM: return "nicht genug Arbeitsspeicher";
    case EEXIST: return "existiert bereits";
    case ENOTDIR: return "ein Teil des Pfads ist kein Ordner";
    case EISDIR: return "ist ein Ordner";
    case EMFILE: return "zu viele offene Dateien";
    case ENOSPC: return "kein Platz mehr auf dem Datentraeger";
    case EROFS: return "Datentraeger ist schreibgeschuetzt";
    case ENAMETOOLONG: return "Name zu lang";
    case EDQUOT: return "Speicherkontingent erschoepft";
    default: return {};
  }
}

}  // namespace

std::string os_error_piece(int code) {
  const std::string_view text = errno_text(code);
  // An unlisted code such as 9999 gives "\n(Systemfehler 9999)", with no colon or empty meaning
  // after the number.
  if (text.empty()) return "\n(Systemfehler " + format_integer(code) + ")";
  return "\n(Systemfehler " + format_integer(code) + ": " + std::string(text) + ")";
}

#endif

}  // namespace lumaskop::msg
