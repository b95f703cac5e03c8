#include "analysis/curve.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

#include "common/text.h"

namespace lumaskop {

namespace {

bool is_digit(char c, int base) {
  if (base == 2) return c == '0' || c == '1';
  if (c >= '0' && c <= '9') return true;
  return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// Moves pos over the digits of base at s[pos]; returns how many there were.
std::size_t skip_digits(std::string_view s, std::size_t& pos, int base) {
  const std::size_t start = pos;
  while (pos < s.size() && is_digit(s[pos], base)) ++pos;
  return pos - start;
}

void skip_sign(std::string_view s, std::size_t& pos) {
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
}

// Whether s is exactly: sign, digits with an optional "." and fraction (a digit on at least
// one side), and an optional exponent.
bool is_plain_decimal(std::string_view s) {
  std::size_t pos = 0;
  skip_sign(s, pos);
  std::size_t digits = skip_digits(s, pos, 10);
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    digits += skip_digits(s, pos, 10);
  }
  if (digits == 0) return false;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    ++pos;
    skip_sign(s, pos);
    if (skip_digits(s, pos, 10) == 0) return false;
  }
  return pos == s.size();
}

// Whether s is exactly: sign, then "$" and hex digits, "%" and binary digits, or decimal digits.
bool is_plain_integer(std::string_view s) {
  std::size_t pos = 0;
  skip_sign(s, pos);
  int base = 10;
  if (pos < s.size() && (s[pos] == '$' || s[pos] == '%')) base = s[pos++] == '$' ? 16 : 2;
  return skip_digits(s, pos, base) > 0 && pos == s.size();
}

bool equals_ignoring_case(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// Whether s is exactly a sign and then "inf", "infinity", "nan" or "nan(" letters, digits and
// "_" ")", in any letter case: the spellings parse_decimal reads as infinity and NaN.
bool is_non_finite_spelling(std::string_view s) {
  std::size_t pos = 0;
  skip_sign(s, pos);
  s.remove_prefix(pos);
  if (equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity") ||
      equals_ignoring_case(s, "nan")) {
    return true;
  }
  if (s.size() < 5 || !equals_ignoring_case(s.substr(0, 4), "nan(") || s.back() != ')') {
    return false;
  }
  for (const char c : s.substr(4, s.size() - 5)) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !is_digit(c, 10) && c != '_') return false;
  }
  return true;
}

// A time field: a decimal field that is not below 0; -0 is stored as 0.
std::optional<float> read_time_field(std::string_view text) {
  std::optional<float> v = read_decimal_field(text);
  if (!v || *v < 0) return std::nullopt;
  return *v == 0 ? 0.0f : *v;
}

}  // namespace

std::optional<float> read_number_field(std::string_view text) {
  std::string s(trim_spaces(text));
  if (const std::size_t comma = s.find(','); comma != std::string::npos) {
    if (s.find(',', comma + 1) != std::string::npos) return std::nullopt;
    s[comma] = '.';
  }
  if (!is_plain_decimal(s) && !is_non_finite_spelling(s)) return std::nullopt;
  return parse_decimal(s);
}

std::optional<float> read_decimal_field(std::string_view text) {
  const std::optional<float> v = read_number_field(text);
  // NaN and infinity, spelled out or beyond the float range, are no value to compute with.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<std::int32_t> read_layer_field(std::string_view text) {
  text = trim_spaces(text);
  if (!is_plain_integer(text)) return std::nullopt;
  return low_32_bits(parse_integer(text));
}

std::string_view curve_field_label(InputField field) {
  switch (field) {
    case InputField::start_time: return "Startzeit (s)";
    case InputField::end_time: return "Endzeit (s)";
    case InputField::from_layer: return "Von Schicht";
    case InputField::to_layer: return "Bis Schicht";
    case InputField::gamma: return "Gamma";
  }
  return {};
}

std::string refused_input_text(InputField field, const std::string& typed) {
  return "Ungueltige Eingabe im Feld \"" + std::string(curve_field_label(field)) + "\": \"" +
         typed + "\"";
}

std::optional<InputField> read_curve_inputs(CurveType type, const CurveFieldTexts& texts,
                                            CurveInputs& inputs) {
  const auto text = [&](InputField f) -> const std::string& {
    return texts[static_cast<std::size_t>(f)];
  };
  const auto start = read_time_field(text(InputField::start_time));
  if (!start) return InputField::start_time;
  const auto end = read_time_field(text(InputField::end_time));
  if (!end) return InputField::end_time;
  const auto from = read_layer_field(text(InputField::from_layer));
  if (!from) return InputField::from_layer;
  const auto to = read_layer_field(text(InputField::to_layer));
  if (!to) return InputField::to_layer;
  std::optional<float> gamma = 1.0f;  // a linear curve does not use the field
  if (type == CurveType::Gamma) gamma = read_decimal_field(text(InputField::gamma));
  if (!gamma) return InputField::gamma;
  inputs = CurveInputs{*start, *end, *from, *to, *gamma};
  return std::nullopt;
}

