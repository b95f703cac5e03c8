#include <optional>
#include <string>

#include "analysis/curve.h"
#include "app/cmd_import.h"
#include "app/commands.h"
#include "common/messages.h"

namespace lumaskop {
namespace {

std::string refused_field_text(InputField field, const std::string& typed) {
  return "Ungueltige Eingabe im Feld \"" + std::string(curve_field_label(field)) + "\": \"" +
         typed + "\"";
}

}  // namespace

CommandOutcome ComputeCurve(AppState& state, WindowInterface& window) {
  if (state.layer_count < 1) {
    window.show_message(std::string(msg::kTitleHint), std::string(msg::kLoadFileFirst),
                        MessageButtons::ok);
    return {};
  }

  // Every field is read whatever the curve type; only the ones a ramp uses are checked.
  const int type = window.curve_type();
  const CurveFieldTexts texts = {window.field_text(InputField::start_time),
                                 window.field_text(InputField::end_time),
                                 window.field_text(InputField::from_layer),
                                 window.field_text(InputField::to_layer),
                                 window.field_text(InputField::gamma)};
  if (type == static_cast<int>(CurveType::FromTextFile)) {
    return {import_curve_file(state, window), {}};
  }
  if (type != static_cast<int>(CurveType::Linear) && type != static_cast<int>(CurveType::Gamma)) {
    refresh_layer_list(state, window);
    return {};
  }

  const auto ramp = static_cast<CurveType>(type);
  CurveInputs inputs;
  if (std::optional<InputField> bad = read_curve_inputs(ramp, texts, inputs)) {
    // Nothing is computed: the preview and the list stay as they are.
    window.show_message(std::string(msg::kTitleHint),
                        refused_field_text(*bad, texts[static_cast<std::size_t>(*bad)]),
                        MessageButtons::ok);
    return {};
  }
  clamp_layer_range(inputs, state.layer_count);
  // Computed aside, so that running out of memory leaves the earlier curve as it was.
  PreviewExposures preview;
  if (state.chosen.field == LayerField::exposure) {
    compute_ramp(state.layers, state.layer_count, ramp, inputs, preview);
  } else {
    compute_ramp(state.chosen.values, state.layer_count, ramp, inputs, preview);
  }
  LayerListSnapshot rows = layer_rows_with(state, preview, window);
  take_preview(state, preview);
  window.set_layer_rows(std::move(rows));
  return {true, {}};
}

}  // namespace lumaskop
