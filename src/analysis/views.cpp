/*
 * Builds the texts and rows shown for a loaded job from AppState: table cells and column titles, a
 * snapshot of the layer list, and the summary, optionally extended by the preview's step bands or
 * an area range. Every loop over layers stops at listed_layer_count, the smallest of the header's
 * layer count and the lengths of the layer, preview and chosen-value arrays. Indexing any of those
 * arrays below that count therefore stays in range. Values of the chosen field go through
 * field_value_text, so PWM shows as a whole number in the cells and in the area summary.
 */
#include "analysis/views.h"

#include <algorithm>
#include <cmath>

#include "analysis/areas.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/version.h"
#include "platform/memory.h"

namespace lumaskop {
namespace {

// Separates the summary's sections: a run of 40 dashes.
const std::string kRule(40, '-');

// The summary's line about the chosen field (not the exposure): the sum of its stored values
// for times and distances, their mean for speeds and PWM.
std::string chosen_field_line(const AppState& state, std::size_t n) {
  const LayerFieldInfo& f = field_info(state.chosen.field);
  // Sums the first n values in double. Speeds 2 and 4 give "Mittel ...: 3.00", while times 2 and 4
  // give "Summe ...: 6.0". When n is 0 the mean is not divided and shows 0.
  const bool mean = f.kind == FieldKind::speed || f.kind == FieldKind::pwm;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(state.chosen.values[i]);
  if (mean && n > 0) sum /= static_cast<double>(n);
  return std::string(mean ? "Mittel " : "Summe ") + std::string(f.label) + ": " +
         format_decimal(static_cast<float>(sum), mean ? 2 : 1) + "\n";
}

}  // namespace

std::string field_value_text(float v, LayerField field) {
  // A PWM value is written rounded to a whole number, so it is shown that way.
  if (field == LayerField::pwm && std::isfinite(v) && std::fabs(v) < 1e15f) {
    // The 1e15 bound keeps the cast to int64 in range, so 127.6 shows as "128". NaN, infinities
    // and huge PWM values fall through to two decimals.
    return format_integer(static_cast<std::int64_t>(std::round(v)));
  }
  return format_decimal(v, 2);
}

// Column 0 is the layer number and column 1 is Z with three decimals. Columns 2 and 5 are the
// row's value and its preview, in the chosen field's format. Column 3 is the off time and column 4
// is PWM. Column 5 shows "-" while the preview is not valid, and any other column gives "".
std::string layer_cell_text(const LayerRow& row, int column, bool preview_valid, LayerField field) {
  switch (column) {
    case 0: return format_integer(row.layer_number);
    case 1: return format_decimal(row.z, 3);
    case 2: return field_value_text(row.value, field);
    case 3: return format_decimal(row.off_time, 2);
    case 4: return format_integer(row.pwm);
    case 5: return preview_valid ? field_value_text(row.preview, field) : std::string("-");
    default: return {};
  }
}

// When a field other than exposure is chosen, the value and preview columns take that field's
// label plus " alt" or " neu". All other columns, and both of these columns for exposure, come
// from kLayerColumnTitles. A column out of range gives "".
std::string layer_column_title(int column, LayerField field) {
  if (column < 0 || column >= kLayerColumnCount) return {};
  if (field != LayerField::exposure && (column == 2 || column == 5)) {
    return std::string(field_info(field).label) + (column == 2 ? " alt" : " neu");
  }
  return std::string(kLayerColumnTitles[static_cast<std::size_t>(column)]);
}

std::size_t listed_layer_count(const AppState& state) {
  // If the header says 100 layers but the preview holds 98 values, 98 rows are listed. A count
  // below 1 lists none.
  if (state.layer_count < 1) return 0;
  return std::min({static_cast<std::size_t>(state.layer_count), state.layers.size(),
                   state.preview.size(), state.chosen.values.size()});
}

// i must be below listed_layer_count(state), because layers and preview are indexed without
// checks.
LayerRow layer_row(const AppState& state, std::size_t i) {
  const LayerInfo& l = state.layers[i];
  return LayerRow{l.layer_number, l.z, old_value(state, i), l.off_time, state.preview[i], l.pwm};
}

LayerListSnapshot layer_list_snapshot(const AppState& state) {
  LayerListSnapshot s;
  s.preview_valid = state.preview_valid;
  s.field = state.chosen.field;
  const std::size_t n = listed_layer_count(state);
  // A big job's rows fill tens of megabytes of fresh memory, whose page faults would cost
  // more than the rows themselves; each row is written once.
  s.rows.reserve(n);
  // data() points to the reserved buffer after reserve even though no row has been pushed yet, so
  // the hint covers the memory the rows will fill.
  platform::advise_huge_pages(s.rows.data(), n * sizeof(LayerRow));
  for (std::size_t i = 0; i < n; ++i) s.rows.push_back(layer_row(state, i));
  // With another field chosen, the snapshot also carries the layers' exposures and the kept
  // exposure preview. That preview is copied only when it is valid and at least n long; otherwise
  // exposure_preview stays empty.
  if (s.field != LayerField::exposure) {
    s.exposures.reserve(n);
    for (std::size_t i = 0; i < n; ++i) s.exposures.push_back(state.layers[i].exposure);
    const KeptPreview& kept = state.kept[static_cast<std::size_t>(LayerField::exposure)];
    s.exposure_preview_valid = kept.valid && kept.values.size() >= n;
    if (s.exposure_preview_valid)
      s.exposure_preview.assign(kept.values.begin(),
                                kept.values.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return s;
}

std::string summary_text(const AppState& state) {
  const SliceHeader& h = state.header;
  // Multiplies in double and then narrows to float: 2000 layers of 0.05 mm give 100.00 mm.
  const float model_height = static_cast<float>(static_cast<double>(h.layer_count) *
                                                static_cast<double>(h.layer_thickness));
  float exposure_sum = 0;
  float off_sum = 0;
  const std::size_t n = listed_layer_count(state);
  // Sums only the listed layers, so a header count larger than the loaded arrays never reads past
  // them. A sum of 1800 s shows as 30.0 min.
  for (std::size_t i = 0; i < n; ++i) {
    exposure_sum += state.layers[i].exposure;
    off_sum += state.layers[i].off_time;
  }
  const float exposure_minutes = exposure_sum / 60.0f;

  std::string t;
  t += kProductTitle;
  t += "\n";
  t += "Datei: " + file_name_part(state.path) + "\n";
  t += "Software: " + h.software + " " + h.software_detail + "\n";
  t += "Drucker: " + h.printer + "\n";
  t += "Erstellt: " + h.created + "\n";
  t += kRule + "\n";
  t += "Schichten gesamt: " + format_integer(h.layer_count) + "\n";
  t += "Schichtdicke: " + format_decimal(h.layer_thickness, 3) + " mm\n";
  t += "Modellhoehe (Layer x Dicke): " + format_decimal(model_height, 2) + " mm\n";
  t += "Bottom-Layer: " + format_integer(h.bottom_layer_count) + "\n";
  t += "Bottom-Belichtung: " + format_decimal(h.bottom_exposure, 2) + " s\n";
  t += "Normale Belichtung: " + format_decimal(h.normal_exposure, 2) + " s\n";
  t += "Transition Layers: " + format_integer(h.transition_layer_count) + "\n";
  t += h.advance_mode != 0
           ? "Advance-Mode: 1 (Drucker nutzt Pro-Schicht-Tabelle)\n"
           : "Advance-Mode: 0 (Drucker ignoriert Pro-Schicht-Tabelle, rechnet selbst!)\n";
  t += "Light-PWM (normal/bottom): " + format_integer(h.normal_light_pwm) + " / " +
       format_integer(h.bottom_light_pwm) + "\n";
  t += "Belichtungsverzoegerung dynamisch: " + format_integer(h.dynamic_exposure_delay) + "\n";
  t += kRule + "\n";
  if (state.chosen.field == LayerField::exposure) {
    t += "Summe Belichtungszeit: " + format_decimal(exposure_sum, 1) + " s (" +
         format_decimal(exposure_minutes, 1) + " min)\n";
  } else {
    t += chosen_field_line(state, n);
  }
  t += "Summe Off-Zeit: " + format_decimal(off_sum, 1) + " s\n";
  // The last line has no "\n", and both extended summaries begin their additions with one.
  t += "Druckzeit laut Header: " + format_integer(h.print_time) + " s";
  return t;
}

std::string summary_with_bands(const AppState& state, const std::vector<StepBand>& bands,
                               std::string_view unit) {
  std::string t = summary_text(state);
  t += "\n" + kRule +
       "\nStufen der Vorschau: " + format_integer(static_cast<std::int64_t>(bands.size()));
  // Layers are 1-based. A layer outside the loaded list, including 0, gives Z 0; for layer 0 the
  // unsigned index wraps to a huge value, which fails the size test.
  const auto z_of = [&](std::int32_t layer) {
    const auto i = static_cast<std::size_t>(layer - 1);
    return i < state.layers.size() ? state.layers[i].z : 0.0f;
  };
  std::int64_t number = 1;
  for (const StepBand& band : bands) {
    // Numbers the bands from 1 in the given order. The unit follows the value after a space only
    // when the unit is non-empty.
    t += "\nStufe " + format_integer(number++) + ": Schichten " + format_integer(band.first_layer) +
         "-" + format_integer(band.last_layer) + ", Z " +
         format_decimal(z_of(band.first_layer), 3) + "-" +
         format_decimal(z_of(band.last_layer), 3) + " mm, " + format_decimal(band.value, 2) +
         (unit.empty() ? "" : " ") + std::string(unit);
  }
  return t;
}

std::string summary_with_area_range(const AppState& state, const AreaCurve& curve,
                                    AreaSource source, float start, float end,
                                    std::string_view unit) {
  // A NaN bound shows as "-". start and end are formatted for the chosen field, so PWM ends show
  // as whole numbers.
  const auto area = [](double a) { return std::isnan(a) ? std::string("-") : format_area(a); };
  const std::string unit_piece = unit.empty() ? "" : " " + std::string(unit);
  std::string t = summary_text(state);
  t += "\n" + kRule + "\nFlaechenbereich: " + area(curve.lo) + " bis " + area(curve.hi) +
       " mm2 -> " + field_value_text(start, state.chosen.field) + " bis " +
       field_value_text(end, state.chosen.field) + unit_piece +
       "\nFlaeche von: " + std::string(area_source_words(source));
  return t;
}

}  // namespace lumaskop
