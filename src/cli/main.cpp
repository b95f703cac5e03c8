// lumaskop-cli: the window's commands for scripts and batch work. One table names every
// subcommand with its help texts, the options it takes and the function that does its work;
// the arguments are read against the table (args.cpp) and the subcommand's entry runs. The
// work is the window's own commands (app/) and the lines printed are built in analysis/:
// what is here loads the job, prints and sets the exit code.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/areas.h"
#include "analysis/curve.h"
#include "analysis/island_lines.h"
#include "analysis/layer_lines.h"
#include "analysis/recipe.h"
#include "analysis/slice_texts.h"
#include "analysis/views.h"
#include "app/cmd_check.h"
#include "app/cmd_layer_areas.h"
#include "app/cmd_plot.h"
#include "app/cmd_recipe.h"
#include "app/cmd_render.h"
#include "app/cmd_restore.h"
#include "app/commands.h"
#include "cli/args.h"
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

bool write_stdout(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

bool write_stderr(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stderr) == text.size();
}

// The exit code of a subcommand that has printed: code when stdout took every line, else 1
// with a line on stderr that says so.
int printed(bool written, int code) {
  if (written && std::fflush(stdout) == 0) return code;
  std::fprintf(stderr, "lumaskop-cli: writing to standard output failed: %s\n",
               std::strerror(errno));
  return kExitFailed;
}

// Prints the path of the file a command wrote; made_file (when given) remembers it for a stop
// signal. With take_back_unprinted a file whose path nobody learned is removed, so that it is
// not left at a path a rerun refuses.
int print_written(const CommandOutcome& outcome, std::string* made_file, bool take_back_unprinted) {
  if (!outcome.done) return kExitFailed;
  if (made_file != nullptr) *made_file = outcome.written_path;
  const int code = printed(write_stdout(outcome.written_path + "\n"), kExitDone);
  if (code != kExitDone && take_back_unprinted) platform::remove_file(outcome.written_path);
  return code;
}

// The exit code after a walk over the layer images, with its problem lines sent to stderr.
int finish_walk(const AppState& state, const AreaWalk& walk) {
  write_stderr(walk.problems);
  return walk.complete(state) ? kExitDone : kExitFailed;
}

// A header that leaves every area unknown: the line that says why goes to stderr, and the run
// fails.
int areas_unknown(std::string_view line) {
  write_stderr(std::string(line) + "\n");
  return kExitFailed;
}

