#pragma once
// What the views show, as plain records: the list rows, the list as a whole and the texts of
// the curve input fields. The commands build them, the windows copy them in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/layer_fields.h"

namespace lumaskop {

// The five curve input fields, in the order the compute command reads them.
enum class InputField { start_time, end_time, from_layer, to_layer, gamma };
inline constexpr std::size_t kInputFieldCount = 5;

// What the fields hold before anything is typed or computed, indexed by InputField.
inline constexpr std::array<const char*, kInputFieldCount> kFieldDefaults = {"35.0", "4.0", "1",
                                                                             "260", "1.0"};

// The five default texts, as a window keeps them.
inline std::array<std::string, kInputFieldCount> default_field_texts() {
  std::array<std::string, kInputFieldCount> texts;
  for (std::size_t i = 0; i < kInputFieldCount; ++i) texts[i] = kFieldDefaults[i];
  return texts;
}

// What one list row shows, copied out of the state so the list keeps it on its own.
struct LayerRow {
  std::int32_t layer_number = 0;
  float z = 0;
  float value = 0;  // the chosen field's stored value
  float off_time = 0;
  float preview = 0;
  std::int16_t pwm = 0;
};

// The whole content of the layer list.
struct LayerListSnapshot {
  std::vector<LayerRow> rows;
  bool preview_valid = false;
  // The field whose old and new values the rows' value and preview hold.
  LayerField field = LayerField::exposure;
  // While another field is shown, each layer's exposure beside it, stored and as the exposure
  // curve computed since the open gives it (when exposure_preview_valid); empty for the
  // exposure, which the rows hold themselves.
  std::vector<float> exposures;
  std::vector<float> exposure_preview;
  bool exposure_preview_valid = false;
};

// The four curve-input texts that an open or a patch sets.
struct CurveInputTexts {
  std::string start_time;
  std::string end_time;
  std::string from_layer;
  std::string to_layer;
};

}  // namespace lumaskop
