#pragma once
// What the program sets up on its QApplication before it builds the window.

class QApplication;

namespace lumaskop {

// Fixes number formatting to "." whatever the user's regional settings (QApplication has just
// loaded them), and loads Qt's own German texts so that its dialogs read "Ja", "Nein",
// "Abbrechen". Returns whether the translations were found; the program runs without them.
// Also gives every window and dialog the program's icon and names its desktop entry, and
// keeps Qt's own settings (the file dialog's) from outliving the run.
bool prepare_application(QApplication& app);

}  // namespace lumaskop
