#pragma once
// The layer list and the job's areas as lines of text, for printing: the list's column titles
// and cells tab-separated, each layer's area cells, and what a summary with areas adds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "model/app_state.h"

namespace lumaskop {

// The title line of the list as the state shows it, ended by "\n": all six columns for the
// exposure; for another field the layer, Z, the field's stored value and its new one. With
// area the two area columns "Flaeche (mm2)" and "Pixel" follow.
std::string layer_title_line(const AppState& state, bool area);

// Layer i's cells (i below listed_layer_count) as the list shows them, in the columns of
// layer_title_line, appended to line without a line end.
void append_layer_cells(const AppState& state, std::size_t i, std::string& line);

// Layer i's two area cells from the state's areas, each after a tab, appended to line: its
// cured area in mm2 and its lit pixels, or "-" in both while its area is not known.
void append_area_cells(const AppState& state, std::size_t i, std::string& line);

// One field's columns of the recipe lines: its stored values and its new ones, one per layer.
struct FieldColumns {
  LayerField field = LayerField::exposure;
  std::span<const float> old_values;
  std::span<const float> new_values;
};

// The title line of a recipe's layer lines, ended by "\n": "Schicht", "Z (mm)", then
// "<label> alt" and "<label> neu" for each field in the order given.
std::string recipe_title_line(std::span<const FieldColumns> fields);

// Layer i's cells in the columns of recipe_title_line, appended to line without a line end.
void append_recipe_cells(const LayerInfo& layer, std::size_t i,
                         std::span<const FieldColumns> fields, std::string& line);

// The hint that volume and largest area leave out `unread` layers (1 or more) whose image could
// not be read.
std::string unread_layers_hint(std::int32_t unread);

}  // namespace lumaskop
