#pragma once
// The generated exposure curves: a linear or gamma-shaped ramp from a start time at one layer
// to an end time at another.

#include <cstdint>
#include <string_view>

#include "app/app_state.h"

namespace lumaskop {

// The five curve inputs as the compute command reads them from their fields.
struct CurveInputs {
  float start_time = 0;
  float end_time = 0;
  std::int32_t from_layer = 0;
  std::int32_t to_layer = 0;
  float gamma = 0;
};

// The low 32 bits of a parsed integer as a signed number.
constexpr std::int32_t low_32_bits(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// Reads the five field texts: times and gamma with parse_decimal, layers with parse_integer.
CurveInputs parse_curve_inputs(std::string_view start_time, std::string_view end_time,
                               std::string_view from_layer, std::string_view to_layer,
                               std::string_view gamma);

// Moves a from layer below 1 to 1, and a to layer below 1 or above layer_count to layer_count.
void clamp_layer_range(CurveInputs& inputs, std::int32_t layer_count);

// Fills preview (resized to layer_count) for a Linear or Gamma curve from the clamped inputs:
// layers before the from layer keep their exposure in layers, layers after the to layer take
// the end time, the layers in between follow the ramp. layers must hold layer_count entries.
void compute_ramp(const LayerTable& layers, std::int32_t layer_count, CurveType type,
                  const CurveInputs& inputs, PreviewExposures& preview);

}  // namespace lumaskop
