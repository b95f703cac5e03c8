#pragma once
// What the layer list and the summary show.

#include <array>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "ui/window.h"

namespace lumaskop {

inline constexpr int kLayerColumnCount = 6;
inline constexpr std::array<std::string_view, kLayerColumnCount> kLayerColumnTitles = {
    "Schicht", "Z (mm)", "Belichtung alt (s)", "Off (s)", "PWM", "Belichtung neu (s)"};
inline constexpr std::array<int, kLayerColumnCount> kLayerColumnWidths = {60, 70, 130, 70, 50, 130};

// Text of one list cell (column 0 to 5) of row.
std::string layer_cell_text(const LayerRow& row, int column, bool preview_valid);

// The list content for the state: one row per layer up to layer_count.
LayerListSnapshot layer_list_snapshot(const AppState& state);

// The 20-line summary text of the state.
std::string summary_text(const AppState& state);

}  // namespace lumaskop
