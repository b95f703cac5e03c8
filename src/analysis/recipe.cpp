/*
 * Reads recipe text into a Recipe of steps and writes a step back as a recipe line. parse_recipe
 * walks the lines, skips blank and '#' lines, splits each with split_line, and takes either a
 * delay-mode line or a step built by read_step. read_step checks the field, the curve and each
 * key, then calls check_step_values. The first refusal ends the read, naming the file and line.
 * After the last line the steps' fields must agree on one delay mode; recipe_line writes the keys
 * by the same names and order, so a written line reads back through the same path.
 */
#include "analysis/recipe.h"

#include <cstddef>
#include <filesystem>
#include <span>

#include "analysis/curve.h"
#include "common/messages.h"
#include "common/text.h"
#include "platform/file.h"

namespace lumaskop {
namespace {

// The keys a step may give, in the order a saved line lists them.
enum class Key { start, end, from, to, gamma, steps, file, area_of, area_min, area_max };
// Must equal the number of Key values. set_key, gives and recipe_line use start..gamma as indexes
// 0..4 into the step's and the inputs' texts, so those five must stay first and in that order.
constexpr std::size_t kKeyCount = 10;
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "start", "end", "from", "to", "gamma", "steps", "file", "area-of", "area-min", "area-max"};

constexpr std::string_view key_name(Key k) { return kKeyNames[static_cast<std::size_t>(k)]; }

// A linear search over kKeyNames; any other name, a different case included, gives nullopt.
std::optional<Key> key_by_name(std::string_view name) {
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    const auto k = static_cast<Key>(i);
    if (key_name(k) == name) return k;
  }
  return std::nullopt;
}

// Whether curve takes key.
bool takes(CurveType curve, Key key) {
  // The file curve takes only file; every other curve takes the four range keys.
  const bool range = key == Key::start || key == Key::end || key == Key::from || key == Key::to;
  switch (curve) {
    case CurveType::Linear: return range;
    case CurveType::Gamma: return range || key == Key::gamma;
    case CurveType::Steps: return range || key == Key::steps;
    case CurveType::FromTextFile: return key == Key::file;
    case CurveType::Area:
      return range || key == Key::area_of || key == Key::area_min || key == Key::area_max;
  }
  return false;
}

constexpr std::array<CurveType, 5> kCurves = {CurveType::Linear, CurveType::Gamma, CurveType::Steps,
                                              CurveType::FromTextFile, CurveType::Area};

// Names come from recipe_curve_name, so reading and writing use the same words.
std::optional<CurveType> curve_by_name(std::string_view name) {
  for (CurveType c : kCurves) {
    if (recipe_curve_name(c) == name) return c;
  }
  return std::nullopt;
}

// Index i stands for AreaSource value i: set_key casts the index to AreaSource and recipe_line
// indexes by it.
constexpr std::array<std::string_view, 3> kAreaSources = {"this", "previous", "larger"};

// Inner quotes are not escaped.
std::string in_quotes(std::string_view s) {
  std::string quoted;
  quoted.reserve(s.size() + 2);
  quoted += '"';
  quoted += s;
  quoted += '"';
  return quoted;
}

// One "key=value" of a line, the value as typed (without its quotes).
struct Token {
  std::string text;  // the whole token as it stands, for refusals
  std::string key;
  std::optional<std::string> value;  // nullopt: no "=" in it
};

