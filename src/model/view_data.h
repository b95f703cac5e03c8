#pragma once
// What the views show, as plain records: the list rows, the list as a whole and the texts of
// the curve input fields. The commands build them, the windows copy them in.

#include <cstdint>
#include <string>
#include <vector>

namespace lumaskop {

// The five curve input fields, in the order the compute command reads them.
enum class InputField { start_time, end_time, from_layer, to_layer, gamma };

// What one list row shows, copied out of the state so the list keeps it on its own.
struct LayerRow {
  std::int32_t layer_number = 0;
  float z = 0;
  float exposure = 0;
  float off_time = 0;
  float preview = 0;
  std::int16_t pwm = 0;
};

// The whole content of the layer list.
struct LayerListSnapshot {
  std::vector<LayerRow> rows;
  bool preview_valid = false;
};

// The four curve-input texts that an open or a patch sets.
struct CurveInputTexts {
  std::string start_time;
  std::string end_time;
  std::string from_layer;
  std::string to_layer;
};

}  // namespace lumaskop
