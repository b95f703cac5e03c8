#pragma once
// The window program's command line: an optional job to open at start, --help and --version.
// Qt's own options (-platform, -style, ...) pass through to Qt.

#include <string>

#include "app/commands.h"
#include "app/window_port.h"
#include "model/app_state.h"

namespace lumaskop {

struct WindowArgs {
  enum class Action { run, help, version, usage_error };
  Action action = Action::run;
  std::string file;   // run: the job to open at start; empty for none
  std::string error;  // usage_error: what is wrong, for the message before the usage
  // run: how many leading arguments (the program's name included) are Qt's to read; what
  // follows "--" is the user's alone and never reaches Qt.
  int qt_argc = 0;
};

// Reads argv[1 .. argc - 1]. Qt's options are passed over with their values; "--" ends the
// options, so a file name may then start with "-".
WindowArgs parse_window_args(int argc, const char* const* argv);

// The usage text, ending in "\n".
std::string window_usage();
// The version line, ending in "\n".
std::string window_version();

// Opens file at start as the open button opens a chosen one (the same messages when it
// fails); a relative path is taken from the current folder.
CommandOutcome open_start_file(AppState& state, WindowInterface& window, const std::string& file);

}  // namespace lumaskop
