#pragma once
// The curve's records: its kind, the inputs it is computed from and the new values it gives,
// one per layer, for whichever field is chosen; and the inputs a command is handed as they
// were typed.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/layer_fields.h"
#include "model/view_data.h"

namespace lumaskop {

// One new value of the chosen field per layer.
using PreviewValues = std::vector<float>;

// The curve kinds in the order of the curve type box.
enum class CurveType : int { Linear = 0, Gamma = 1, FromTextFile = 2, Steps = 3, Area = 4 };

// Whose area a layer's value follows on the area curve: its own, the layer's below it, or the
// larger of the two.
enum class AreaSource : int { this_layer = 0, previous = 1, larger = 2 };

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
using CurveFieldTexts = std::array<std::string, kInputFieldCount>;

// What the steps field holds before anything is typed.
inline constexpr const char* kStepsDefault = "5";

// What the user gives a command: the field to show, the curve kind and the texts of the curve
// inputs as typed. The window builds it from its controls when a control is activated, the
// command line from its arguments; the commands never ask a window for an input.
struct CommandInputs {
  LayerField field = LayerField::exposure;
  CurveType curve = CurveType::Linear;
  CurveFieldTexts texts = default_field_texts();
  std::string steps = kStepsDefault;  // the steps curve's band count
  // The curve text file to import; empty: the file dialog asks for one.
  std::string curve_file;
  // The area curve: whose area counts, and the area range in mm2 as typed (empty: the smallest
  // and the largest source area in the layer range).
  AreaSource area_of = AreaSource::larger;
  std::string area_min;
  std::string area_max;
};

}  // namespace lumaskop