void clamp_layer_range(CurveInputs& inputs, std::int32_t layer_count) {
  if (inputs.from_layer < 1) inputs.from_layer = 1;
  if (inputs.to_layer > layer_count || inputs.to_layer < 1) inputs.to_layer = layer_count;
}

void compute_ramp(std::span<const float> old_values, std::int32_t layer_count, CurveType type,
                  const CurveInputs& inputs, PreviewValues& preview) {
  const std::int32_t from = inputs.from_layer;
  const std::int32_t to = inputs.to_layer;
  // A gamma of 0 or below falls back to the straight line; NaN is not "0 or below" and stays.
  const float g = inputs.gamma <= 0 ? 1.0f : inputs.gamma;
  const double start = inputs.start_time;
  const double span = static_cast<double>(inputs.end_time) - start;
  const double width = static_cast<double>(to) - static_cast<double>(from);

  preview.resize(static_cast<std::size_t>(layer_count > 0 ? layer_count : 0));
  for (std::int32_t i = 0; i < layer_count; ++i) {
    const std::int64_t layer = static_cast<std::int64_t>(i) + 1;
    float& out = preview[static_cast<std::size_t>(i)];
    if (layer < from) {
      out = old_values[static_cast<std::size_t>(i)];
      continue;
    }
    if (layer > to) {
      out = inputs.end_time;
      continue;
    }
    // The fraction is narrowed to a 32-bit float before it is shaped.
    const float t =
        from >= to
            ? 0.0f
            : static_cast<float>((static_cast<double>(i) - static_cast<double>(from) + 1) / width);
    const double s = type == CurveType::Gamma
                         ? std::pow(static_cast<double>(t), static_cast<double>(g))
                         : static_cast<double>(t);
    out = static_cast<float>(span * s + start);
  }
}

namespace {

// The value of band b of a steps curve, in double and then narrowed, exactly as the bands
// are described: start + b x (end - start) / (steps - 1).
float step_value(const CurveInputs& inputs, std::int64_t band) {
  if (inputs.steps <= 1) return inputs.start_time;
  const double start = inputs.start_time;
  const double span = static_cast<double>(inputs.end_time) - start;
  return static_cast<float>(start + static_cast<double>(band) * span /
                                        static_cast<double>(inputs.steps - 1));
}

// The band of layer number layer, which lies in from..to.
std::int64_t step_band_of(const CurveInputs& inputs, std::int64_t layer, std::int64_t width) {
  return (layer - inputs.from_layer) * static_cast<std::int64_t>(inputs.steps) / width;
}

}  // namespace

std::int64_t step_limit(const CurveInputs& inputs) {
  const std::int64_t width =
      static_cast<std::int64_t>(inputs.to_layer) - static_cast<std::int64_t>(inputs.from_layer) + 1;
  return width > 0 ? width : 0;
}

std::vector<StepBand> step_bands(const CurveInputs& inputs) {
  std::vector<StepBand> bands;
  const std::int64_t width = step_limit(inputs);
  if (inputs.steps < 1 || inputs.steps > width) return bands;
  // The first layer k with floor((k - from) x steps / width) = b is from + ceil(b x width /
  // steps); a band ends where the next begins.
  const auto first_offset = [&](std::int64_t band) {
    return (band * width + inputs.steps - 1) / inputs.steps;
  };
  bands.reserve(static_cast<std::size_t>(inputs.steps));
  for (std::int64_t b = 0; b < inputs.steps; ++b) {
    StepBand band;
    band.first_layer = static_cast<std::int32_t>(inputs.from_layer + first_offset(b));
    band.last_layer = static_cast<std::int32_t>(inputs.from_layer + first_offset(b + 1) - 1);
    band.value = step_value(inputs, b);
    bands.push_back(band);
  }
  return bands;
}

void compute_steps(std::span<const float> old_values, const CurveInputs& inputs,
                   std::vector<float>& values) {
  const std::int64_t width = step_limit(inputs);
  values.resize(old_values.size());
  for (std::size_t i = 0; i < old_values.size(); ++i) {
    const std::int64_t layer = static_cast<std::int64_t>(i) + 1;
    if (layer < inputs.from_layer) {
      values[i] = old_values[i];
    } else if (layer > inputs.to_layer) {
      values[i] = inputs.end_time;
    } else {
      values[i] = step_value(inputs, step_band_of(inputs, layer, width));
    }
  }
}