// Splits a line at spaces and tabs; a value may be put in double quotes to hold spaces
// (key="a b"). error is set for a quote that is not closed.
std::vector<Token> split_line(std::string_view line, std::string& error) {
  // A key runs to a blank or '='; an unquoted value runs to the next blank, so "a=b=c" gives key a
  // and value "b=c". A quote counts only right after '='. After a closing quote the next token
  // starts at once: k="a"b gives k with value a and then a token b. With an unclosed quote the
  // tokens so far come back along with error.
  std::vector<Token> tokens;
  std::size_t pos = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (pos < line.size()) {
    while (pos < line.size() && blank(line[pos])) ++pos;
    if (pos >= line.size()) break;
    const std::size_t begin = pos;
    Token t;
    while (pos < line.size() && !blank(line[pos]) && line[pos] != '=') ++pos;
    t.key = std::string(line.substr(begin, pos - begin));
    if (pos < line.size() && line[pos] == '=') {
      ++pos;
      if (pos < line.size() && line[pos] == '"') {
        const std::size_t close = line.find('"', pos + 1);
        if (close == std::string_view::npos) {
          error = "Anfuehrungszeichen nicht geschlossen: " + std::string(line.substr(begin));
          return tokens;
        }
        t.value = std::string(line.substr(pos + 1, close - pos - 1));
        pos = close + 1;
      } else {
        const std::size_t vbegin = pos;
        while (pos < line.size() && !blank(line[pos])) ++pos;
        t.value = std::string(line.substr(vbegin, pos - vbegin));
      }
    }
    // The raw token, quotes included, for refusal texts.
    t.text = std::string(line.substr(begin, pos - begin));
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// The path of file beside the recipe at recipe_path, unless it is absolute.
std::string beside_recipe(const std::string& recipe_path, const std::string& file) {
  namespace fs = std::filesystem;
  // Both paths are handled as UTF-8 bytes; a relative file joins the recipe's directory, which is
  // empty for a recipe path without one, leaving the file relative.
  const fs::path f(std::u8string(file.begin(), file.end()));
  if (f.is_absolute()) return file;
  const fs::path dir =
      fs::path(std::u8string(recipe_path.begin(), recipe_path.end())).parent_path();
  const std::u8string joined = (dir / f).u8string();
  return std::string(joined.begin(), joined.end());
}

// Sets key of step to value; "" when it could be, else why not.
std::string set_key(RecipeStep& step, Key key, const std::string& value) {
  switch (key) {
    case Key::start:
    case Key::end:
    case Key::from:
    case Key::to:
    case Key::gamma: step.texts[static_cast<std::size_t>(key)] = value; break;
    case Key::steps: step.steps = value; break;
    case Key::file: step.file = value; break;
    case Key::area_of:
      // area_of stays unset unless the value matches one of the three words, and then the refusal
      // follows.
      for (std::size_t i = 0; i < kAreaSources.size(); ++i) {
        if (kAreaSources[i] == value) step.area_of = static_cast<AreaSource>(i);
      }
      if (!step.area_of) return "area-of muss this, previous oder larger sein: " + in_quotes(value);
      break;
    case Key::area_min: step.area_min = value; break;
    case Key::area_max: step.area_max = value; break;
  }
  return {};
}

// Whether step gives key.
bool gives(const RecipeStep& step, Key key) {
  switch (key) {
    case Key::start:
    case Key::end:
    case Key::from:
    case Key::to:
    case Key::gamma: return step.texts[static_cast<std::size_t>(key)].has_value();
    case Key::steps: return step.steps.has_value();
    case Key::file: return step.file.has_value();
    case Key::area_of: return step.area_of.has_value();
    case Key::area_min: return step.area_min.has_value();
    case Key::area_max: return step.area_max.has_value();
  }
  return false;
}

// Reads one step line; "" when read, else why it is refused.
std::string read_step(const std::vector<Token>& tokens, const std::string& recipe_path,
                      RecipeStep& step) {
  // tokens must not be empty; parse_recipe calls this only for lines with a non-blank first
  // character.
  const Token& name = tokens[0];
  if (name.value) return "unbekannte Angabe " + in_quotes(name.text);
  const std::optional<LayerField> field = field_by_cli_name(name.key);
  if (!field) return "unbekanntes Feld " + in_quotes(name.key);
  if (field_info(*field).kind == FieldKind::distance) {
    return "Hub- und Absenkwege werden nie geschrieben: " + in_quotes(name.key);
  }
  step.field = *field;
  // The second token must be a bare curve name with no "=".
  if (tokens.size() < 2 || tokens[1].value) {
    return "Kurve fehlt nach " + in_quotes(name.key) + " (linear, gamma, steps, file oder area)";
  }
  const std::optional<CurveType> curve = curve_by_name(tokens[1].key);
  if (!curve) return "unbekannte Kurve " + in_quotes(tokens[1].key);
  step.curve = *curve;
  for (std::size_t i = 2; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (!t.value) return in_quotes(t.text) + " ist keine Angabe der Form Schluessel=Wert";
    const std::optional<Key> key = key_by_name(t.key);
    if (!key) return "unbekannter Schluessel " + in_quotes(t.key);
    // A repeated key is refused before the curve is checked for taking it.
    if (gives(step, *key)) return "Schluessel " + in_quotes(t.key) + " steht zweimal";
    if (!takes(step.curve, *key)) {
      return "die Kurve " + in_quotes(recipe_curve_name(step.curve)) + " nimmt keinen Schluessel " +
             in_quotes(t.key);
    }
    if (std::string refused = set_key(step, *key, *t.value); !refused.empty()) return refused;
  }
  // The file path is resolved only after every key is read, relative to the recipe's own
  // directory.
  if (step.curve == CurveType::FromTextFile) {
    if (!step.file || step.file->empty()) return "die Kurve \"file\" braucht file=PFAD";
    step.file_path = beside_recipe(recipe_path, *step.file);
  }
  return check_step_values(step);
}

std::string refusal(const std::string& path, std::int64_t line, const std::string& what) {
  return "Rezept " + path + ", Zeile " + format_integer(line) + ": " + what;
}

// A value written into a line: in quotes when it is empty or holds a space, tab or "#".
std::string line_value(const std::string& v) {
  if (v.empty() || v.find_first_of(" \t#") != std::string::npos) return in_quotes(v);
  return v;
}

}  // namespace

std::string_view recipe_curve_name(CurveType curve) {
  switch (curve) {
    case CurveType::Linear: return "linear";
    case CurveType::Gamma: return "gamma";
    case CurveType::Steps: return "steps";
    case CurveType::FromTextFile: return "file";
    case CurveType::Area: return "area";
  }
  return {};
}

std::string check_step_values(const RecipeStep& step) {
  // The texts a step does not give are filled from the job later; here they stand in with
  // values every reader takes, so that only what the step gives can be refused.
  CurveFieldTexts texts = {"0", "0", "1", "1", "1.0"};
  for (std::size_t i = 0; i < kInputFieldCount; ++i) {
    if (step.texts[i]) texts[i] = *step.texts[i];
  }
  CurveInputs inputs;
  if (std::optional<InputField> bad = read_curve_inputs(CurveType::Gamma, texts, inputs)) {
    return refused_input_text(*bad, texts[static_cast<std::size_t>(*bad)]);
  }
  // The largest count a job allows depends on its layers; that is checked on each job.
  if (step.steps) {
    const std::optional<std::int32_t> n = read_layer_field(*step.steps);
    if (!n || *n < 1) return "Ungueltige Eingabe im Feld \"Stufen\": " + in_quotes(*step.steps);
  }
  if (step.curve == CurveType::Area) {
    CommandInputs area;
    area.area_min = step.area_min.value_or("");
    area.area_max = step.area_max.value_or("");
    AreaRange range;
    if (std::optional<std::string> refused = read_area_range(area, range)) return *refused;
  }
  return {};
}

RecipeRead parse_recipe(std::string_view text, const std::string& path) {
  RecipeRead read;
  Recipe& recipe = read.recipe;
  // A UTF-8 byte order mark at the start is dropped.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Line number of each field's step; 0 means not seen yet, which is safe because lines count from
  // 1.
  std::array<std::int64_t, kLayerFieldCount> field_line{};
  std::int64_t delay_line = 0;
  std::int64_t line_no = 0;
  // The line_no == 0 condition makes empty text run one pass, so it ends with the "no step"
  // refusal rather than an empty recipe.
  while (!text.empty() || line_no == 0) {
    ++line_no;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Drops the '\r' of a CRLF line end.
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') {
      if (text.empty()) break;
      continue;
    }
    std::string error;
    const std::vector<Token> tokens = split_line(line, error);
    if (!error.empty()) {
      read.refusal = refusal(path, line_no, error);
      return read;
    }
    // A delay-mode line is one whose first token is delay-mode with "=" in it; nothing may follow
    // it, and its value must be exactly 0 or 1.
    if (tokens[0].key == "delay-mode" && tokens[0].value) {
      if (delay_line != 0) {
        read.refusal =
            refusal(path, line_no, "delay-mode steht schon in Zeile " + format_integer(delay_line));
        return read;
      }
      if (tokens.size() > 1 || (*tokens[0].value != "0" && *tokens[0].value != "1")) {
        read.refusal = refusal(path, line_no,
                               "delay-mode muss 0 oder 1 sein: " + in_quotes(line.substr(first)));
        return read;
      }
      delay_line = line_no;
      // Stored as 1 or 0.
      recipe.delay_mode = static_cast<std::uint8_t>(*tokens[0].value == "1");
    } else {
      RecipeStep step;
      step.line = line_no;
      if (std::string what = read_step(tokens, path, step); !what.empty()) {
        read.refusal = refusal(path, line_no, what);
        return read;
      }
      // Each field may have one step; a second names the line of the first.
      std::int64_t& seen = field_line[static_cast<std::size_t>(step.field)];
      if (seen != 0) {
        read.refusal = refusal(path, line_no,
                               "Feld " + in_quotes(field_info(step.field).cli_name) +
                                   " steht schon in Zeile " + format_integer(seen));
        return read;
      }
      seen = line_no;
      recipe.steps.push_back(std::move(step));
    }
    if (text.empty()) break;
  }
  if (recipe.steps.empty()) {
    read.refusal = "Rezept " + path + ": enthaelt keinen Schritt";
    return read;
  }
  // The fields of one write must act in one delay mode, and in the one the recipe sets.
  const RecipeStep* moded = nullptr;
  // Fields whose delay_mode is negative act in any mode and are skipped. The first moded step
  // fixes the mode, and each later one must match both it and a delay-mode the recipe sets.
  // Example: delay-mode=1 and a field of mode 0 refuse at that field's line, naming the delay-mode
  // line.
  for (const RecipeStep& s : recipe.steps) {
    const int mode = field_info(s.field).delay_mode;
    if (mode < 0) continue;
    if (recipe.delay_mode && *recipe.delay_mode != mode) {
      read.refusal =
          refusal(path, s.line,
                  in_quotes(field_info(s.field).cli_name) + " wirkt nur mit Verzoegerungsmodus " +
                      format_integer(mode) +
                      ", das Rezept setzt delay-mode=" + format_integer(*recipe.delay_mode) +
                      " (Zeile " + format_integer(delay_line) + ")");
      return read;
    }
    if (moded != nullptr && field_info(moded->field).delay_mode != mode) {
      read.refusal = refusal(
          path, s.line,
          in_quotes(field_info(moded->field).cli_name) + " (Zeile " + format_integer(moded->line) +
              ") und " + in_quotes(field_info(s.field).cli_name) +
              " wirken in verschiedenen Verzoegerungsmodi und koennen nicht zusammen geschrieben "
              "werden");
      return read;
    }
    if (moded == nullptr) moded = &s;
  }
  return read;
}

