#pragma once
// The generated curves of a field's values: a linear or gamma-shaped ramp from a start value at
// one layer to an end value at another, or equal steps between the two.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/app_state.h"
#include "model/curve_inputs.h"
#include "model/view_data.h"

namespace lumaskop {

// The low 32 bits of a parsed integer as a signed number.
constexpr std::int32_t low_32_bits(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// A time or gamma field as a German user types it: spaces around it are dropped, a single ","
// is the decimal point, and the rest must be one plain decimal number (sign, digits, ".",
// exponent) inside the 32-bit float range. nullopt for anything else, "nan" and "inf" included.
std::optional<float> read_decimal_field(std::string_view text);

// A number as read_decimal_field reads it, except that NaN and infinity pass: spelled as
// parse_decimal reads them ("NaN", "-Infinity", "inf", ...) or as a number beyond the float
// range. nullopt for anything that is not one whole number.
std::optional<float> read_number_field(std::string_view text);

// A layer field: without the spaces around it, the whole text must be one integer as
// parse_integer reads it ("$" hex, "%" binary, sign); its low 32 bits, or nullopt.
std::optional<std::int32_t> read_layer_field(std::string_view text);

// The label of a field without its colon, as a refusal names it.
std::string_view curve_field_label(InputField field);

// The refusal of a curve field's typed text: "Ungueltige Eingabe im Feld "<label>": "<typed>"".
std::string refused_input_text(InputField field, const std::string& typed);

// Reads the fields that a Linear, Gamma or Steps curve uses (Linear and Steps: start, end,
// from, to; Gamma: all five) into inputs. Times must not be below 0 (-0 counts as 0). Returns
// the first refused field in that order, or nullopt when all were read.
std::optional<InputField> read_curve_inputs(CurveType type, const CurveFieldTexts& texts,
                                            CurveInputs& inputs);

// Moves a from layer below 1 to 1, and a to layer below 1 or above layer_count to layer_count.
void clamp_layer_range(CurveInputs& inputs, std::int32_t layer_count);

// Fills preview (resized to layer_count) for a Linear or Gamma curve from the clamped inputs:
// layers before the from layer keep their entry of old_values, layers after the to layer take
// the end value, the layers in between follow the ramp. old_values must hold layer_count
// entries.
void compute_ramp(std::span<const float> old_values, std::int32_t layer_count, CurveType type,
                  const CurveInputs& inputs, PreviewValues& preview);

// One band of a steps curve: its first and last layer number and the value its layers get.
struct StepBand {
  std::int32_t first_layer = 0;
  std::int32_t last_layer = 0;
  float value = 0;
};

// How many bands a steps curve may have over the clamped inputs: one per layer from the from
// layer to the to layer, 0 when the from layer lies after the to layer.
std::int64_t step_limit(const CurveInputs& inputs);

// The bands of a steps curve over the clamped inputs, from the from layer on: layer k of
// from..to lies in band b = floor((k - from) x steps / (to - from + 1)), whose value is
// start + b x (end - start) / (steps - 1), or start for a single band. steps must lie in
// 1..step_limit(inputs); every band then holds at least one layer.
std::vector<StepBand> step_bands(const CurveInputs& inputs);

// Fills values (resized to old_values.size(), layer i + 1 at index i) with the steps curve over
// the clamped inputs: layers before the from layer keep their old value, layers after the to
// layer take the end value, the ones in between their band's value.
void compute_steps(std::span<const float> old_values, const CurveInputs& inputs,
                   std::vector<float>& values);

// The area range of an area curve in mm2: a bound not given is taken from the source areas of
// the layer range.
struct AreaRange {
  std::optional<double> min;
  std::optional<double> max;
};

// Reads the area curve's range texts (inputs.area_min, inputs.area_max) without a job: each is
// empty (taken from the layers) or one number as read_decimal_field reads it ("2,5" is 2.5),
// read in double and not below 0; when both are given the largest must lie above the smallest.
// Returns the refusal text naming the field and its option, or nullopt when range was set.
std::optional<std::string> read_area_range(const CommandInputs& inputs, AreaRange& range);

// Layer i's (0-based) source area on an area curve from the layers' areas in mm2 (NaN:
// unknown): its own area, the area of the layer below it (0 below layer 1), or the larger of
// the two; NaN when an area it needs is unknown.
double source_area(std::span<const double> areas, std::size_t i, AreaSource source);

// What an area curve found: the area range its fractions were taken over (NaN where no layer
// gave one) and the layers (1-based, in order) of the layer range whose source area is unknown.
struct AreaCurve {
  double lo = 0;
  double hi = 0;
  std::vector<std::int32_t> unknown;
};

// Fills values (resized to old_values.size(), layer i + 1 at index i) with the area curve over
// the clamped inputs: a layer k of from..to gets start + (end - start) x r, r the place of its
// source area between lo and hi (0 when they are equal, clamped to 0..1), computed in double and
// narrowed; every other layer, and one whose source area is unknown, keeps its old value. lo and
// hi are range's bounds where given, else the smallest and largest known source area over the
// layer range. areas must hold an entry per layer.
AreaCurve compute_area_curve(std::span<const float> old_values, std::span<const double> areas,
                             const CurveInputs& inputs, AreaSource source, const AreaRange& range,
                             std::vector<float>& values);

// The words the window's box and the summary use for whose area counts.
std::string_view area_source_words(AreaSource source);

}  // namespace lumaskop
