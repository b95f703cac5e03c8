#pragma once
// lumaskop-cli's arguments: what a subcommand takes (the table in main.cpp has one entry per
// subcommand), the arguments read against those entries, and the help texts built from them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/app_state.h"
#include "platform/file.h"

namespace lumaskop::cli {

class CliWindow;

// Which curve options a subcommand takes.
enum class CurveUse { none, optional, required };

struct Args;

// A subcommand's work once FILE is loaded (the field shown and the curve computed as asked):
// prints what it gives and returns the exit code. made_file: the file it wrote, for removal
// when a stop signal came meanwhile.
using RunFn = int (*)(const Args& args, AppState& state, CliWindow& window, std::string& made_file);

// One subcommand: its synopsis, its line in the overall help, its own help text, the options
// it takes, how it treats FILE and its work. Adding a subcommand is one entry in the table.
struct Subcommand {
  std::string_view name = {};
  std::string_view synopsis = {};
  std::string_view second_synopsis = {};  // another form of the same subcommand
  std::string_view summary = {};          // continuation lines indented by eight spaces
  std::string_view description = {};      // the body of `lumaskop-cli NAME --help`
  CurveUse curve = CurveUse::none;
  bool field = false;       // --field F
  bool area = false;        // --area
  bool output_dir = false;  // --output-dir DIR
  bool output = false;      // --output PATH, required
  bool yes = false;         // --yes
  bool delay_mode = false;  // --delay-mode 0|1
  bool layer = false;       // LAYER or --preview small|big
  bool two_files = false;   // a second FILE after the first (diff A B)
  bool backup = false;      // --backup B
  bool recipe = false;      // --recipe R, in place of --field and CURVE
  bool many_files = false;  // with --recipe: FILE [FILE ...]
  bool islands = false;     // --islands
  bool min_pixels = false;  // --min-pixels K
  // FILE is loaded before the work; a subcommand that streams it reads it itself.
  bool loads_file = true;
  // One that only reads FILE lets other readers in (two renders of one job at once); one that
  // writes it keeps everybody out.
  platform::ReadSharing sharing = platform::ReadSharing::shared;
  // It leaves a file behind: a stop signal waits for its work to come to an end, so that no
  // half-written file and no half-patched job is left.
  bool makes_file = false;
  RunFn run = nullptr;
};

struct Args {
  std::string command;
  const Subcommand* sub = nullptr;
  bool help = false;  // SUBCOMMAND --help
  std::string file;
  std::optional<std::string> curve;
  std::array<std::optional<std::string>, kInputFieldCount> fields;  // start, end, from, to, gamma
  std::optional<std::string> curve_file;
  std::optional<std::string> steps;
  std::optional<std::string> area_of;   // this, previous or larger (with --curve area)
  std::optional<std::string> area_min;  // mm2 as typed
  std::optional<std::string> area_max;
  std::optional<std::string> output_dir;
  std::optional<std::string> output;
  std::optional<std::string> field;
  std::optional<std::string> delay_mode;
  std::optional<std::string> recipe;
  std::vector<std::string> files;  // FILE and, with --recipe where taken, the ones after it
  bool yes = false;
  bool area = false;
  std::optional<std::string> preview;       // small or big
  std::int64_t layer = 0;                   // render's LAYER, without --preview
  std::optional<std::string> layer_beyond;  // a LAYER beyond every whole number type
  std::string second_file;                  // the second FILE, for a subcommand that takes one
  std::optional<std::string> backup;        // --backup B
  bool islands = false;
  std::optional<std::string> min_pixels;  // --min-pixels K as given
  std::uint64_t min_pixel_count = 1;      // K read from it
};

// Reads argv against the subcommands into args; returns an error text for wrong usage.
std::optional<std::string> parse(int argc, char** argv, std::span<const Subcommand> subcommands,
                                 Args& args);

// The overall help: every subcommand's synopsis and summary line.
std::string usage(std::span<const Subcommand> subcommands);

// The help of one subcommand: its synopsis, its description and the options it takes.
std::string subcommand_usage(const Subcommand& c);

}  // namespace lumaskop::cli
