#pragma once
// The command handlers, the view refreshes and the command loop. Handlers work on AppState
// and reach the window only through WindowInterface.

#include <string>

#include "app/app_state.h"
#include "common/paths.h"
#include "ui/window.h"

namespace lumaskop {

inline constexpr const char* kAppTitle = "Lumaskop v6";

// Settings a caller may give the commands; the window uses the defaults.
struct CommandOptions {
  // Replaces OutputFolder() for backups and reports when not empty.
  std::string output_dir;
};

// What a command did, for callers that need more than the messages (the command line).
struct CommandOutcome {
  bool done = false;        // the command's work completed (a success, not a refusal)
  std::string written_path;  // the backup or report written, if any
};

CommandOutcome OpenSlice(AppState& state, WindowInterface& window);
CommandOutcome ComputeCurve(AppState& state, WindowInterface& window);
CommandOutcome WritePatch(AppState& state, WindowInterface& window,
                          const CommandOptions& options = {});
CommandOutcome ExportReport(AppState& state, WindowInterface& window,
                            const CommandOptions& options = {});

// Loads path exactly as OpenSlice does after its dialog returned it.
CommandOutcome open_slice_path(AppState& state, WindowInterface& window, const std::string& path);

// Runs commands for activated controls until the window is closed; returns the exit code 0.
int run_command_loop(AppState& state, WindowInterface& window);

void refresh_layer_list(const AppState& state, WindowInterface& window);
void refresh_summary(const AppState& state, WindowInterface& window);
void refresh_curve_inputs(const AppState& state, WindowInterface& window);
void update_title(const AppState& state, WindowInterface& window);

}  // namespace lumaskop
