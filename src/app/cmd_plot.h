#pragma once
// The chart of the chosen field's values in the loaded file, written as an SVG file.

#include <string>

#include "app/commands.h"
#include "model/app_state.h"

namespace lumaskop {

// Size in pixels of a chart written to a file.
inline constexpr double kChartFileWidth = 1000;
inline constexpr double kChartFileHeight = 560;

// Why a new file at path could not be made or written, for a message: what already stands
// under the name, or the OS error code; noun names the neuter thing written ("Diagramm").
std::string new_file_failure_text(const std::string& path, int code, const std::string& noun);

// Writes the chart of what the list shows for state into a new file at path; an existing
// file is never replaced. Failures are shown as messages.
CommandOutcome WriteChartSvg(const AppState& state, WindowInterface& window,
                             const std::string& path);

}  // namespace lumaskop