RecipeRead read_recipe_file(const std::string& path) {
  RecipeRead read;
  platform::Result<platform::File> opened = platform::open_exclusive_read(path);
  if (!opened) {
    read.refusal =
        "Rezept konnte nicht geoeffnet werden:\n" + path + msg::os_error_piece(opened.error().code);
    return read;
  }
  platform::File& file = opened.value();
  // The size is checked before the text buffer is allocated.
  if (file.size() > kRecipeMaxBytes) {
    read.refusal = "Rezept " + path + ": die Datei ist zu gross fuer ein Rezept";
    return read;
  }
  std::string text(static_cast<std::size_t>(file.size()), '\0');
  // One read_at call; text is then cut to the bytes it returned, so a short read parses only what
  // came.
  const platform::Result<std::size_t> got =
      file.read_at(0, std::as_writable_bytes(std::span(text.data(), text.size())));
  (void)file.close();  // only read: a failed close loses nothing
  if (!got) {
    read.refusal =
        "Rezept konnte nicht gelesen werden:\n" + path + msg::os_error_piece(got.error().code);
    return read;
  }
  text.resize(got.value());
  return parse_recipe(text, path);
}

// The start, end, from and to texts default to the shown ones and gamma to "1.0"; the step's own
// texts override them. steps and area_of keep the CommandInputs defaults unless given, and
// curve_file gets the resolved file_path, which only a file step sets.
CommandInputs step_inputs(const RecipeStep& step, const CurveInputTexts& shown) {
  CommandInputs in;
  in.field = step.field;
  in.curve = step.curve;
  in.texts = {shown.start_time, shown.end_time, shown.from_layer, shown.to_layer, "1.0"};
  for (std::size_t i = 0; i < kInputFieldCount; ++i) {
    if (step.texts[i]) in.texts[i] = *step.texts[i];
  }
  if (step.steps) in.steps = *step.steps;
  in.curve_file = step.file_path;
  if (step.area_of) in.area_of = *step.area_of;
  in.area_min = step.area_min.value_or("");
  in.area_max = step.area_max.value_or("");
  return in;
}