// info: the summary as the window shows it. With --area the job's computed volume and largest
// area follow; what damaged layers hide is left out of both, and a hint says how many layers
// that concerns; both are "-" when the header gives a pixel no size.
int run_info(const Args& args, AppState& state, CliWindow& window, std::string&) {
  const std::string summary = summary_text(state) + "\n";
  if (!args.area && !args.islands) return printed(write_stdout(summary), kExitDone);
  IslandFinder finder(IslandFinder::kCountOnly);
  const AreaWalk walk = FillLayerAreas(state, window, {}, args.islands ? &finder : nullptr);
  const AreaTotals totals = area_totals(state);
  std::string lines = summary;
  if (args.area) lines += area_summary_lines(totals);
  if (args.islands) lines += islands_summary_line(state.islands);
  const bool written = write_stdout(lines);
  if (!args.area) return printed(written, finish_walk(state, walk));
  if (const std::string_view unknown = unknown_areas_line(state.header); !unknown.empty()) {
    return printed(written, areas_unknown(unknown));
  }
  const int code = finish_walk(state, walk);
  if (totals.unknown_layers() > 0) {
    window.show_message(std::string(msg::kTitleHint), unread_layers_hint(totals.unknown_layers()),
                        MessageButtons::ok);
  }
  return printed(written, code);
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

// What the area curve needed before it was computed: the walk over the layer images, and the
// layers of its range whose source area stayed unknown. A run loads one job, so there is one.
struct AreaCurveRun {
  bool walked = false;
  AreaWalk walk;
  std::vector<std::int32_t> unknown;  // 1-based, in order
};
AreaCurveRun area_curve_run;

// layers with the area curve: the areas are known by now. A layer whose source area is unknown
// shows "-" as its new value; then the walk's problems go to stderr and the exit code is 1,
// as with --area for any layer not read.
int print_area_curve_layers(const Args& args, const AppState& state) {
  bool written = write_stdout(layer_title_line(state, args.area));
  std::string line;
  std::size_t next_unknown = 0;
  const std::vector<std::int32_t>& unknown = area_curve_run.unknown;
  const std::size_t n = listed_layer_count(state);
  for (std::size_t i = 0; i < n && written; ++i) {
    line.clear();
    append_layer_cells(state, i, line);
    if (next_unknown < unknown.size() && static_cast<std::size_t>(unknown[next_unknown]) == i + 1) {
      ++next_unknown;
      // The new value is the last of the list's cells.
      line.erase(line.rfind('\t') + 1);
      line += '-';
    }
    if (args.area) append_area_cells(state, i, line);
    line += '\n';
    written = write_stdout(line);
  }
  if (const std::string_view no_sizes = unknown_areas_line(state.header); !no_sizes.empty()) {
    return printed(written, areas_unknown(no_sizes));
  }
  if (unknown.empty() && !args.area) return printed(written, kExitDone);
  const int code = finish_walk(state, area_curve_run.walk);
  return printed(written, unknown.empty() ? code : kExitFailed);
}

// layers: one line per layer as the list shows it. With --area each line also has the
// layer's area and lit pixels and is printed as soon as the walk has read its layer; a layer
// whose image cannot be read shows "-" in both, and so does every layer when the header gives
// a pixel no size.
int run_layers(const Args& args, AppState& state, CliWindow& window, std::string&) {
  if (area_curve_run.walked) return print_area_curve_layers(args, state);
  if (!args.area) return printed(write_layer_lines(state), kExitDone);
  bool written = write_stdout(layer_title_line(state, true));
  std::string line;
  auto put = [&](std::int32_t layer) {
    const auto i = static_cast<std::size_t>(layer - 1);
    line.clear();
    append_layer_cells(state, i, line);
    append_area_cells(state, i, line);
    line += '\n';
    written = written && write_stdout(line);
  };
  const AreaWalk walk = FillLayerAreas(state, window, put);
  if (const std::string_view unknown = unknown_areas_line(state.header); !unknown.empty()) {
    // No image can tell an area then: nothing is read.
    for (std::int32_t layer = 1; layer <= state.layer_count; ++layer) put(layer);
    return printed(written, areas_unknown(unknown));
  }
  // The layers the walk never reached keep their lines, without an area.
  for (std::int32_t layer = walk.reached + 1; layer <= state.layer_count; ++layer) put(layer);
  return printed(written, finish_walk(state, walk));
}

// islands: one line per island of at least K pixels, printed as soon as the walk has read its
// layer. A damaged layer's islands and those of the layer above it cannot be known: its
// problems go to stderr and the exit code is 1; a header without a pixel size leaves the areas
// "-" with a line on stderr.
int run_islands(const Args& args, AppState& state, CliWindow& window, std::string&) {
  IslandFinder finder(std::max<std::uint64_t>(args.min_pixel_count, 1));
  bool written = write_stdout(island_title_line());
  // Each island is printed as soon as the walk knows it, so that none is held.
  finder.set_sink([&](const Island& island) {
    written = written && write_stdout(island_line(state.header, island));
  });
  const AreaWalk walk = FillLayerAreas(state, window, {}, &finder);
  const int code = finish_walk(state, walk);
  if (const std::string_view unknown = unknown_areas_line(state.header); !unknown.empty()) {
    return printed(written, areas_unknown(unknown));
  }
  return printed(written, code);
}

// The settings report and patch take from the arguments.
CommandOptions command_options(const Args& args) {
  CommandOptions options;
  if (args.output_dir) options.output_dir = *args.output_dir;
  if (args.delay_mode) options.delay_mode = static_cast<std::uint8_t>(*args.delay_mode == "1");
  // No one to ask: a field that does not act in the file's delay mode is refused.
  options.ask_delay_mode = false;
  return options;
}

int run_report(const Args& args, AppState& state, CliWindow& window, std::string& made_file) {
  return print_written(ExportReport(state, window, command_options(args)), &made_file, false);
}

// A patched job is whole by the time a stop signal is heeded, and its backup stays: it names
// no file to take back.
int run_patch(const Args& args, AppState& state, CliWindow& window, std::string&) {
  return print_written(WritePatch(state, window, command_options(args)), nullptr, false);
}

// check streams FILE instead of loading it.
int run_check(const Args& args, AppState&, CliWindow& window, std::string&) {
  const CheckOutcome checked = CheckSliceFile(window, args.file, args.sub->sharing);
  if (!checked.done) return kExitFailed;
  return printed(write_stdout(check_report_text(checked.result)),
                 checked.result.problem_count == 0 ? kExitDone : kExitFailed);
}

int run_plot(const Args& args, AppState& state, CliWindow& window, std::string& made_file) {
  return print_written(WriteChartSvg(state, window, *args.output), &made_file, true);
}

int run_render(const Args& args, AppState& state, CliWindow& window, std::string& made_file) {
  if (args.layer_beyond) {
    window.show_message(std::string(msg::kTitleError),
                        missing_layer_text(*args.layer_beyond, state.layer_count),
                        MessageButtons::ok);
    return kExitFailed;
  }
  const CommandOutcome rendered =
      args.preview ? RenderPreview(state, window,
                                   *args.preview == "big" ? PreviewKind::big : PreviewKind::small,
                                   *args.output)
                   : RenderLayer(state, window, args.layer, *args.output);
  return print_written(rendered, &made_file, true);
}

// diff: one line per difference, then the count; exit 0 when equal, 1 when not, 2 when a file
// cannot be read as a job.
int run_diff(const Args& args, AppState&, CliWindow& window, std::string&) {
  const JobComparison c =
      CompareJobs(window, args.file, args.sub->sharing, args.second_file, args.sub->sharing);
  if (c.status == CompareStatus::stopped) return kExitFailed;
  if (c.status != CompareStatus::compared) return kExitUsage;
  const std::vector<Difference>& differences = c.diff.differences;
  bool written = true;
  for (const Difference& d : differences)
    written = written && write_stdout(difference_line(d) + "\n");
  written = written && write_stdout(diff_total_line(differences) + "\n");
  return printed(written, differences.empty() ? kExitDone : kExitFailed);
}

// restore: a job whose backup is written back is whole by the time a stop signal is heeded,
// and its new backup stays: it names no file to take back.
int run_restore(const Args& args, AppState&, CliWindow& window, std::string&) {
  const CommandOptions options = command_options(args);
  PreparedRestore prepared;
  switch (prepare_restore(window, args.file, args.backup.value_or(std::string()), options,
                          args.sub->sharing, prepared)) {
    case RestoreCheck::equal: return kExitDone;
    case RestoreCheck::refused: return kExitFailed;
    case RestoreCheck::ready: break;
  }
  return print_written(restore_backup(window, prepared, options), nullptr, false);
}

constexpr Subcommand kSubcommands[] = {
    {.name = "info",
     .synopsis = "FILE [--area] [--islands]",
     .summary = "prints the header summary of FILE; --area adds volume and largest area,\n"
                "        --islands the islands found.",
     .description =
         "Prints the header summary of FILE exactly as the window's summary area shows it.\n"
         "--area reads every layer image once and adds \"Volumen berechnet: V ml\" and\n"
         "\"Groesste Flaeche: A mm2 (Schicht N)\". A damaged layer adds nothing to them: its\n"
         "problems go to stderr as check prints them, and the exit code is 1. A header\n"
         "without a usable pixel size (screen size / resolution) makes both \"-\": a line on\n"
         "stderr says why, and the exit code is 1.\n"
         "--islands reads every layer image once (with --area in the same pass) and adds\n"
         "\"Inseln: N in M Schichten (erste: Schicht K)\" or \"Inseln: keine\" (see islands).\n"
         "A damaged layer's islands and those of the layer above it are left out: its problems\n"
         "go to stderr and the exit code is 1.\n",
     .area = true,
     .islands = true,
     .run = run_info},
    {.name = "layers",
     .synopsis = "FILE [--field F] [CURVE] [--area]",
     .second_synopsis = "FILE --recipe R",
     .summary =
         "prints one tab-separated line per layer; with CURVE the last column is the\n"
         "        computed or imported preview; --area adds each layer's area and lit pixels.",
     .description =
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
         "line on stderr says why, and the exit code is 1.\n"
         "With --recipe R every step of the recipe is computed on FILE: \"Schicht\", \"Z (mm)\",\n"
         "then \"<label> alt\" and \"<label> neu\" for each step in the recipe's order.\n",
     .curve = CurveUse::optional,
     .field = true,
     .area = true,
     .recipe = true,
     .run = run_layers},
    {.name = "report",
     .synopsis = "FILE [--output-dir DIR]",
     .summary = "writes the CSV layer report and prints its path.",
     .description =
         "Writes the CSV layer report of FILE as <name>_report_<n>.csv into the Downloads\n"
         "folder (or DIR) and prints its path. An existing file is never replaced.\n",
     .output_dir = true,
     .makes_file = true,
     .run = run_report},
    {.name = "patch",
     .synopsis = "FILE [--field F] CURVE [--delay-mode 0|1] [--yes] [--output-dir DIR]",
     .second_synopsis = "FILE [FILE ...] --recipe R [--delay-mode 0|1] [--yes] [--output-dir DIR]",
     .summary = "backs FILE up, writes the curve into it and prints the backup's path.\n"
                "        A read-only FILE is made writable only with --yes.",
     .description =
         "Copies FILE to <name>_backup_<n>.goo in the Downloads folder (or DIR), writes the\n"
         "curve's exposure times (or, with --field F, that field's values) into FILE in place\n"
         "and prints the backup's path. A read-only FILE is made writable only with --yes;\n"
         "without it the patch stops (exit 1) and the backup stays.\n"
         "Distances are never written. The waits act only in delay mode 1, the off time only in\n"
         "mode 0: when FILE's mode does not fit the field, the patch is refused (exit 1, nothing\n"
         "written) unless --delay-mode gives the fitting mode. --delay-mode 0|1 sets the mode\n"
         "with any patch, in the same write.\n"
         "With --recipe R each FILE in turn gets every step of the recipe, computed from its\n"
         "own values, in one write with one backup; the bytes are those of patching the steps\n"
         "one by one in the recipe's order. One line per written job, \"FILE: Sicherung\n"
         "BACKUP\", on stdout; a refused job's messages go to stderr and the next job follows.\n"
         "Exit code 1 when any job was not written. A stop signal (Ctrl+C) lets the job being\n"
         "written end whole and stops before the next one.\n",
     .curve = CurveUse::required,
     .field = true,
     .output_dir = true,
     .yes = true,
     .delay_mode = true,
     .recipe = true,
     .many_files = true,
     .sharing = platform::ReadSharing::exclusive,
     .makes_file = true,
     .run = run_patch},
    {.name = "check",
     .synopsis = "FILE",
     .summary = "reads all of FILE strictly and prints one line per problem; exit code 1 when\n"
                "        there are problems.",
     .description =
         "Reads all of FILE from front to back without loading it: the header's marker,\n"
         "delimiters, layer count, resolution and layer-area offset; every layer record's\n"
         "exposure time, delimiters, image marker, checksum and run-length image, which must\n"
         "give exactly width x height pixels; the 11-byte ending and nothing after it. A GOO V5\n"
         "file, or one that another program changes while it is read, never passes. Prints one\n"
         "line per problem (\"Schicht N: ... (Byte-Offset X)\", \"Header: ...\", \"Dateiende:\n"
         "...\"), at most 100, then \"OK: N Schichten geprueft, keine Fehler.\" or \"FEHLER: K\n"
         "Probleme gefunden.\"\n"
         "A note tells when the header's advance mode is 0 (the printer ignores the per-layer\n"
         "times). Exit code 1 also when problems were found.\n",
     .loads_file = false,
     .run = run_check},
    {.name = "plot",
     .synopsis = "FILE [--field F] [CURVE] --output PATH.svg",
     .summary = "writes the exposure chart as an SVG file and prints its path.",
     .description =
         "Writes the exposure chart of FILE (\"Belichtung alt (s)\" per layer and, with CURVE,\n"
         "\"Belichtung neu (s)\") as a standalone SVG file at PATH and prints PATH. With\n"
         "--field F the chart shows that field's values; with --curve area also each layer's\n"
         "area. An existing file is never replaced; a folder, pipe, device or dangling link at\n"
         "PATH is named.\n",
     .curve = CurveUse::optional,
     .field = true,
     .output = true,
     .makes_file = true,
     .run = run_plot},
    {.name = "render",
     .synopsis = "FILE LAYER --output PATH.png",
     .second_synopsis = "FILE --preview small|big --output PATH.png",
     .summary =
         "writes layer LAYER (1 to N) or a header preview as a PNG file and prints its path.",
     .description =
         "Writes layer LAYER (1 to the layer count) of FILE as an 8-bit grey PNG with exactly\n"
         "the grey values stored in the job, or with --preview the header's small (116 x 116)\n"
         "or big (290 x 290) preview as an 8-bit RGB PNG, at PATH, and prints PATH. An\n"
         "existing file is never replaced. A layer outside the job or a damaged layer image\n"
         "is refused (exit 1) and leaves no file behind.\n",
     .output = true,
     .layer = true,
     .makes_file = true,
     .run = run_render},
    {.name = "diff",
     .synopsis = "A B",
     .summary = "compares two jobs and prints one line per difference; exit code 1 when they\n"
                "        differ.",
     .description =
         "Compares the jobs A and B: the header, every layer record's fields and each layer's\n"
         "image bytes, reading each file once. Prints one line per difference, header lines\n"
         "first, then the layers in order:\n"
         "  \"Header: <words>: <A> -> <B>\" for a header value a patch writes, \"Header: weitere\n"
         "  Bytes verschieden (ab Byte-Offset X)\" for any other header byte;\n"
         "  \"Schichtanzahl: <A> -> <B>\" (only the common layers are compared then);\n"
         "  \"Schicht N: <label>: <A> -> <B>\" for each differing field, labels and values as\n"
         "  layers --field prints them; \"Schicht N: weitere Bytes verschieden (ab Byte-Offset\n"
         "  X)\" for the record's other bytes; \"Schicht N: Bild verschieden\";\n"
         "  \"Dateiende: weitere Bytes verschieden (ab Byte-Offset X)\" after the last layer.\n"
         "The last line is \"Gleich.\" or \"<n> Unterschied(e) (Header: h, Schichten: l,\n"
         "Bilder: b).\" Exit code 0 when equal, 1 when they differ, 2 for wrong usage or a\n"
         "file that cannot be read as a GOO job.\n",
     .two_files = true,
     .loads_file = false,
     .run = run_diff},
    {.name = "restore",
     .synopsis = "FILE [--backup B] [--yes] [--output-dir DIR]",
     .summary = "puts a backup of FILE back (by default the newest in the Downloads folder)\n"
                "        and prints the path of the backup made of FILE first.",
     .description =
         "Puts backup B, or without --backup the newest backup of FILE (the highest n of\n"
         "<name>_backup_<n>.goo in the Downloads folder or DIR), back into FILE in place.\n"
         "Refused (exit 1, nothing changed, no backup made) when none is found, or when B is\n"
         "not the same job: another layer count, another image in any layer, or a differing\n"
         "byte that a patch cannot write; the message names the first difference and its byte\n"
         "offset. When B equals FILE nothing is done (exit 0). Otherwise FILE is backed up\n"
         "first under the next number (so the next restore brings this state back), then only\n"
         "the differing bytes are written, as a patch writes, and the new backup's path is\n"
         "printed. A read-only FILE is made writable only with --yes; without it the restore\n"
         "stops before any backup (exit 1).\n",
     .output_dir = true,
     .yes = true,
     .backup = true,
     .loads_file = false,
     .sharing = platform::ReadSharing::exclusive,
     .makes_file = true,
     .run = run_restore},
    {.name = "islands",
     .synopsis = "FILE [--min-pixels K]",
     .summary = "prints one tab-separated line per island: a part of a layer that rests on\n"
                "        nothing cured in the layer below.",
     .description =
         "Reads every layer image of FILE once and prints a title line \"Schicht\", \"Pixel\",\n"
         "\"Flaeche (mm2)\", \"X\", \"Y\" and one tab-separated line per island with at least K\n"
         "pixels (default 1), ordered by layer, then Y, then X.\n"
         "A pixel is lit when its value is above 0; lit pixels that touch by a side or a corner\n"
         "form a group. In layer 2 and above a group is an island when none of its pixels lies\n"
         "on a lit pixel (same X and Y) of the layer below; layer 1 lies on the plate. Any lit\n"
         "pixel below holds a group, one of an island too, so a floating part is reported once,\n"
         "at its lowest layer. Pixel: the island's lit pixels; area: its grey values / 255 x\n"
         "the area of a pixel, as the layer area (\"-\" when the header gives a pixel no size:\n"
         "a line on stderr says why, exit code 1); X, Y: its first pixel in row order (from 0,\n"
         "row 0 first as in render).\n"
         "Exit code 0 whether or not islands were found. A damaged layer's islands and those of\n"
         "the layer above it cannot be known: its problems go to stderr as check prints them,\n"
         "and the exit code is 1.\n",
     .min_pixels = true,
     .run = run_islands},
};

int usage_error(const std::string& text) {
  std::string out = "lumaskop-cli: " + text + "\n\n" + usage(kSubcommands);
  std::fwrite(out.data(), 1, out.size(), stderr);
  return kExitUsage;
}

// The curve the arguments ask for. A text not given is what the window's field shows after the
// open (and the field choice): the texts they set, "1.0" for gamma.
CommandInputs curve_inputs(const Args& args, const AppState& state) {
  CommandInputs inputs;
  inputs.field = state.chosen.field;
  inputs.curve = *args.curve == "linear"  ? CurveType::Linear
                 : *args.curve == "gamma" ? CurveType::Gamma
                 : *args.curve == "steps" ? CurveType::Steps
                 : *args.curve == "area"  ? CurveType::Area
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
  if (args.area_of) {
    inputs.area_of = *args.area_of == "this"       ? AreaSource::this_layer
                     : *args.area_of == "previous" ? AreaSource::previous
                                                   : AreaSource::larger;
  }
  if (args.area_min) inputs.area_min = *args.area_min;
  if (args.area_max) inputs.area_max = *args.area_max;
  return inputs;
}

// Loads FILE, shows the field and computes the curve the arguments ask for, as the window
// does after an open; false when one of them was refused (its message went to stderr).
bool load_job(const Args& args, AppState& state, CliWindow& window) {
  if (!open_slice_path(state, window, args.file, args.sub->sharing).done) return false;
  if (args.field && !choose_field(state, window, *field_by_cli_name(*args.field)).done) {
    return false;
  }
  if (!args.curve) return true;
  const CommandInputs inputs = curve_inputs(args, state);
  if (inputs.curve != CurveType::Area) return ComputeCurve(state, window, inputs).done;
  // A wrong area range is refused before the walk over every layer image.
  AreaRange range;
  if (std::optional<std::string> refusal = read_area_range(inputs, range)) {
    window.show_message(std::string(msg::kTitleHint), *refusal, MessageButtons::ok);
    return false;
  }
  area_curve_run.walk = FillLayerAreas(state, window, {});
  area_curve_run.walked = true;
  // The listing marks the layers whose area is unknown; a patch or a chart is refused.
  if (args.sub->run == run_layers)
    return ComputeAreaCurve(state, window, inputs, area_curve_run.unknown).done;
  if (ComputeCurve(state, window, inputs).done) return true;
  write_stderr(area_curve_run.walk.problems);
  return false;
}

// Reads the recipe that --recipe names; nullopt, with the refusal on stderr, when it is
// refused or its delay mode contradicts --delay-mode.
std::optional<Recipe> load_recipe(const Args& args, CliWindow& window) {
  RecipeRead read = read_recipe_file(*args.recipe);
  if (read.refusal.empty() && args.delay_mode && read.recipe.delay_mode &&
      *read.recipe.delay_mode != static_cast<std::uint8_t>(*args.delay_mode == "1")) {
    read.refusal = "Rezept " + *args.recipe +
                   ": delay-mode=" + format_integer(*read.recipe.delay_mode) +
                   " widerspricht --delay-mode " + *args.delay_mode;
  }
  if (!read.refusal.empty()) {
    window.show_message(std::string(msg::kTitleHint), read.refusal, MessageButtons::ok);
    return std::nullopt;
  }
  return std::move(read.recipe);
}

// layers --recipe: every step computed on FILE, then per layer its number, Z and each step's
// stored and new value.
int run_recipe_layers(const Args& args, const Recipe& recipe, CliWindow& window) {
  AppState state;
  if (!open_slice_path(state, window, args.file, args.sub->sharing).done) return kExitFailed;
  std::vector<ComputedStep> steps;
  if (!ComputeRecipe(state, window, recipe, &steps).done) return kExitFailed;
  std::vector<FieldColumns> columns;
  for (const ComputedStep& s : steps)
    columns.push_back({s.stored.field, s.stored.values, s.values});
  bool written = write_stdout(recipe_title_line(columns));
  std::string line;
  for (std::size_t i = 0; written && i < state.layers.size(); ++i) {
    line.clear();
    append_recipe_cells(state.layers[i], i, columns, line);
    line += '\n';
    written = write_stdout(line);
  }
  return printed(written, kExitDone);
}

// patch --recipe: each FILE in turn, computed and written whole; a stop signal is heeded
// between two jobs, never inside one.
int run_recipe_patch(const Args& args, const Recipe& recipe, CliWindow& window) {
  bool output_failed = false;
  const bool all = PatchRecipeJobs(
      window, args.files, recipe, command_options(args), args.sub->sharing,
      [&](const std::string& file, const CommandOutcome& outcome) {
        if (!outcome.done) {
          write_stderr(file + ": nicht geschrieben\n");
          return true;
        }
        output_failed = !write_stdout(file + ": Sicherung " + outcome.written_path + "\n") ||
                        std::fflush(stdout) != 0;
        return !output_failed;
      });
  if (output_failed) return printed(false, kExitFailed);
  return all ? kExitDone : kExitFailed;
}

int run_recipe(const Args& args, CliWindow& window) {
  const std::optional<Recipe> recipe = load_recipe(args, window);
  if (!recipe) return kExitFailed;
  return args.sub->many_files ? run_recipe_patch(args, *recipe, window)
                              : run_recipe_layers(args, *recipe, window);
}

int run(const Args& args, CliWindow& window, std::string& made_file) {
  AppState state;
  window.answer_yes = args.yes;
  if (args.recipe) return run_recipe(args, window);
  if (args.sub->loads_file && !load_job(args, state, window)) return kExitFailed;
  return args.sub->run(args, state, window, made_file);
}

int cli_main(int argc, char** argv, CliWindow& window) {
  std::string made_file;
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    return write_stdout(usage(kSubcommands)) ? kExitDone : kExitFailed;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    const std::string version =
        std::string("lumaskop-cli ") + kVersion + " (" + kProductTitle + ")\n";
    return write_stdout(version) ? kExitDone : kExitFailed;
  }
  Args args;
  if (auto error = parse(argc, argv, kSubcommands, args)) return usage_error(*error);
  if (args.help) return write_stdout(subcommand_usage(*args.sub)) ? kExitDone : kExitFailed;
  // Without a file to protect, a stop signal ends the program at once as usual.
  if (!args.sub->makes_file) return run(args, window, made_file);
  (void)platform::catch_stop_signals();
  const int code = run(args, window, made_file);
  const int sig = platform::stop_requested();
  if (sig == 0) return code;
  // A patch has either not touched the job or written all of it by now; what render, plot or
  // report made is taken back, as if the program had been stopped before.
  if (!made_file.empty()) platform::remove_file(made_file);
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
