// The window program: reads its command line, sets up Qt, builds the main window, opens the
// job named on the command line and runs the command loop until the window is closed.

#include <QApplication>
#include <cstdio>
#include <string>

#include "app/app_state.h"
#include "app/commands.h"
#include "app/window_args.h"
#include "ui/application_setup.h"
#include "ui/main_window.h"

namespace {

int print(std::FILE* to, const std::string& text, int exit_code) {
  const bool written = std::fwrite(text.data(), 1, text.size(), to) == text.size();
  return std::fflush(to) == 0 && written ? exit_code : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using lumaskop::WindowArgs;
  // Read before Qt starts, so that --help, --version and a wrong option need no display.
  const WindowArgs args = lumaskop::parse_window_args(argc, argv);
  switch (args.action) {
    case WindowArgs::Action::help: return print(stdout, lumaskop::window_usage(), 0);
    case WindowArgs::Action::version: return print(stdout, lumaskop::window_version(), 0);
    case WindowArgs::Action::usage_error:
      return print(stderr, "lumaskop: " + args.error + "\n\n" + lumaskop::window_usage(), 2);
    case WindowArgs::Action::run: break;
  }

  QApplication app(argc, argv);
  lumaskop::prepare_application(app);

  lumaskop::AppState state;
  lumaskop::MainWindow window;
  window.show();
  if (!args.file.empty()) {
    window.remember_chosen_file(args.file);
    lumaskop::open_start_file(state, window, args.file);
  }
  return lumaskop::run_command_loop(state, window);
}
