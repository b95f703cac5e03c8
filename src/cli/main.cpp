// lumaskop-cli: the window's commands for scripts and batch work.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/areas.h"
#include "analysis/views.h"
#include "app/cmd_check.h"
#include "app/cmd_layer_areas.h"
#include "app/cmd_plot.h"
#include "app/cmd_render.h"
#include "app/commands.h"
#include "cli/cli_window.h"
#include "common/messages.h"
#include "common/text.h"
#include "common/version.h"
#include "platform/file.h"
#include "platform/stop_signals.h"

namespace lumaskop::cli {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Which curve options a subcommand takes.
enum class CurveUse { none, optional, required };

// One subcommand: its synopsis, its line in the overall help, its own help text, and the options
// it takes. Adding a subcommand is one entry here (and its work in run()).
struct Subcommand {
  std::string_view name;
  std::string_view synopsis;
  std::string_view summary;      // continuation lines indented by eight spaces
  std::string_view description;  // the body of `lumaskop-cli NAME --help`
  CurveUse curve = CurveUse::none;
  bool output_dir = false;
  bool yes = false;
  bool output = false;                    // --output PATH, required
  bool field = false;                     // --field F
  bool delay_mode = false;                // --delay-mode 0|1
  bool area = false;                      // --area
  bool render = false;                    // LAYER or --preview small|big
  std::string_view second_synopsis = {};  // another form of the same subcommand
};

constexpr Subcommand kSubcommands[] = {
    {"info", "FILE [--area]",
     "prints the header summary of FILE; --area adds volume and largest area.",
     "Prints the header summary of FILE exactly as the window's summary area shows it.\n"
     "--area reads every layer image once and adds \"Volumen berechnet: V ml\" and\n"
     "\"Groesste Flaeche: A mm2 (Schicht N)\". A damaged layer adds nothing to them: its\n"
     "problems go to stderr as check prints them, and the exit code is 1. A header\n"
     "without a usable pixel size (screen size / resolution) makes both \"-\": a line on\n"
     "stderr says why, and the exit code is 1.\n",
     CurveUse::none, false, false, false, false, false, true},
    {"layers", "FILE [--field F] [CURVE] [--area]",
     "prints one tab-separated line per layer; with CURVE the last column is the\n"
     "        computed or imported preview; --area adds each layer's area and lit pixels.",
     "Prints a line of the six list column titles, then one tab-separated line per layer\n"
     "with the texts the window's list shows. Without CURVE the last column is \"-\";\n"
     "with CURVE it is the computed or imported preview.\n"
     "With --field F (other than exposure) four columns: \"Schicht\", \"Z (mm)\", the\n"
     "field's stored value (\"<label> alt\") and its new one (\"<label> neu\").\n"
     "--area reads every layer image once and adds two columns: \"Flaeche (mm2)\", the\n"
     "cured area (grey values / 255 x the area of a pixel), and \"Pixel\", the pixels that\n"
     "are lit. A damaged layer shows \"-\" in both; its problems go to stderr as check\n"
     "prints them, and the exit code is 1. A header without a usable pixel size (screen\n"
     "size / resolution) makes both \"-\" on every line without reading the images: a\n"
     "line on stderr says why, and the exit code is 1.\n",
     CurveUse::optional, false, false, false, true, false, true},
    {"report", "FILE [--output-dir DIR]", "writes the CSV layer report and prints its path.",
     "Writes the CSV layer report of FILE as <name>_report_<n>.csv into the Downloads\n"
     "folder (or DIR) and prints its path. An existing file is never replaced.\n",
     CurveUse::none, true},
    {"patch", "FILE [--field F] CURVE [--delay-mode 0|1] [--yes] [--output-dir DIR]",
     "backs FILE up, writes the curve into it and prints the backup's path.\n"
     "        A read-only FILE is made writable only with --yes.",
     "Copies FILE to <name>_backup_<n>.goo in the Downloads folder (or DIR), writes the\n"
     "curve's exposure times (or, with --field F, that field's values) into FILE in place\n"
     "and prints the backup's path. A read-only FILE is made writable only with --yes;\n"
     "without it the patch stops (exit 1) and the backup stays.\n"
     "Distances are never written. The waits act only in delay mode 1, the off time only in\n"
     "mode 0: when FILE's mode does not fit the field, the patch is refused (exit 1, nothing\n"
     "written) unless --delay-mode gives the fitting mode. --delay-mode 0|1 sets the mode\n"
     "with any patch, in the same write.\n",
     CurveUse::required, true, true, false, true, true},
    {"check", "FILE",
     "reads all of FILE strictly and prints one line per problem; exit code 1 when\n"
     "        there are problems.",
     "Reads all of FILE from front to back without loading it: the header's marker,\n"
     "delimiters, layer count, resolution and layer-area offset; every layer record's\n"
     "exposure time, delimiters, image marker, checksum and run-length image, which must\n"
     "give exactly width x height pixels; the 11-byte ending and nothing after it. A GOO V5\n"
     "file, or one that another program changes while it is read, never passes. Prints one\n"
     "line per problem (\"Schicht N: ... (Byte-Offset X)\", \"Header: ...\", \"Dateiende:\n"
     "...\"), at most 100, then \"OK: N Schichten geprueft, keine Fehler.\" or \"FEHLER: K\n"
     "Probleme gefunden.\"\n"
     "A note tells when the header's advance mode is 0 (the printer ignores the per-layer\n"
     "times). Exit code 1 also when problems were found.\n"},
    {"plot", "FILE [--field F] [CURVE] --output PATH.svg",
     "writes the exposure chart as an SVG file and prints its path.",
     "Writes the exposure chart of FILE (\"Belichtung alt (s)\" per layer and, with CURVE,\n"
     "\"Belichtung neu (s)\") as a standalone SVG file at PATH and prints PATH. With\n"
     "--field F the chart shows that field's values. An existing file is never replaced; a\n"
     "folder, pipe, device or dangling link at PATH is named.\n",
     CurveUse::optional, false, false, true, true},
    {"render", "FILE LAYER --output PATH.png",
     "writes layer LAYER (1 to N) or a header preview as a PNG file and prints its path.",
     "Writes layer LAYER (1 to the layer count) of FILE as an 8-bit grey PNG with exactly\n"
     "the grey values stored in the job, or with --preview the header's small (116 x 116)\n"
     "or big (290 x 290) preview as an 8-bit RGB PNG, at PATH, and prints PATH. An\n"
     "existing file is never replaced. A layer outside the job or a damaged layer image\n"
     "is refused (exit 1) and leaves no file behind.\n",
     CurveUse::none, false, false, true, false, false, false, true,
     "FILE --preview small|big --output PATH.png"},
};

constexpr std::string_view kCurveUsage =
    "CURVE:  --curve linear|gamma|file|steps  [--start T] [--end T] [--from T] [--to T]\n"
    "        [--gamma T]  [--curve-file PATH]   (required with --curve file)\n"
    "        [--steps N]   (with --curve steps; default 5)\n";
constexpr std::string_view kCurveValues =
    "T values are read as the window reads its fields: \"12,5\" is 12.5; defaults are what\n"
    "the fields show after an open.\n"
    "--curve steps makes N equal bands of layers from --from to --to, the first at --start,\n"
    "the last at --end and the ones between evenly spaced; N lies in 1..(to - from + 1).\n";
constexpr std::string_view kFieldUsage =
    "F:      exposure, off-time, wait-before-lift, wait-after-lift, wait-after-retract,\n"
    "        lift-speed, lift-speed-2, retract-speed, retract-speed-2, pwm, lift-distance,\n"
    "        lift-distance-2, retract-distance, retract-distance-2 (distances: not for patch);\n"
    "        the curve's start and end default to the field's bottom and normal header value.\n";
constexpr std::string_view kExitCodes = "Exit codes: 0 done, 1 failed or refused, 2 wrong usage.\n";

const Subcommand* find_subcommand(std::string_view name) {
  for (const Subcommand& c : kSubcommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string usage() {
  std::string out = "Usage:\n";
  for (const Subcommand& c : kSubcommands) {
    std::string name(c.name);
    name.resize(std::max<std::size_t>(name.size(), 6), ' ');
    out += "  lumaskop-cli " + name + " " + std::string(c.synopsis) + "\n";
    if (!c.second_synopsis.empty()) {
      out += "  lumaskop-cli " + name + " " + std::string(c.second_synopsis) + "\n";
    }
  }
  out += "  lumaskop-cli SUBCOMMAND --help\n  lumaskop-cli --help | --version\n\n";
  out += kCurveUsage;
  out += kFieldUsage;
  out += "\n";
  for (const Subcommand& c : kSubcommands) {
    std::string name(c.name);
    name.resize(std::max<std::size_t>(name.size() + 1, 8), ' ');
    out += name + std::string(c.summary) + "\n";
  }
  out += "Backups and reports go to the Downloads folder, or to DIR with --output-dir.\n";
  out += kExitCodes;
  return out;
}

std::string subcommand_usage(const Subcommand& c) {
  std::string out =
      "Usage: lumaskop-cli " + std::string(c.name) + " " + std::string(c.synopsis) + "\n";
  if (!c.second_synopsis.empty()) {
    out +=
        "       lumaskop-cli " + std::string(c.name) + " " + std::string(c.second_synopsis) + "\n";
  }
  out += "\n" + std::string(c.description);
  if (c.curve != CurveUse::none) out += "\n" + std::string(kCurveUsage) + std::string(kCurveValues);
  if (c.field) out += "\n" + std::string(kFieldUsage);
  if (c.output_dir)
    out += "\n--output-dir DIR  puts the file into DIR instead of the Downloads folder.\n";
  return out + "\n" + std::string(kExitCodes);
}

struct Args {
  std::string command;
  const Subcommand* sub = nullptr;
  bool help = false;  // SUBCOMMAND --help
  std::string file;
  std::optional<std::string> curve;
  std::array<std::optional<std::string>, 5> fields;  // start, end, from, to, gamma
  std::optional<std::string> curve_file;
  std::optional<std::string> steps;
  std::optional<std::string> output_dir;
  std::optional<std::string> output;
  std::optional<std::string> field;
  std::optional<std::string> delay_mode;
  bool yes = false;
  bool area = false;
  std::optional<std::string> preview;       // small or big
  std::int64_t layer = 0;                   // render's LAYER, without --preview
  std::optional<std::string> layer_beyond;  // a LAYER beyond every whole number type
};

struct UsageError {
  std::string text;
};

int usage_error(const std::string& text) {
  std::string out = "lumaskop-cli: " + text + "\n\n" + usage();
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
    if (name == "--yes" || name == "--help" || name == "--area") {
      if (inline_value) return std::string(name) + " takes no value";
      (name == "--yes" ? args.yes : name == "--help" ? args.help : args.area) = true;
      continue;
    }
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      // An option in the value's place means the value is missing, not that it is "--x".
      if (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--")) return std::nullopt;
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
    else if (name == "--steps") slot = &args.steps;
    else if (name == "--output-dir") slot = &args.output_dir;
    else if (name == "--output") slot = &args.output;
    else if (name == "--field") slot = &args.field;
    else if (name == "--delay-mode") slot = &args.delay_mode;
    else if (name == "--preview") slot = &args.preview;
    else return "unknown option " + std::string(name);
    auto v = value();
    if (!v) return std::string(name) + " needs a value";
    *slot = std::move(v);
  }
  if (positional.empty()) return "no command given";
  args.command = std::string(positional[0]);
  args.sub = find_subcommand(args.command);
  if (args.sub == nullptr) return "unknown command " + args.command;
  if (args.help) return std::nullopt;
  if (positional.size() < 2) return args.command + " needs a FILE";
  const bool layer_argument = args.sub->render && !args.preview;
  if (positional.size() > (layer_argument ? 3u : 2u)) {
    return "unexpected argument " + std::string(positional[layer_argument ? 3 : 2]);
  }
  args.file = std::string(positional[1]);
  if (args.file.empty()) return "FILE must not be empty";
  if (layer_argument) {
    if (positional.size() < 3) return args.command + " needs a LAYER or --preview small|big";
    const std::string_view text = positional[2];
    const char* first = text.data() + (text.starts_with('+') ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), args.layer);
    if (end != text.data() + text.size() || first == end) return "LAYER must be a whole number";
    // A whole number too long for any file is refused as outside its layers, once it is open.
    if (ec == std::errc::result_out_of_range) args.layer_beyond = std::string(text);
    else if (ec != std::errc()) return "LAYER must be a whole number";
  }

  bool curve_options = args.curve || args.curve_file || args.steps;
  for (const auto& f : args.fields) curve_options = curve_options || f.has_value();
  if (curve_options && args.sub->curve == CurveUse::none)
    return args.command + " takes no curve options";
  if (curve_options && !args.curve) return "curve options need --curve";
  if (args.sub->curve == CurveUse::required && !args.curve) {
    return args.command + " needs a curve (--curve)";
  }
  if (args.curve && *args.curve != "linear" && *args.curve != "gamma" && *args.curve != "file" &&
      *args.curve != "steps") {
    return "--curve must be linear, gamma, file or steps";
  }
  if (args.steps && args.curve && *args.curve != "steps") return "--steps goes with --curve steps";
  if (args.curve && *args.curve == "file" && !args.curve_file)
    return "--curve file needs --curve-file";
  if (args.curve_file && args.curve && *args.curve != "file")
    return "--curve-file goes with --curve file";
  if (args.curve_file && args.curve_file->empty()) return "--curve-file must not be empty";
  if (args.yes && !args.sub->yes) return args.command + " takes no --yes";
  if (args.output_dir && !args.sub->output_dir) return args.command + " takes no --output-dir";
  if (args.output && !args.sub->output) return args.command + " takes no --output";
  if (args.sub->output && !args.output) return args.command + " needs --output PATH";
  if (args.output && args.output->empty()) return "--output must not be empty";
  if (args.field && !args.sub->field) return args.command + " takes no --field";
  if (args.field && !field_by_cli_name(*args.field)) return "unknown field " + *args.field;
  if (args.delay_mode && !args.sub->delay_mode) return args.command + " takes no --delay-mode";
  if (args.delay_mode && *args.delay_mode != "0" && *args.delay_mode != "1") {
    return "--delay-mode must be 0 or 1";
  }
  if (args.area && !args.sub->area) return args.command + " takes no --area";
  if (args.preview && !args.sub->render) return args.command + " takes no --preview";
  if (args.preview && *args.preview != "small" && *args.preview != "big") {
    return "--preview must be small or big";
  }
  return std::nullopt;
}

// The list columns `layers` prints: all six for the exposure; for another field the layer,
// Z, the field's stored value and its new one.
constexpr int kFieldColumns[] = {0, 1, 2, 5};

// The title line of `layers`, with the two area columns when asked for.
std::string layer_title_line(const AppState& state, bool area) {
  const LayerField f = state.chosen.field;
  std::string line;
  if (f == LayerField::exposure) {
    for (int c = 0; c < kLayerColumnCount; ++c) {
      if (c) line += '\t';
      line += kLayerColumnTitles[static_cast<std::size_t>(c)];
    }
  } else {
    for (int c : kFieldColumns) {
      if (c) line += '\t';
      line += layer_column_title(c, f);
    }
  }
  if (area) line += "\tFlaeche (mm2)\tPixel";
  return line + '\n';
}

// Layer i's line as the list shows it, without its line end.
void append_layer_cells(const AppState& state, std::size_t i, std::string& line) {
  const LayerRow row = layer_row(state, i);
  const LayerField f = state.chosen.field;
  if (f == LayerField::exposure) {
    for (int c = 0; c < kLayerColumnCount; ++c) {
      if (c) line += '\t';
      line += layer_cell_text(row, c, state.preview_valid);
    }
    return;
  }
  for (int c : kFieldColumns) {
    if (c) line += '\t';
    line += layer_cell_text(row, c, state.preview_valid, f);
  }
}

// Prints the title line and one line per layer of the state, as the list shows them, one
// line at a time; false when a write failed.
bool write_layer_lines(const AppState& state) {
  if (!write_stdout(layer_title_line(state, false))) return false;
  std::string line;
  const std::size_t n = listed_layer_count(state);
  for (std::size_t i = 0; i < n; ++i) {
    line.clear();
    append_layer_cells(state, i, line);
    line += '\n';
    if (!write_stdout(line)) return false;
  }
  return true;
}

bool write_stderr(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stderr) == text.size();
}

// How `layers --area` and `info --area` went: whether stdout took every line, and the exit
// code the walk asks for.
struct AreaRun {
  bool written = true;
  int code = kExitDone;
};

// The exit code after a walk, with its problem lines sent to stderr.
int finish_walk(const AppState& state, const AreaWalk& walk) {
  write_stderr(walk.problems);
  return walk.complete(state) ? kExitDone : kExitFailed;
}

// A run whose header leaves every area unknown: the line that says why goes to stderr, and
// the run fails.
AreaRun finish_unknown_areas(std::string_view line, AreaRun run) {
  write_stderr(std::string(line) + "\n");
  run.code = kExitFailed;
  return run;
}

// Prints the layer lines with each layer's area and lit pixels, each line as soon as the
// walk has read its layer; a layer whose image cannot be read shows "-" in both, and so does
// every layer when the header gives a pixel no size.
AreaRun write_layer_area_lines(const AppState& state, CliWindow& window) {
  AreaRun run;
  run.written = write_stdout(layer_title_line(state, true));
  const std::string_view unknown = unknown_areas_line(state.header);
  std::string line;
  auto put = [&](std::int32_t layer, const LayerCoverage* coverage) {
    line.clear();
    append_layer_cells(state, static_cast<std::size_t>(layer - 1), line);
    if (coverage != nullptr && coverage->sound) {
      line += '\t' + format_area(layer_area_mm2(coverage->grey_sum, state.header));
      line += '\t' + format_integer(static_cast<std::int64_t>(coverage->lit_pixels));
    } else {
      line += "\t-\t-";
    }
    line += '\n';
    run.written = run.written && write_stdout(line);
  };
  if (!unknown.empty()) {
    // No image can tell an area then: nothing is read.
    for (std::int32_t layer = 1; layer <= state.layer_count; ++layer) put(layer, nullptr);
    return finish_unknown_areas(unknown, run);
  }
  const AreaWalk walk = WalkLayerAreas(
      state, window,
      [&](std::int32_t layer, const LayerCoverage& coverage) { put(layer, &coverage); });
  // The layers the walk never reached keep their lines, without an area.
  for (std::int32_t layer = walk.reached + 1; layer <= state.layer_count; ++layer)
    put(layer, nullptr);
  run.code = finish_walk(state, walk);
  return run;
}

// Prints the summary followed by the job's computed volume and largest area. What damaged
// layers hide is left out of both, and a hint says how many layers that concerns; both are
// "-" when the header gives a pixel no size.
AreaRun write_summary_with_areas(const AppState& state, CliWindow& window) {
  AreaTotals totals;
  if (const std::string_view unknown = unknown_areas_line(state.header); !unknown.empty()) {
    AreaRun run;
    run.written = write_stdout(summary_text(state) + "\n" + area_summary_lines(totals));
    return finish_unknown_areas(unknown, run);
  }
  const AreaWalk walk =
      WalkLayerAreas(state, window, [&](std::int32_t layer, const LayerCoverage& coverage) {
        const float z = state.layers[static_cast<std::size_t>(layer - 1)].z;
        if (coverage.sound) {
          totals.add_known(layer, z, layer_area_mm2(coverage.grey_sum, state.header));
        } else {
          totals.add_unknown(z);
        }
      });
  for (std::int32_t layer = walk.reached + 1; layer <= state.layer_count; ++layer) {
    totals.add_unknown(state.layers[static_cast<std::size_t>(layer - 1)].z);
  }
  AreaRun run;
  const std::string text = summary_text(state) + "\n" + area_summary_lines(totals);
  run.written = write_stdout(text);
  run.code = finish_walk(state, walk);
  if (totals.unknown_layers() > 0) {
    window.show_message(std::string(msg::kTitleHint),
                        "Volumen und groesste Flaeche ohne " +
                            format_integer(totals.unknown_layers()) +
                            (totals.unknown_layers() == 1
                                 ? " Schicht, deren Bild nicht gelesen werden konnte."
                                 : " Schichten, deren Bilder nicht gelesen werden konnten."),
                        MessageButtons::ok);
  }
  return run;
}

// How a command opens FILE: a command that only reads it lets other readers in (two renders
// of one job at once); one that writes it keeps everybody out.
platform::ReadSharing file_sharing(const Args& args) {
  return args.command == "patch" ? platform::ReadSharing::exclusive : platform::ReadSharing::shared;
}

// The curve the arguments ask for. A text not given is what the window's field shows after the
// open (and the field choice): the texts they set, "1.0" for gamma.
CommandInputs curve_inputs(const Args& args, const AppState& state) {
  CommandInputs inputs;
  inputs.field = state.chosen.field;
  inputs.curve = *args.curve == "linear"  ? CurveType::Linear
                 : *args.curve == "gamma" ? CurveType::Gamma
                 : *args.curve == "steps" ? CurveType::Steps
                                          : CurveType::FromTextFile;
  const CurveInputTexts shown = curve_input_texts(state);
  inputs.texts[0] = shown.start_time;
  inputs.texts[1] = shown.end_time;
  inputs.texts[2] = shown.from_layer;
  inputs.texts[3] = shown.to_layer;
  for (std::size_t i = 0; i < kInputFieldCount; ++i) {
    if (args.fields[i]) inputs.texts[i] = *args.fields[i];
  }
  if (args.steps) inputs.steps = *args.steps;
  if (args.curve_file) inputs.curve_file = *args.curve_file;
  return inputs;
}

// The strict check streams the file instead of loading it, so it runs apart from the open.
int run_check(const Args& args, CliWindow& window) {
  CheckOutcome checked = CheckSliceFile(window, args.file, file_sharing(args));
  if (!checked.done) return kExitFailed;
  if (!write_stdout(check_report_text(checked.result)) || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "lumaskop-cli: writing to standard output failed: %s\n",
                 std::strerror(errno));
    return kExitFailed;
  }
  return checked.result.problem_count == 0 ? kExitDone : kExitFailed;
}

