#pragma once
// What the program sets up on its QApplication before it builds the window.

#include <QApplication>
#include <optional>

namespace lumaskop {

// Fixes number formatting to "." whatever the user's regional settings (QApplication has just
// loaded them), and loads Qt's own German texts so that its dialogs read "Ja", "Nein",
// "Abbrechen". Returns whether the translations were found; the program runs without them.
// Also gives every window and dialog the program's icon and names its desktop entry, and
// keeps Qt's own settings (the file dialog's) from outliving the run.
bool prepare_application(QApplication& app);

// Removes the private folder of Qt's settings now, for a program that ends without running
// its static destructors.
void discard_private_settings();

// A line for standard error when the window system cannot be reached, naming lumaskop-cli.
const char* no_display_text();

// Constructs app's QApplication from argc and argv; when no window system can be reached,
// writes no_display_text() to standard error and ends the process with exit code 1 instead of
// Qt's abort. Qt's own messages from the attempt are passed on only when it succeeded.
void start_application_or_exit(int& argc, char** argv, std::optional<QApplication>& app);

}  // namespace lumaskop
