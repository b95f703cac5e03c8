// lumaskop-cli: the window's commands for scripts and batch work.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/views.h"
#include "app/commands.h"
#include "cli/cli_window.h"

namespace lumaskop::cli {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage:\n"
    "  lumaskop-cli info   FILE\n"
    "  lumaskop-cli layers FILE [CURVE]\n"
    "  lumaskop-cli report FILE [--output-dir DIR]\n"
    "  lumaskop-cli patch  FILE CURVE [--yes] [--output-dir DIR]\n"
    "  lumaskop-cli --help | --version\n"
    "\n"
    "CURVE:  --curve linear|gamma|file  [--start T] [--end T] [--from T] [--to T] [--gamma T]\n"
    "        [--curve-file PATH]   (required with --curve file)\n"
    "\n"
    "info    prints the header summary of FILE.\n"
    "layers  prints one tab-separated line per layer; with CURVE the last column is the\n"
    "        computed or imported preview.\n"
    "report  writes the CSV layer report and prints its path.\n"
    "patch   backs FILE up, writes the curve into it and prints the backup's path.\n"
    "        A read-only FILE is made writable only with --yes.\n"
    "Backups and reports go to the Downloads folder, or to DIR with --output-dir.\n"
    "Exit codes: 0 done, 1 failed or refused, 2 wrong usage.\n";

struct Args {
  std::string command;
  std::string file;
  std::optional<std::string> curve;
  std::array<std::optional<std::string>, 5> fields;  // start, end, from, to, gamma
  std::optional<std::string> curve_file;
  std::optional<std::string> output_dir;
  bool yes = false;
};

struct UsageError {
  std::string text;
};

int usage_error(const std::string& text) {
  std::string out = "lumaskop-cli: " + text + "\n\n" + kUsage;
  std::fwrite(out.data(), 1, out.size(), stderr);
  return kExitUsage;
}

bool write_stdout(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// Parses argv into args; returns an error text for wrong usage.
std::optional<std::string> parse(int argc, char** argv, Args& args) {
  std::vector<std::string_view> positional;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (options_done || a.size() < 2 || a.substr(0, 2) != "--") {
      positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    std::string_view name = a;
    std::optional<std::string> inline_value;
    if (auto eq = a.find('='); eq != std::string_view::npos) {
      name = a.substr(0, eq);
      inline_value = std::string(a.substr(eq + 1));
    }
    if (name == "--yes") {
      if (inline_value) return "--yes takes no value";
      args.yes = true;
      continue;
    }
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string>* slot = nullptr;
    if (name == "--curve") slot = &args.curve;
    else if (name == "--start") slot = &args.fields[0];
    else if (name == "--end") slot = &args.fields[1];
    else if (name == "--from") slot = &args.fields[2];
    else if (name == "--to") slot = &args.fields[3];
    else if (name == "--gamma") slot = &args.fields[4];
    else if (name == "--curve-file") slot = &args.curve_file;
    else if (name == "--output-dir") slot = &args.output_dir;
    else return "unknown option " + std::string(name);
    auto v = value();
    if (!v) return std::string(name) + " needs a value";
    *slot = std::move(v);
  }
  if (positional.empty()) return "no command given";
  args.command = std::string(positional[0]);
  if (args.command != "info" && args.command != "layers" && args.command != "report" &&
      args.command != "patch") {
    return "unknown command " + args.command;
  }
  if (positional.size() < 2) return args.command + " needs a FILE";
  if (positional.size() > 2) return "unexpected argument " + std::string(positional[2]);
  args.file = std::string(positional[1]);
  if (args.file.empty()) return "FILE must not be empty";

  bool curve_options = args.curve || args.curve_file;
  for (const auto& f : args.fields) curve_options = curve_options || f.has_value();
  const bool takes_curve = args.command == "layers" || args.command == "patch";
  if (curve_options && !takes_curve) return args.command + " takes no curve options";
  if (curve_options && !args.curve) return "curve options need --curve";
  if (args.command == "patch" && !args.curve) return "patch needs a curve (--curve)";
  if (args.curve && *args.curve != "linear" && *args.curve != "gamma" && *args.curve != "file") {
    return "--curve must be linear, gamma or file";
  }
  if (args.curve && *args.curve == "file" && !args.curve_file) return "--curve file needs --curve-file";
  if (args.curve_file && args.curve && *args.curve != "file") return "--curve-file goes with --curve file";
  if (args.curve_file && args.curve_file->empty()) return "--curve-file must not be empty";
  if (args.yes && args.command != "patch") return "--yes goes with patch";
  if (args.output_dir && args.command != "patch" && args.command != "report") {
    return "--output-dir goes with report and patch";
  }
  return std::nullopt;
}

// Prints the title line and one line per layer of the state, as the list shows them, one
// line at a time; false when a write failed.
bool write_layer_lines(const AppState& state) {
  std::string line;
  for (int c = 0; c < kLayerColumnCount; ++c) {
    if (c) line += '\t';
    line += kLayerColumnTitles[static_cast<std::size_t>(c)];
  }
  line += '\n';
  if (!write_stdout(line)) return false;
  const std::size_t n = listed_layer_count(state);
  for (std::size_t i = 0; i < n; ++i) {
    const LayerRow row = layer_row(state, i);
    line.clear();
    for (int c = 0; c < kLayerColumnCount; ++c) {
      if (c) line += '\t';
      line += layer_cell_text(row, c, state.preview_valid);
    }
    line += '\n';
    if (!write_stdout(line)) return false;
  }
  return true;
}

int run(const Args& args) {
  AppState state;
  CliWindow window;
  window.answer_yes = args.yes;
  if (!open_slice_path(state, window, args.file).done) return kExitFailed;

  if (args.curve) {
    window.curve = *args.curve == "linear" ? static_cast<int>(CurveType::Linear)
                   : *args.curve == "gamma" ? static_cast<int>(CurveType::Gamma)
                                            : static_cast<int>(CurveType::FromTextFile);
    window.given_fields = args.fields;
    if (args.curve_file) window.file_answers.push_back(*args.curve_file);
    if (!ComputeCurve(state, window).done) return kExitFailed;
  }

  CommandOptions options;
  if (args.output_dir) options.output_dir = *args.output_dir;

  bool written = false;
  if (args.command == "info") {
    written = write_stdout(window.summary + "\n");
  } else if (args.command == "layers") {
    written = write_layer_lines(state);
  } else {
    CommandOutcome done = args.command == "report" ? ExportReport(state, window, options)
                                                   : WritePatch(state, window, options);
    if (!done.done) return kExitFailed;
    written = write_stdout(done.written_path + "\n");
  }
  if (!written || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "lumaskop-cli: writing to standard output failed: %s\n",
                 std::strerror(errno));
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace
}  // namespace lumaskop::cli

int main(int argc, char** argv) {
  using namespace lumaskop::cli;
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    return write_stdout(kUsage) ? kExitDone : kExitFailed;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    return write_stdout("lumaskop-cli 6.0.0 (Lumaskop v6)\n") ? kExitDone : kExitFailed;
  }
  Args args;
  if (auto error = parse(argc, argv, args)) return usage_error(*error);
  return run(args);
}
