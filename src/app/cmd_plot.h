#pragma once
// The exposure chart of the loaded file written as an SVG file.

#include <string>

#include "app/commands.h"
#include "model/app_state.h"

namespace lumaskop {

// Size in pixels of a chart written to a file.
inline constexpr double kChartFileWidth = 1000;
inline constexpr double kChartFileHeight = 560;

// Writes the chart of what the list shows for state into a new file at path; an existing
// file is never replaced. Failures are shown as messages.
CommandOutcome WriteChartSvg(const AppState& state, WindowInterface& window, const std::string& path);

}  // namespace lumaskop
