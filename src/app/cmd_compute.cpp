#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/curve.h"
#include "analysis/views.h"
#include "app/cmd_import.h"
#include "app/commands.h"
#include "common/messages.h"
#include "common/text.h"

namespace lumaskop {
namespace {

std::string refused_field_text(InputField field, const std::string& typed) {
  return "Ungueltige Eingabe im Feld \"" + std::string(curve_field_label(field)) + "\": \"" +
         typed + "\"";
}

// Why a steps count was refused: the typed text, then the counts the layer range allows.
std::string refused_steps_text(const std::string& typed, const CurveInputs& inputs) {
  std::string text = "Ungueltige Eingabe im Feld \"Stufen\": \"" + typed + "\"\n";
  const std::int64_t limit = step_limit(inputs);
  if (limit < 1) {
    return text + "Von Schicht " + format_integer(inputs.from_layer) +
           " liegt hinter Bis Schicht " + format_integer(inputs.to_layer) +
           "; es gibt keine Schicht fuer Stufen.";
  }
  return text + "Moeglich sind 1 bis " + format_integer(limit) + " Stufen (Schichten " +
         format_integer(inputs.from_layer) + "-" + format_integer(inputs.to_layer) + ").";
}

// The steps curve: the band count is checked against the clamped layer range, then the
// preview and the summary's band list are built before anything changes.
CommandOutcome compute_steps_curve(AppState& state, WindowInterface& window, CurveInputs inputs,
                                   const std::string& steps_text) {
  const std::optional<std::int32_t> steps = read_layer_field(steps_text);
  if (!steps || *steps < 1 || *steps > step_limit(inputs)) {
    window.show_message(std::string(msg::kTitleHint), refused_steps_text(steps_text, inputs),
                        MessageButtons::ok);
    return {};
  }
  inputs.steps = *steps;
  PreviewValues preview;
  compute_steps(std::span(state.chosen.values).first(static_cast<std::size_t>(state.layer_count)),
                inputs, preview);
  LayerListSnapshot rows = layer_rows_with(state, preview, window);
  const FieldKind kind = field_info(state.chosen.field).kind;
  const std::string_view unit = kind == FieldKind::speed ? "mm/min"
                                : kind == FieldKind::pwm ? ""
                                                         : "s";
  const std::string summary = summary_with_bands(state, step_bands(inputs), unit);
  take_preview(state, preview);
  state.summary_lists_bands = true;
  window.set_layer_rows(std::move(rows));
  window.set_summary(summary);
  return {true, {}};
}

}  // namespace

CommandOutcome ComputeCurve(AppState& state, WindowInterface& window, const CommandInputs& given) {
  if (state.layer_count < 1) {
    window.show_message(std::string(msg::kTitleHint), std::string(msg::kLoadFileFirst),
                        MessageButtons::ok);
    return {};
  }

  // Only the texts a ramp uses are checked.
  const CurveType ramp = given.curve;
  const CurveFieldTexts& texts = given.texts;
  if (ramp == CurveType::FromTextFile) {
    const bool imported = import_curve_file(state, window, given.curve_file);
    // A band list shown for an earlier steps curve no longer describes the preview.
    if (imported && state.summary_lists_bands) {
      state.summary_lists_bands = false;
      refresh_summary(state, window);
    }
    return {imported, {}};
  }
  if (ramp != CurveType::Linear && ramp != CurveType::Gamma && ramp != CurveType::Steps) {
    refresh_layer_list(state, window);
    return {};
  }

  CurveInputs inputs;
  if (std::optional<InputField> bad = read_curve_inputs(ramp, texts, inputs)) {
    // Nothing is computed: the preview and the list stay as they are.
    window.show_message(std::string(msg::kTitleHint),
                        refused_field_text(*bad, texts[static_cast<std::size_t>(*bad)]),
                        MessageButtons::ok);
    return {};
  }
  clamp_layer_range(inputs, state.layer_count);
  if (ramp == CurveType::Steps) return compute_steps_curve(state, window, inputs, given.steps);
  // Computed aside, so that running out of memory leaves the earlier curve as it was.
  PreviewValues preview;
  compute_ramp(state.chosen.values, state.layer_count, ramp, inputs, preview);
  LayerListSnapshot rows = layer_rows_with(state, preview, window);
  const bool drop_bands = state.summary_lists_bands;
  const std::string summary = drop_bands ? summary_text(state) : std::string();
  take_preview(state, preview);
  window.set_layer_rows(std::move(rows));
  if (drop_bands) {
    state.summary_lists_bands = false;
    window.set_summary(summary);
  }
  return {true, {}};
}

}  // namespace lumaskop
