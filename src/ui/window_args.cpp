#include "ui/window_args.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "common/version.h"

namespace lumaskop {
namespace {

// Qt's own command-line options that take a value in the next argument, and those that
// stand alone (QGuiApplication, QApplication and the X11 platform plugin read them).
constexpr std::string_view kQtOptionsWithValue[] = {"platform",
                                                    "platformpluginpath",
                                                    "platformtheme",
                                                    "plugin",
                                                    "qwindowgeometry",
                                                    "geometry",
                                                    "qwindowtitle",
                                                    "title",
                                                    "qwindowicon",
                                                    "icon",
                                                    "session",
                                                    "style",
                                                    "stylesheet",
                                                    "display",
                                                    "name",
                                                    "visual"};
constexpr std::string_view kQtFlags[] = {"reverse", "nograb",      "dograb",
                                         "sync",    "widgetcount", "testability"};
// Qt's options that carry their value after "=".
constexpr std::string_view kQtOptionsWithEquals[] = {"style", "stylesheet", "qmljsdebugger"};

template <std::size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// How many arguments a Qt option at argv[i] takes up (1 or 2), or 0 when it is not one of Qt's.
int qt_option_length(std::string_view arg) {
  // Qt reads "--name" like "-name".
  std::string_view name = arg.substr(arg.size() > 2 && arg[1] == '-' ? 2 : 1);
  if (auto eq = name.find('='); eq != std::string_view::npos)
    return listed(kQtOptionsWithEquals, name.substr(0, eq)) ? 1 : 0;
  if (listed(kQtFlags, name)) return 1;
  if (listed(kQtOptionsWithValue, name)) return 2;
  return 0;
}

WindowArgs usage_error(std::string error) {
  WindowArgs args;
  args.action = WindowArgs::Action::usage_error;
  args.error = std::move(error);
  return args;
}

}  // namespace

WindowArgs parse_window_args(int argc, const char* const* argv) {
  WindowArgs args;
  args.qt_argc = argc;
  bool have_file = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool option = !options_done && arg.size() > 1 && arg[0] == '-';
    if (option && arg == "--") {
      options_done = true;
      args.qt_argc = i;
      continue;
    }
    if (option && arg == "--help") return WindowArgs{WindowArgs::Action::help, {}, {}, 0};
    if (option && arg == "--version") return WindowArgs{WindowArgs::Action::version, {}, {}, 0};
    if (option) {
      const int length = qt_option_length(arg);
      if (length == 0) return usage_error("unknown option " + std::string(arg));
      i += length - 1;
      continue;
    }
    if (have_file) return usage_error("only one FILE can be opened");
    if (arg.empty()) return usage_error("FILE must not be empty");
    args.file = std::string(arg);
    have_file = true;
  }
  return args;
}

std::string window_usage() {
  return "Usage:\n"
         "  lumaskop [FILE]\n"
         "  lumaskop --help | --version\n"
         "\n"
         "Opens the Lumaskop window; with FILE, that GOO print job is opened at start as the\n"
         "button \"GOO-Datei oeffnen...\" opens it. Qt's own options (-platform, -style, ...)\n"
         "are accepted as well.\n"
         "Exit codes: 0 the window was closed, 1 no graphical session (lumaskop-cli needs\n"
         "none), 2 wrong usage.\n";
}

std::string window_version() {
  return std::string("lumaskop ") + kVersion + " (" + kProductTitle + ")\n";
}

CommandOutcome open_start_file(AppState& state, WindowInterface& window, const std::string& file) {
  std::error_code ec;
  // file is UTF-8 on every system; a narrow path or string() would be the ANSI code page on
  // Windows.
  const std::filesystem::path name(std::u8string(file.begin(), file.end()));
  const std::u8string absolute = std::filesystem::absolute(name, ec).u8string();
  // Without a current folder the name is tried as given; the open then says what is wrong.
  return open_slice_path(state, window, ec ? file : std::string(absolute.begin(), absolute.end()));
}

}  // namespace lumaskop