namespace {

// An area text as the time fields are read ("2,5" is 2.5), but in double; nullopt for anything
// that is not one finite number.
std::optional<double> read_area_text(std::string_view text) {
  std::string s(trim_spaces(text));
  if (const std::size_t comma = s.find(','); comma != std::string::npos) {
    if (s.find(',', comma + 1) != std::string::npos) return std::nullopt;
    s[comma] = '.';
  }
  if (!is_plain_decimal(s)) return std::nullopt;
  // from_chars reads a "-" itself but no "+".
  const char* first = s.data() + (s.starts_with('+') ? 1 : 0);
  double v = 0;
  const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v == 0 ? 0.0 : v;  // -0 is 0
}

std::string refused_area_text(std::string_view label, std::string_view option,
                              const std::string& typed, std::string_view why) {
  return "Ungueltige Eingabe im Feld \"" + std::string(label) + "\" (" + std::string(option) +
         "): \"" + typed + "\"\n" + std::string(why);
}

constexpr std::string_view kAreaMinLabel = "Flaeche von (mm2)";
constexpr std::string_view kAreaMaxLabel = "bis (mm2)";
constexpr std::string_view kNotAnArea =
    "Erwartet wird eine Flaeche in mm2 (eine Zahl nicht unter 0) oder nichts (aus den "
    "Schichten).";

}  // namespace

std::optional<std::string> read_area_range(const CommandInputs& inputs, AreaRange& range) {
  AreaRange read;
  if (!trim_spaces(inputs.area_min).empty()) {
    read.min = read_area_text(inputs.area_min);
    if (!read.min || *read.min < 0)
      return refused_area_text(kAreaMinLabel, "--area-min", inputs.area_min, kNotAnArea);
  }
  if (!trim_spaces(inputs.area_max).empty()) {
    read.max = read_area_text(inputs.area_max);
    if (!read.max || *read.max < 0)
      return refused_area_text(kAreaMaxLabel, "--area-max", inputs.area_max, kNotAnArea);
  }
  if (read.min && read.max && *read.max <= *read.min) {
    return refused_area_text(kAreaMaxLabel, "--area-max", inputs.area_max,
                             "Die groesste Flaeche muss ueber der kleinsten (" +
                                 std::string(trim_spaces(inputs.area_min)) + " mm2) liegen.");
  }
  range = read;
  return std::nullopt;
}

double source_area(std::span<const double> areas, std::size_t i, AreaSource source) {
  const double own = areas[i];
  // Below layer 1 lies the film: nothing pulls there.
  const double below = i == 0 ? 0.0 : areas[i - 1];
  switch (source) {
    case AreaSource::this_layer: return own;
    case AreaSource::previous: return below;
    case AreaSource::larger:
      if (std::isnan(own) || std::isnan(below)) return std::numeric_limits<double>::quiet_NaN();
      return std::max(own, below);
  }
  return std::numeric_limits<double>::quiet_NaN();
}

AreaCurve compute_area_curve(std::span<const float> old_values, std::span<const double> areas,
                             const CurveInputs& inputs, AreaSource source, const AreaRange& range,
                             std::vector<float>& values) {
  constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
  AreaCurve curve;
  values.assign(old_values.begin(), old_values.end());
  const std::size_t n = std::min(old_values.size(), areas.size());
  const auto first = static_cast<std::size_t>(std::max(inputs.from_layer, 1) - 1);
  const std::size_t last = std::min(static_cast<std::size_t>(std::max(inputs.to_layer, 0)), n);

  double smallest = kUnknown;
  double largest = kUnknown;
  for (std::size_t i = first; i < last; ++i) {
    const double s = source_area(areas, i, source);
    if (std::isnan(s)) {
      curve.unknown.push_back(static_cast<std::int32_t>(i + 1));
      continue;
    }
    if (std::isnan(smallest) || s < smallest) smallest = s;
    if (std::isnan(largest) || s > largest) largest = s;
  }
  curve.lo = range.min ? *range.min : smallest;
  curve.hi = range.max ? *range.max : largest;

  const double start = inputs.start_time;
  const double span = static_cast<double>(inputs.end_time) - start;
  const double width = curve.hi - curve.lo;
  for (std::size_t i = first; i < last; ++i) {
    const double s = source_area(areas, i, source);
    if (std::isnan(s)) continue;
    double r = 0;
    if (width > 0) {
      r = std::min(1.0, std::max(0.0, (s - curve.lo) / width));
    } else if (width < 0) {
      // One bound was given and every source area lies beyond it: below a given smallest
      // area every layer takes the start value, above a given largest one the end value.
      r = range.max ? 1.0 : 0.0;
    }
    values[i] = static_cast<float>(start + span * r);
  }
  return curve;
}

std::string_view area_source_words(AreaSource source) {
  switch (source) {
    case AreaSource::this_layer: return "diese Schicht";
    case AreaSource::previous: return "vorige Schicht";
    case AreaSource::larger: return "die groessere";
  }
  return {};
}

}  // namespace lumaskop
