#include "analysis/curve.h"
#include "analysis/curve_import.h"
#include "app/commands.h"
#include "common/messages.h"

namespace lumaskop {

CommandOutcome ComputeCurve(AppState& state, WindowInterface& window) {
  if (state.layer_count < 1) {
    window.show_message(std::string(msg::kTitleHint), std::string(msg::kLoadFileFirst),
                        MessageButtons::ok);
    return {};
  }

  // Every field is read whatever the curve type; the import then ignores them.
  const int type = window.curve_type();
  const std::string start_time = window.field_text(InputField::start_time);
  const std::string end_time = window.field_text(InputField::end_time);
  const std::string from_layer = window.field_text(InputField::from_layer);
  const std::string to_layer = window.field_text(InputField::to_layer);
  const std::string gamma = window.field_text(InputField::gamma);
  CurveInputs inputs = parse_curve_inputs(start_time, end_time, from_layer, to_layer, gamma);
  clamp_layer_range(inputs, state.layer_count);

  CommandOutcome outcome;
  switch (type) {
    case static_cast<int>(CurveType::Linear):
    case static_cast<int>(CurveType::Gamma):
      compute_ramp(state.layers, state.layer_count, static_cast<CurveType>(type), inputs,
                   state.preview);
      state.preview_valid = true;
      refresh_layer_list(state, window);
      outcome.done = true;
      return outcome;
    case static_cast<int>(CurveType::FromTextFile):
      outcome.done = import_curve_file(state, window);
      return outcome;
    default:
      refresh_layer_list(state, window);
      return {};
  }
}

}  // namespace lumaskop
