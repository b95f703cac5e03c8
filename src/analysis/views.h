#pragma once
// What the layer list and the summary show.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/curve.h"

#include "model/app_state.h"
#include "model/view_data.h"

namespace lumaskop {

inline constexpr int kLayerColumnCount = 6;
inline constexpr std::array<std::string_view, kLayerColumnCount> kLayerColumnTitles = {
    "Schicht", "Z (mm)", "Belichtung alt (s)", "Off (s)", "PWM", "Belichtung neu (s)"};
inline constexpr std::array<int, kLayerColumnCount> kLayerColumnWidths = {60, 70, 130, 70, 50, 130};

// Text of one list cell (column 0 to 5) of row; columns 2 and 5 hold field's old and new value.
std::string layer_cell_text(const LayerRow& row, int column, bool preview_valid,
                            LayerField field = LayerField::exposure);

// The title of list column 0 to 5 while field is shown: "<label> alt" and "<label> neu" over
// columns 2 and 5 for any field but the exposure.
std::string layer_column_title(int column, LayerField field);

// A value of field as the list shows it: PWM as a whole number, the others with two decimals.
std::string field_value_text(float v, LayerField field);

// How many rows the list shows for the state: one per layer up to layer_count.
std::size_t listed_layer_count(const AppState& state);

// Row i (below listed_layer_count) as the list shows it.
LayerRow layer_row(const AppState& state, std::size_t i);

// The list content for the state: one row per layer up to layer_count.
LayerListSnapshot layer_list_snapshot(const AppState& state);

// The 20-line summary text of the state.
std::string summary_text(const AppState& state);

// The summary text followed by the bands of a steps curve, one line each, counted from 1:
// "Stufe b: Schichten x-y, Z z1-z2 mm, T unit", with Z from the bands' first and last layer.
std::string summary_with_bands(const AppState& state, const std::vector<StepBand>& bands,
                               std::string_view unit = "s");

// The summary text followed by what an area curve was computed over: "Flaechenbereich: Lo bis
// Hi mm2 -> V0 bis V1 unit" ("-" for a bound no layer gave) and "Flaeche von: <source>".
std::string summary_with_area_range(const AppState& state, const AreaCurve& curve,
                                    AreaSource source, float start, float end,
                                    std::string_view unit);

}  // namespace lumaskop
