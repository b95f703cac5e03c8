#include "cli/args.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "model/layer_fields.h"

namespace lumaskop::cli {
namespace {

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

const Subcommand* find_subcommand(std::span<const Subcommand> subcommands, std::string_view name) {
  for (const Subcommand& c : subcommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Where the value of option `name` goes; null for an unknown option.
std::optional<std::string>* value_slot(Args& args, std::string_view name) {
  if (name == "--curve") return &args.curve;
  if (name == "--start") return &args.fields[0];
  if (name == "--end") return &args.fields[1];
  if (name == "--from") return &args.fields[2];
  if (name == "--to") return &args.fields[3];
  if (name == "--gamma") return &args.fields[4];
  if (name == "--curve-file") return &args.curve_file;
  if (name == "--steps") return &args.steps;
  if (name == "--output-dir") return &args.output_dir;
  if (name == "--output") return &args.output;
  if (name == "--field") return &args.field;
  if (name == "--delay-mode") return &args.delay_mode;
  if (name == "--preview") return &args.preview;
  if (name == "--min-pixels") return &args.min_pixels;
  return nullptr;
}

// Reads the options of argv into args and collects the other arguments in positional;
// returns an error text for wrong usage.
std::optional<std::string> parse_options(int argc, char** argv, Args& args,
                                         std::vector<std::string_view>& positional) {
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
    if (name == "--yes" || name == "--help" || name == "--area" || name == "--islands") {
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
  if (args.help) return std::nullopt;
  if (positional.size() < 2) return args.command + " needs a FILE";
  const bool layer_argument = args.sub->layer && !args.preview;
  if (positional.size() > (layer_argument ? 3u : 2u)) {
    return "unexpected argument " + std::string(positional[layer_argument ? 3 : 2]);
  }
  args.file = std::string(positional[1]);
  if (args.file.empty()) return "FILE must not be empty";
  if (!layer_argument) return std::nullopt;
  if (positional.size() < 3) return args.command + " needs a LAYER or --preview small|big";
  const std::string_view text = positional[2];
  const char* first = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), args.layer);
  if (end != text.data() + text.size() || first == end) return "LAYER must be a whole number";
  // A whole number too long for any file is refused as outside its layers, once it is open.
  if (ec == std::errc::result_out_of_range) args.layer_beyond = std::string(text);
  else if (ec != std::errc()) return "LAYER must be a whole number";
  return std::nullopt;
}

// Checks the curve options against the subcommand and each other.
std::optional<std::string> check_curve_options(const Args& args) {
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
  return std::nullopt;
}

// Checks the other options against the subcommand.
std::optional<std::string> check_options(const Args& args) {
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
  for (const Subcommand& c : subcommands) {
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

// Reads --min-pixels K: a whole number from 0 on (0 and 1 both keep every island).
static std::optional<std::string> read_min_pixels(Args& args) {
  if (!args.min_pixels) return std::nullopt;
  const std::string& text = *args.min_pixels;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), args.min_pixel_count);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    return "--min-pixels must be a whole number from 0 on";
  return std::nullopt;
}

std::optional<std::string> parse(int argc, char** argv, std::span<const Subcommand> subcommands,
                                 Args& args) {
  std::vector<std::string_view> positional;
  if (auto error = parse_options(argc, argv, args, positional)) return error;
  if (auto error = parse_positionals(positional, subcommands, args)) return error;
  if (args.help) return std::nullopt;
  if (auto error = check_curve_options(args)) return error;
  if (auto error = check_options(args)) return error;
  return read_min_pixels(args);
}

}  // namespace lumaskop::cli