// Whether the subcommand leaves a file behind: a stop signal then waits for its work to come
// to an end, so that no half-written file and no half-patched job is left.
bool makes_file(const Args& args) {
  return args.command == "patch" || args.command == "render" || args.command == "plot" ||
         args.command == "report";
}

// made_file: the file render, plot or report has written, for removal when a stop signal
// came meanwhile.
int run(const Args& args, CliWindow& window, std::string& made_file) {
  if (args.command == "check") return run_check(args, window);
  AppState state;
  window.answer_yes = args.yes;
  if (!open_slice_path(state, window, args.file, file_sharing(args)).done) return kExitFailed;
  if (args.field && !choose_field(state, window, *field_by_cli_name(*args.field)).done) {
    return kExitFailed;
  }

  if (args.curve && !ComputeCurve(state, window, curve_inputs(args, state)).done) {
    return kExitFailed;
  }

  CommandOptions options;
  if (args.output_dir) options.output_dir = *args.output_dir;
  if (args.delay_mode) options.delay_mode = static_cast<std::uint8_t>(*args.delay_mode == "1");
  // No one to ask: a field that does not act in the file's delay mode is refused.
  options.ask_delay_mode = false;

  bool written = false;
  int code = kExitDone;
  if (args.command == "info" && args.area) {
    const AreaRun area = write_summary_with_areas(state, window);
    written = area.written;
    code = area.code;
  } else if (args.command == "info") {
    written = write_stdout(summary_text(state) + "\n");
  } else if (args.command == "layers" && args.area) {
    const AreaRun area = write_layer_area_lines(state, window);
    written = area.written;
    code = area.code;
  } else if (args.command == "layers") {
    written = write_layer_lines(state);
  } else if (args.command == "render" && args.layer_beyond) {
    window.show_message(std::string(msg::kTitleError),
                        missing_layer_text(*args.layer_beyond, state.layer_count),
                        MessageButtons::ok);
    return kExitFailed;
  } else if (args.command == "render") {
    CommandOutcome rendered =
        args.preview ? RenderPreview(state, window,
                                     *args.preview == "big" ? PreviewKind::big : PreviewKind::small,
                                     *args.output)
                     : RenderLayer(state, window, args.layer, *args.output);
    if (!rendered.done) return kExitFailed;
    made_file = rendered.written_path;
    written = write_stdout(rendered.written_path + "\n");
  } else if (args.command == "plot") {
    CommandOutcome plotted = WriteChartSvg(state, window, *args.output);
    if (!plotted.done) return kExitFailed;
    made_file = plotted.written_path;
    written = write_stdout(plotted.written_path + "\n");
  } else {
    CommandOutcome done = args.command == "report" ? ExportReport(state, window, options)
                                                   : WritePatch(state, window, options);
    if (!done.done) return kExitFailed;
    if (args.command == "report") made_file = done.written_path;
    written = write_stdout(done.written_path + "\n");
  }
  if (!written || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "lumaskop-cli: writing to standard output failed: %s\n",
                 std::strerror(errno));
    // A picture or chart whose path nobody learned is not left at a path a rerun refuses.
    if (args.command == "render" || args.command == "plot") platform::remove_file(made_file);
    return kExitFailed;
  }
  return code;
}