// Writes the field's name, the curve's name and, in Key order, each key the curve takes. The file
// is written as an absolute path, or as given when making it absolute fails. Empty values other
// than the area bounds are written as "" through line_value.
std::string recipe_line(LayerField field, const CommandInputs& in) {
  std::string line =
      std::string(field_info(field).cli_name) + " " + std::string(recipe_curve_name(in.curve));
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    const auto key = static_cast<Key>(i);
    if (!takes(in.curve, key)) continue;
    std::string value;
    switch (key) {
      case Key::start:
      case Key::end:
      case Key::from:
      case Key::to:
      case Key::gamma: value = in.texts[i]; break;
      case Key::steps: value = in.steps; break;
      case Key::file: {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path p =
            fs::absolute(fs::path(std::u8string(in.curve_file.begin(), in.curve_file.end())), ec);
        const std::u8string s =
            ec ? std::u8string(in.curve_file.begin(), in.curve_file.end()) : p.u8string();
        value.assign(s.begin(), s.end());
        break;
      }
      case Key::area_of: value = kAreaSources[static_cast<std::size_t>(in.area_of)]; break;
      case Key::area_min: value = in.area_min; break;
      case Key::area_max: value = in.area_max; break;
    }
    // An empty area bound means "from the range": it is left out, as on the command line.
    if (value.empty() && (key == Key::area_min || key == Key::area_max)) continue;
    line += " " + std::string(key_name(key)) + "=" + line_value(value);
  }
  return line;
}

}  // namespace lumaskop
