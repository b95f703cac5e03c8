// The piece that names a failed system call's error: on Linux the errno with its meaning in
// German, on Windows the Windows error code as it always was.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/messages.h"

namespace lumaskop {
namespace {

struct Case {
  int code;
  std::string want;
};

#ifdef _WIN32

TEST(OsErrorPiece, WindowsCodes) {
  const std::vector<Case> cases = {
      {2, "\n(Windows-Fehlercode: 2)"},   {5, "\n(Windows-Fehlercode: 5)"},
      {32, "\n(Windows-Fehlercode: 32)"}, {112, "\n(Windows-Fehlercode: 112)"},
      {0, "\n(Windows-Fehlercode: 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(msg::os_error_piece(c.code), c.want);
  }
}

#elif defined(__linux__)

TEST(OsErrorPiece, LinuxCodesWithTheirMeaning) {
  const std::vector<Case> cases = {
      {2, "\n(Systemfehler 2: Datei oder Ordner nicht gefunden)"},
      {1, "\n(Systemfehler 1: Zugriff verweigert)"},
      {13, "\n(Systemfehler 13: Zugriff verweigert)"},
      {5, "\n(Systemfehler 5: Ein-/Ausgabefehler des Datentraegers)"},
      {6, "\n(Systemfehler 6: keine normale Datei)"},
      {11, "\n(Systemfehler 11: von einem anderen Programm gesperrt)"},
      {12, "\n(Systemfehler 12: nicht genug Arbeitsspeicher)"},
      {17, "\n(Systemfehler 17: existiert bereits)"},
      {20, "\n(Systemfehler 20: ein Teil des Pfads ist kein Ordner)"},
      {21, "\n(Systemfehler 21: ist ein Ordner)"},
      {24, "\n(Systemfehler 24: zu viele offene Dateien)"},
      {28, "\n(Systemfehler 28: kein Platz mehr auf dem Datentraeger)"},
      {30, "\n(Systemfehler 30: Datentraeger ist schreibgeschuetzt)"},
      {36, "\n(Systemfehler 36: Name zu lang)"},
      {122, "\n(Systemfehler 122: Speicherkontingent erschoepft)"},
      // Codes without a text of their own.
      {3, "\n(Systemfehler 3)"},
      {32, "\n(Systemfehler 32)"},
      {0, "\n(Systemfehler 0)"},
      {-1, "\n(Systemfehler -1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(msg::os_error_piece(c.code), c.want);
  }
}

#endif

}  // namespace
}  // namespace lumaskop