int cli_main(int argc, char** argv, CliWindow& window) {
  std::string made_file;
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    return write_stdout(usage()) ? kExitDone : kExitFailed;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    const std::string version =
        std::string("lumaskop-cli ") + kVersion + " (" + kProductTitle + ")\n";
    return write_stdout(version) ? kExitDone : kExitFailed;
  }
  Args args;
  if (auto error = parse(argc, argv, args)) return usage_error(*error);
  if (args.help) return write_stdout(subcommand_usage(*args.sub)) ? kExitDone : kExitFailed;
  // Without a file to protect, a stop signal ends the program at once as usual.
  if (!makes_file(args)) return run(args, window, made_file);
  (void)platform::catch_stop_signals();
  const int code = run(args, window, made_file);
  const int sig = platform::stop_requested();
  if (sig == 0) return code;
  // A patch has either not touched the job or written all of it by now; what render, plot or
  // report made is taken back, as if the program had been stopped before.
  if (args.command != "patch" && !made_file.empty()) platform::remove_file(made_file);
  std::fflush(stdout);
  std::fflush(stderr);
  platform::end_by_signal(sig);
}

}  // namespace
}  // namespace lumaskop::cli

int main(int argc, char** raw_argv) {
  using namespace lumaskop::cli;
  lumaskop::platform::use_byte_streams();
  std::vector<std::string> args = lumaskop::platform::utf8_arguments(argc, raw_argv);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  CliWindow window;
  int code = kExitFailed;
  // Running out of memory anywhere is reported as the window reports it, and ends with exit 1.
  lumaskop::run_guarded(window, [&] {
    code = cli_main(static_cast<int>(args.size()), argv.data(), window);
    return lumaskop::CommandOutcome{};
  });
  return code;
}
