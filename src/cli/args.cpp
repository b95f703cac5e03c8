/*
 * Parses the command-line program's arguments into Args and builds its help texts. parse works in
 * a fixed order: parse_options sorts argv into options (value slots or flags) and positional
 * words, parse_positionals finds the subcommand in the given table and reads FILE(s) and LAYER,
 * check_curve_options and check_options test the options against that subcommand's entry, and
 * read_min_pixels converts --min-pixels last. Each step returns an error text at its first
 * problem, and that ends the parse; a --help behind a known subcommand skips every check. usage
 * and subcommand_usage assemble their text from the subcommand table and the shared option blocks
 * below.
 */
#include "cli/args.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "model/layer_fields.h"

namespace lumaskop::cli {
namespace {

// The curve block; usage always appends it, subcommand_usage only for a subcommand that takes
// curve options, followed there by kCurveValues.
constexpr std::string_view kCurveUsage =
    "CURVE:  --curve linear|gamma|file|steps|area  [--start T] [--end T] [--from T] [--to T]\n"
    "        [--gamma T]  [--curve-file PATH]   (required with --curve file)\n"
    "        [--steps N]   (with --curve steps; default 5)\n"
    "        [--area-of this|previous|larger] [--area-min X] [--area-max Y]   (with --curve\n"
    "        area; default larger, X and Y in mm2, default the smallest and largest area)\n";
constexpr std::string_view kCurveValues =
    "T values are read as the window reads its fields: \"12,5\" is 12.5; defaults are what\n"
    "the fields show after an open.\n"
    "--curve steps makes N equal bands of layers from --from to --to, the first at --start,\n"
    "the last at --end and the ones between evenly spaced; N lies in 1..(to - from + 1).\n"
    "--curve area reads every layer image once and gives each layer from --from to --to a\n"
    "value between --start (at the smallest area, X) and --end (at the largest, Y) by the\n"
    "place of its area between the two; below X it gets --start, above Y --end. The area is\n"
    "the layer's own (this), the one below it (previous: the lift after that exposure pulls\n"
    "it off the film) or the larger of both (larger). Layers outside --from..--to keep their\n"
    "values (unlike the linear curve, which gives them --end after --to). A layer of the\n"
    "range whose area is unknown (a damaged image) shows \"-\" in layers (exit 1) and\n"
    "makes patch and plot refuse before anything is written.\n";
// The field block; usage always appends it, subcommand_usage only for a subcommand with a field
// entry.
constexpr std::string_view kFieldUsage =
    "F:      exposure, off-time, wait-before-lift, wait-after-lift, wait-after-retract,\n"
    "        lift-speed, lift-speed-2, retract-speed, retract-speed-2, pwm, lift-distance,\n"
    "        lift-distance-2, retract-distance, retract-distance-2 (distances: not for patch);\n"
    "        the curve's start and end default to the field's bottom and normal header value.\n";
constexpr std::string_view kRecipeUsage =
    "R:      a recipe: UTF-8 text, one step per line, \"FIELD CURVE [key=value ...]\"\n"
    "        (keys: start, end, from, to, gamma, steps, file, area-of, area-min, area-max,\n"
    "        the curve options without dashes; a file path is relative to the recipe's\n"
    "        folder; a value with spaces in double quotes). Blank lines and \"#\" lines are\n"
    "        ignored; one \"delay-mode=0|1\" line counts as --delay-mode. Each field at most\n"
    "        once, no distances; a key not given takes the job's default. A recipe with a\n"
    "        fault is refused as a whole before any job is touched.\n";
// Ends both usage texts; the 2 matches the exit code main-style callers give for a usage error.
constexpr std::string_view kExitCodes = "Exit codes: 0 done, 1 failed or refused, 2 wrong usage.\n";

// Linear search by exact name; with duplicate names the first entry wins, and an unknown name
// gives null.
const Subcommand* find_subcommand(std::span<const Subcommand> subcommands, std::string_view name) {
  for (const Subcommand& c : subcommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Where the value of option `name` goes; null for an unknown option.
std::optional<std::string>* value_slot(Args& args, std::string_view name) {
  // --start, --end, --from, --to and --gamma fill fields[0..4] in that order. The flags --yes,
  // --help, --area and --islands are absent because parse_options handles them before asking here.
  if (name == "--curve") return &args.curve;
  if (name == "--start") return &args.fields[0];
  if (name == "--end") return &args.fields[1];
  if (name == "--from") return &args.fields[2];
  if (name == "--to") return &args.fields[3];
  if (name == "--gamma") return &args.fields[4];
  if (name == "--curve-file") return &args.curve_file;
  if (name == "--steps") return &args.steps;
  if (name == "--area-of") return &args.area_of;
  if (name == "--area-min") return &args.area_min;
  if (name == "--area-max") return &args.area_max;
  if (name == "--output-dir") return &args.output_dir;
  if (name == "--output") return &args.output;
  if (name == "--field") return &args.field;
  if (name == "--delay-mode") return &args.delay_mode;
  if (name == "--preview") return &args.preview;
  if (name == "--backup") return &args.backup;
  if (name == "--recipe") return &args.recipe;
  if (name == "--min-pixels") return &args.min_pixels;
  return nullptr;
}

// Reads the options of argv into args and collects the other arguments in positional;
// returns an error text for wrong usage.
std::optional<std::string> parse_options(int argc, char** argv, Args& args,
                                         std::vector<std::string_view>& positional) {
  // Set by a bare "--"; from then on every word is positional, even one that begins with "--".
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // A word shorter than two characters or not starting with "--" is positional, so "-" and "-x"
    // count as FILE or LAYER words.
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
    // "--name=value" splits at the first '=', so "--output=a=b" gives the value "a=b"; "--output="
    // gives an empty value, which the later checks refuse for --output, --backup, --recipe and
    // --curve-file.
    if (auto eq = a.find('='); eq != std::string_view::npos) {
      name = a.substr(0, eq);
      inline_value = std::string(a.substr(eq + 1));
    }
    if (name == "--yes" || name == "--help" || name == "--area" || name == "--islands") {
      // A flag given as "--yes=1" is refused instead of being read as set.
      if (inline_value) return std::string(name) + " takes no value";
      (name == "--yes"       ? args.yes
       : name == "--help"    ? args.help
       : name == "--islands" ? args.islands
                             : args.area) = true;
      continue;
    }
    std::optional<std::string>* slot = value_slot(args, name);
    if (slot == nullptr) return "unknown option " + std::string(name);
    // An option in the value's place means the value is missing, not that it is "--x".
    if (!inline_value && (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--"))) {
      return std::string(name) + " needs a value";
    }
    *slot = inline_value ? std::move(inline_value) : std::string(argv[++i]);
  }
  return std::nullopt;
}

// Reads the subcommand, FILE and render's LAYER from the arguments that are no options.
std::optional<std::string> parse_positionals(const std::vector<std::string_view>& positional,
                                             std::span<const Subcommand> subcommands, Args& args) {
  if (positional.empty()) return "no command given";
  args.command = std::string(positional[0]);
  args.sub = find_subcommand(subcommands, args.command);
  if (args.sub == nullptr) return "unknown command " + args.command;
  // With --help only the subcommand must be known; FILE and every later check are skipped.
  if (args.help) return std::nullopt;
  if (positional.size() < 2) return args.command + " needs a FILE";
  // A two-file subcommand needs exactly three positional words: the subcommand and its two files.
  if (args.sub->two_files) {
    if (positional.size() < 3) return args.command + " needs two files";
    if (positional.size() > 3) return "unexpected argument " + std::string(positional[3]);
    args.file = std::string(positional[1]);
    args.second_file = std::string(positional[2]);
    if (args.file.empty() || args.second_file.empty()) return "FILE must not be empty";
    return std::nullopt;
  }
  // A subcommand taking a LAYER takes none when --preview replaces it.
  const bool layer_argument = args.sub->layer && !args.preview;
  // With --recipe, a many-files subcommand takes every word after the subcommand as a file, with
  // no upper count; files is never empty here because the FILE check above needs at least two
  // positional words.
  if (args.recipe && args.sub->many_files) {
    for (std::size_t i = 1; i < positional.size(); ++i) {
      if (positional[i].empty()) return "FILE must not be empty";
      args.files.emplace_back(positional[i]);
    }
    args.file = args.files.front();
    return std::nullopt;
  }
  // Example: with a LAYER, "render a.goo 5 x" has four words and is refused at "x"; without one,
  // the third word is already unexpected.
  if (positional.size() > (layer_argument ? 3u : 2u)) {
    return "unexpected argument " + std::string(positional[layer_argument ? 3 : 2]);
  }
  args.file = std::string(positional[1]);
  if (args.file.empty()) return "FILE must not be empty";
  args.files = {args.file};
  if (!layer_argument) return std::nullopt;
  if (positional.size() < 3) return args.command + " needs a LAYER or --preview small|big";
  const std::string_view text = positional[2];
  // A leading '+' is skipped because from_chars does not accept it; "+" alone leaves first equal
  // to end and is refused.
  const char* first = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), args.layer);
  // Trailing text such as "5a" is refused; a digit string too large for the type is still consumed
  // whole, so it reaches the range check below.
  if (end != text.data() + text.size() || first == end) return "LAYER must be a whole number";
  // A whole number too long for any file is refused as outside its layers, once it is open.
  if (ec == std::errc::result_out_of_range) args.layer_beyond = std::string(text);
  else if (ec != std::errc()) return "LAYER must be a whole number";
  return std::nullopt;
}

// Checks the curve options against the subcommand and each other.
std::optional<std::string> check_curve_options(const Args& args) {
  // Any of the curve options, the five value fields included, counts.
  const bool area_options = args.area_of || args.area_min || args.area_max;
  bool curve_options = args.curve || args.curve_file || args.steps || area_options;
  for (const auto& f : args.fields) curve_options = curve_options || f.has_value();
  // A recipe brings its own field and curves, so a recipe-taking subcommand refuses them next to
  // --recipe.
  if (args.recipe && args.sub->recipe && (curve_options || args.field)) {
    return "--recipe goes without --field and curve options";
  }
  if (curve_options && args.sub->curve == CurveUse::none)
    return args.command + " takes no curve options";
  if (curve_options && !args.curve) return "curve options need --curve";
  // A required curve may come from a recipe instead of --curve.
  if (args.sub->curve == CurveUse::required && !args.curve && !args.recipe) {
    return args.command + " needs a curve (--curve)";
  }
  if (args.curve && *args.curve != "linear" && *args.curve != "gamma" && *args.curve != "file" &&
      *args.curve != "steps" && *args.curve != "area") {
    return "--curve must be linear, gamma, file, steps or area";
  }
  // Only reached with --curve given, since curve options without it were refused above.
  if (area_options && args.curve && *args.curve != "area") {
    return "--area-of, --area-min and --area-max go with --curve area";
  }
  if (args.area_of && *args.area_of != "this" && *args.area_of != "previous" &&
      *args.area_of != "larger") {
    return "--area-of must be this, previous or larger";
  }
  if (args.steps && args.curve && *args.curve != "steps") return "--steps goes with --curve steps";
  // File curves need a path, and the path goes only with the file curve; an empty path is refused
  // in both directions.
  if (args.curve && *args.curve == "file" && !args.curve_file)
    return "--curve file needs --curve-file";
  if (args.curve_file && args.curve && *args.curve != "file")
    return "--curve-file goes with --curve file";
  if (args.curve_file && args.curve_file->empty()) return "--curve-file must not be empty";
  return std::nullopt;
}

// Checks the other options against the subcommand.
std::optional<std::string> check_options(const Args& args) {
  if (args.yes && !args.sub->yes) return args.command + " takes no --yes";
  if (args.output_dir && !args.sub->output_dir) return args.command + " takes no --output-dir";
  if (args.output && !args.sub->output) return args.command + " takes no --output";
  // --output is both allowed and required exactly for subcommands whose entry has output set.
  if (args.sub->output && !args.output) return args.command + " needs --output PATH";
  if (args.output && args.output->empty()) return "--output must not be empty";
  if (args.field && !args.sub->field) return args.command + " takes no --field";
  // The field name must be one field_by_cli_name knows, e.g. "lift-speed".
  if (args.field && !field_by_cli_name(*args.field)) return "unknown field " + *args.field;
  if (args.delay_mode && !args.sub->delay_mode) return args.command + " takes no --delay-mode";
  // Only the exact texts "0" and "1" pass; "00" or " 1" are refused.
  if (args.delay_mode && *args.delay_mode != "0" && *args.delay_mode != "1") {
    return "--delay-mode must be 0 or 1";
  }
  if (args.area && !args.sub->area) return args.command + " takes no --area";
  if (args.backup && !args.sub->backup) return args.command + " takes no --backup";
  if (args.backup && args.backup->empty()) return "--backup must not be empty";
  if (args.recipe && !args.sub->recipe) return args.command + " takes no --recipe";
  if (args.recipe && args.recipe->empty()) return "--recipe must not be empty";
  if (args.recipe && args.area) return "--recipe goes without --area";
  // --preview needs a subcommand that takes a LAYER, since it stands in for it.
  if (args.preview && !args.sub->layer) return args.command + " takes no --preview";
  if (args.islands && !args.sub->islands) return args.command + " takes no --islands";
  if (args.min_pixels && !args.sub->min_pixels) return args.command + " takes no --min-pixels";
  if (args.preview && *args.preview != "small" && *args.preview != "big") {
    return "--preview must be small or big";
  }
  return std::nullopt;
}

}  // namespace

std::string usage(std::span<const Subcommand> subcommands) {
  std::string out = "Usage:\n";
  for (const Subcommand& c : subcommands) {
    std::string name(c.name);
    // Names are padded to six columns so the synopses line up; a longer name keeps its length and
    // shifts its line.
    name.resize(std::max<std::size_t>(name.size(), 6), ' ');
    out += "  lumaskop-cli " + name + " " + std::string(c.synopsis) + "\n";
    if (!c.second_synopsis.empty()) {
      out += "  lumaskop-cli " + name + " " + std::string(c.second_synopsis) + "\n";
    }
  }
  out += "  lumaskop-cli SUBCOMMAND --help\n  lumaskop-cli --help | --version\n\n";
  out += kCurveUsage;
  out += kFieldUsage;
  out += kRecipeUsage;
  out += "\n";
  for (const Subcommand& c : subcommands) {
    std::string name(c.name);
    // Each summary starts at column eight at least, with at least one space after the name.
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
  // kCurveValues appears only here, not in the general usage.
  if (c.curve != CurveUse::none) out += "\n" + std::string(kCurveUsage) + std::string(kCurveValues);
  if (c.field) out += "\n" + std::string(kFieldUsage);
  if (c.recipe) out += "\n" + std::string(kRecipeUsage);
  // Only subcommands that write a backup or report mention --output-dir.
  if (c.output_dir)
    out += "\n--output-dir DIR  puts the file into DIR instead of the Downloads folder.\n";
  return out + "\n" + std::string(kExitCodes);
}

// Reads --min-pixels K: a whole number from 0 on (0 and 1 both keep every island).
static std::optional<std::string> read_min_pixels(Args& args) {
  if (!args.min_pixels) return std::nullopt;
  const std::string& text = *args.min_pixels;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), args.min_pixel_count);
  // Anything after the digits, e.g. "5x", is refused along with empty and out-of-range text.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    return "--min-pixels must be a whole number from 0 on";
  return std::nullopt;
}

// Fills args in place; nullopt means args is complete, while an error text leaves it partly filled
// up to the failing step.
std::optional<std::string> parse(int argc, char** argv, std::span<const Subcommand> subcommands,
                                 Args& args) {
  std::vector<std::string_view> positional;
  if (auto error = parse_options(argc, argv, args, positional)) return error;
  if (auto error = parse_positionals(positional, subcommands, args)) return error;
  // Checks against the subcommand would refuse options that --help should simply ignore.
  if (args.help) return std::nullopt;
  if (auto error = check_curve_options(args)) return error;
  if (auto error = check_options(args)) return error;
  return read_min_pixels(args);
}

}  // namespace lumaskop::cli
