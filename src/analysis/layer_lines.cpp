/*
 * Builds tab-separated title and cell text for the layer list, its two area columns and recipe
 * lines. layer_title_line and append_layer_cells make the same column choice from
 * state.chosen.field: all kLayerColumnCount columns for the exposure, or the four kFieldColumns
 * for another field. A title line lines up with the cells appended for each layer only when both
 * get the same state.
 */
#include "analysis/layer_lines.h"

#include <cmath>

#include "analysis/areas.h"
#include "analysis/views.h"
#include "common/text.h"

namespace lumaskop {
namespace {

// The list columns printed for a field other than the exposure: the layer, Z, the field's
// stored value and its new one.
constexpr int kFieldColumns[] = {0, 1, 2, 5};

}  // namespace

std::string layer_title_line(const AppState& state, bool area) {
  const LayerField f = state.chosen.field;
  std::string line;
  if (f == LayerField::exposure) {
    for (int c = 0; c < kLayerColumnCount; ++c) {
      // No tab goes before column 0; in the field branch this works because kFieldColumns starts
      // with 0.
      if (c) line += '\t';
      line += kLayerColumnTitles[static_cast<std::size_t>(c)];
    }
  } else {
    for (int c : kFieldColumns) {
      if (c) line += '\t';
      line += layer_column_title(c, f);
    }
  }
  if (area) line += "\tFlaeche (mm2)\tPixel";
  return line + '\n';
}

void append_layer_cells(const AppState& state, std::size_t i, std::string& line) {
  const LayerRow row = layer_row(state, i);
  const LayerField f = state.chosen.field;
  if (f == LayerField::exposure) {
    for (int c = 0; c < kLayerColumnCount; ++c) {
      if (c) line += '\t';
      // For the exposure the cell text gets no field argument, unlike the field branch.
      line += layer_cell_text(row, c, state.preview_valid);
    }
    return;
  }
  for (int c : kFieldColumns) {
    if (c) line += '\t';
    line += layer_cell_text(row, c, state.preview_valid, f);
  }
}

void append_area_cells(const AppState& state, std::size_t i, std::string& line) {
  const double area = known_area_mm2(state, i);
  // A NaN area means the layer's area is not known, and both cells become "-".
  if (std::isnan(area)) {
    line += "\t-\t-";
    return;
  }
  line += '\t' + format_area(area);
  // lit_pixels is indexed by i, so it must hold an entry for layer i whenever its area is known.
  line += '\t' + format_integer(static_cast<std::int64_t>(state.areas.lit_pixels[i]));
}

std::string recipe_title_line(std::span<const FieldColumns> fields) {
  std::string line(kLayerColumnTitles[0]);
  line += '\t';
  line += kLayerColumnTitles[1];
  for (const FieldColumns& f : fields) {
    const std::string label(field_info(f.field).label);
    line += '\t' + label + " alt\t" + label + " neu";
  }
  return line + '\n';
}

void append_recipe_cells(const LayerInfo& layer, std::size_t i,
                         std::span<const FieldColumns> fields, std::string& line) {
  // Each field's old_values and new_values must hold more than i entries.
  line += format_integer(layer.layer_number);
  line += '\t' + format_decimal(layer.z, 3);
  for (const FieldColumns& f : fields) {
    line += '\t' + field_value_text(f.old_values[i], f.field);
    line += '\t' + field_value_text(f.new_values[i], f.field);
  }
}

// The singular wording is used only for exactly 1.
std::string unread_layers_hint(std::int32_t unread) {
  return "Volumen und groesste Flaeche ohne " + format_integer(unread) +
         (unread == 1 ? " Schicht, deren Bild nicht gelesen werden konnte."
                      : " Schichten, deren Bilder nicht gelesen werden konnten.");
}

}  // namespace lumaskop
