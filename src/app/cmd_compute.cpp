#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/areas.h"
#include "analysis/curve.h"
#include "analysis/views.h"
#include "app/area_service.h"
#include "app/cmd_import.h"
#include "app/commands.h"
#include "common/messages.h"
#include "common/text.h"

namespace lumaskop {
namespace {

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

// The unit a summary line gives the chosen field's values in.
std::string_view field_unit(LayerField field) {
  const FieldKind kind = field_info(field).kind;
  return kind == FieldKind::speed ? "mm/min" : kind == FieldKind::pwm ? "" : "s";
}

// Layer `layer`'s (1-based) source area is unknown: the layer whose own area is missing.
std::int32_t layer_of_unknown_area(std::span<const double> areas, std::int32_t layer,
                                   AreaSource source) {
  if (source == AreaSource::this_layer) return layer;
  if (source == AreaSource::previous) return layer - 1;
  return std::isnan(areas[static_cast<std::size_t>(layer - 1)]) ? layer : layer - 1;
}

// Why the area of layer `layer` (1-based) is not known.
std::string unknown_area_text(const AppState& state, WindowInterface& window, std::int32_t layer) {
  std::string why;
  if (const std::string_view line = unknown_areas_line(state.header); !line.empty()) {
    why = std::string(line);
  } else if (layer_grey_sum(state, static_cast<std::size_t>(layer - 1)) == kGreySumDamaged) {
    why = "ihr Bild ist beschaedigt oder konnte nicht gelesen werden.";
  } else if (const AreaService* walk = window.area_service();
             walk != nullptr && !walk->start_problem().empty()) {
    why = "die Datei ist nicht lesbar (" + walk->start_problem() + ").";
  } else {
    why = "die Schichtbilder wurden nicht gelesen.";
  }
  return "Flaeche der Schicht " + format_integer(layer) + " ist unbekannt: " + why;
}

// The area curve over the areas the walk has learnt. A layer of the range whose source area is
// unknown refuses the curve, or, with unknown given, keeps its value and is listed there; while
// the walk still reads them, a window that can wait computes once they are known.
CommandOutcome compute_area_curve_command(AppState& state, WindowInterface& window,
                                          const CommandInputs& given, const CurveInputs& inputs,
                                          std::vector<std::int32_t>* unknown) {
  AreaRange range;
  if (std::optional<std::string> refusal = read_area_range(given, range)) {
    window.show_message(std::string(msg::kTitleHint), *refusal, MessageButtons::ok);
    return {};
  }
  const auto n = static_cast<std::size_t>(state.layer_count);
  std::vector<double> areas(n);
  for (std::size_t i = 0; i < n; ++i) areas[i] = known_area_mm2(state, i);
  PreviewValues preview;
  const AreaCurve curve = compute_area_curve(std::span(state.chosen.values).first(n), areas, inputs,
                                             given.area_of, range, preview);
  if (!curve.unknown.empty()) {
    const AreaService* walk = window.area_service();
    if (!state.areas.done && walk != nullptr && walk->running() &&
        window.compute_when_areas_known(given)) {
      return {};
    }
    if (unknown == nullptr) {
      const std::int32_t layer = layer_of_unknown_area(areas, curve.unknown.front(), given.area_of);
      window.show_message(std::string(msg::kTitleHint), unknown_area_text(state, window, layer),
                          MessageButtons::ok);
      return {};
    }
    *unknown = curve.unknown;
  }
  LayerListSnapshot rows = layer_rows_with(state, preview, window);
  const std::string summary =
      summary_with_area_range(state, curve, given.area_of, inputs.start_time, inputs.end_time,
                              field_unit(state.chosen.field));
  take_preview(state, preview);
  // The summary's extra lines go again with the next curve, as a steps curve's bands do.
  state.summary_lists_bands = true;
  window.set_layer_rows(std::move(rows));
  window.set_summary(summary);
  return {true, {}};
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
  const std::string summary =
      summary_with_bands(state, step_bands(inputs), field_unit(state.chosen.field));
  take_preview(state, preview);
  state.summary_lists_bands = true;
  window.set_layer_rows(std::move(rows));
  window.set_summary(summary);
  return {true, {}};
}

CommandOutcome compute_curve(AppState& state, WindowInterface& window, const CommandInputs& given,
                             std::vector<std::int32_t>* unknown_areas) {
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
  if (ramp != CurveType::Linear && ramp != CurveType::Gamma && ramp != CurveType::Steps &&
      ramp != CurveType::Area) {
    refresh_layer_list(state, window);
    return {};
  }

  CurveInputs inputs;
  if (std::optional<InputField> bad = read_curve_inputs(ramp, texts, inputs)) {
    // Nothing is computed: the preview and the list stay as they are.
    window.show_message(std::string(msg::kTitleHint),
                        refused_input_text(*bad, texts[static_cast<std::size_t>(*bad)]),
                        MessageButtons::ok);
    return {};
  }
  clamp_layer_range(inputs, state.layer_count);
  if (ramp == CurveType::Steps) return compute_steps_curve(state, window, inputs, given.steps);
  if (ramp == CurveType::Area)
    return compute_area_curve_command(state, window, given, inputs, unknown_areas);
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

}  // namespace

CommandOutcome ComputeCurve(AppState& state, WindowInterface& window, const CommandInputs& given) {
  return compute_curve(state, window, given, nullptr);
}

CommandOutcome ComputeAreaCurve(AppState& state, WindowInterface& window,
                                const CommandInputs& inputs, std::vector<std::int32_t>& unknown) {
  CommandInputs area = inputs;
  area.curve = CurveType::Area;
  return compute_curve(state, window, area, &unknown);
}

}  // namespace lumaskop
