#pragma once
// The curve's records: its kind, the inputs it is computed from and the new values it gives,
// one per layer, for whichever field is chosen.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumaskop {

// One new value of the chosen field per layer.
using PreviewValues = std::vector<float>;

// The curve kinds in the order of the curve type box.
enum class CurveType : int { Linear = 0, Gamma = 1, FromTextFile = 2, Steps = 3 };

// The curve inputs as the compute command reads them from their fields.
struct CurveInputs {
  float start_time = 0;
  float end_time = 0;
  std::int32_t from_layer = 0;
  std::int32_t to_layer = 0;
  float gamma = 0;
  std::int32_t steps = 0;  // the steps curve's band count
};

// The five field texts as typed, in the order start, end, from, to, gamma.
using CurveFieldTexts = std::array<std::string, 5>;

}  // namespace lumaskop
