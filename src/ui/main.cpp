// The window program: reads its command line, sets up Qt, builds the main window, opens the
// job named on the command line and runs the command loop until the window is closed.

#include <QApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/program_args.h"
#include "model/app_state.h"
#include "platform/stop_signals.h"
#include "ui/application_setup.h"
#include "ui/main_window.h"
#include "ui/window_args.h"

namespace {

int print(std::FILE* to, const std::string& text, int exit_code) {
  const bool written = std::fwrite(text.data(), 1, text.size(), to) == text.size();
  return std::fflush(to) == 0 && written ? exit_code : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using lumaskop::WindowArgs;
  // Read as UTF-8, as the command-line program reads its arguments: on Windows argv is in the
  // ANSI code page and cannot name every job.
  const std::vector<std::string> utf8_args = lumaskop::program_arguments(argc, argv);
  std::vector<const char*> utf8_argv;
  for (const std::string& a : utf8_args) utf8_argv.push_back(a.c_str());
  // Read before Qt starts, so that --help, --version and a wrong option need no display.
  const WindowArgs args =
      lumaskop::parse_window_args(static_cast<int>(utf8_argv.size()), utf8_argv.data());
  switch (args.action) {
    case WindowArgs::Action::help: return print(stdout, lumaskop::window_usage(), 0);
    case WindowArgs::Action::version: return print(stdout, lumaskop::window_version(), 0);
    case WindowArgs::Action::usage_error:
      return print(stderr, "lumaskop: " + args.error + "\n\n" + lumaskop::window_usage(), 2);
    case WindowArgs::Action::run: break;
  }

  // Qt sees the arguments before "--" only: a job named "-reverse" after it is just a name.
  int qt_argc = std::min(args.qt_argc, argc);
  std::vector<char*> qt_argv(argv, argv + qt_argc);
  qt_argv.push_back(nullptr);
  std::optional<QApplication> app;
  lumaskop::start_application_or_exit(qt_argc, qt_argv.data(), app);

  // Installed before the private settings folder exists, so that no stop signal can leave it
  // behind; the signals are taken in the event loop, never inside the handler.
  const int signal_fd = lumaskop::platform::watch_stop_signals();
  lumaskop::prepare_application(*app);

  int stop_signal = 0;
  lumaskop::AppState state;
  int result = 0;
  {
    lumaskop::MainWindow window;
    std::optional<QSocketNotifier> stop_notifier;
    if (signal_fd >= 0) {
      stop_notifier.emplace(signal_fd, QSocketNotifier::Read);
      QObject::connect(&*stop_notifier, &QSocketNotifier::activated, &window, [&] {
        const int sig = lumaskop::platform::take_stop_signal();
        if (sig == 0 || stop_signal != 0) return;
        stop_signal = sig;
        window.end_for_signal();
      });
    }
    window.show();
    if (!args.file.empty()) {
      window.remember_chosen_file(args.file);
      lumaskop::open_start_file(state, window, args.file);
    }
    result = lumaskop::run_command_loop(state, window);
  }
  if (stop_signal == 0) return result;
  lumaskop::discard_private_settings();
  app.reset();
  lumaskop::platform::end_by_signal(stop_signal);
}
