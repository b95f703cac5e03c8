#include "analysis/curve.h"

#include <cmath>
#include <cstddef>

#include "common/text.h"

namespace lumaskop {

CurveInputs parse_curve_inputs(std::string_view start_time, std::string_view end_time,
                               std::string_view from_layer, std::string_view to_layer,
                               std::string_view gamma) {
  CurveInputs in;
  in.start_time = parse_decimal(start_time);
  in.end_time = parse_decimal(end_time);
  in.from_layer = low_32_bits(parse_integer(from_layer));
  in.to_layer = low_32_bits(parse_integer(to_layer));
  in.gamma = parse_decimal(gamma);
  return in;
}

void clamp_layer_range(CurveInputs& inputs, std::int32_t layer_count) {
  if (inputs.from_layer < 1) inputs.from_layer = 1;
  if (inputs.to_layer > layer_count || inputs.to_layer < 1) inputs.to_layer = layer_count;
}

void compute_ramp(const LayerTable& layers, std::int32_t layer_count, CurveType type,
                  const CurveInputs& inputs, PreviewExposures& preview) {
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
      out = layers[static_cast<std::size_t>(i)].exposure;
      continue;
    }
    if (layer > to) {
      out = inputs.end_time;
      continue;
    }
    // The fraction is narrowed to a 32-bit float before it is shaped.
    const float t = from >= to ? 0.0f
                               : static_cast<float>((static_cast<double>(i) -
                                                     static_cast<double>(from) + 1) /
                                                    width);
    const double s = type == CurveType::Gamma
                         ? std::pow(static_cast<double>(t), static_cast<double>(g))
                         : static_cast<double>(t);
    out = static_cast<float>(span * s + start);
  }
}

}  // namespace lumaskop
