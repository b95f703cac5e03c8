#pragma once
// Recipes on a loaded job: every step computed as the compute button computes it, all steps
// written in one patch, and the curves computed in the window saved as a recipe or loaded
// from one.

#include <functional>
#include <string>
#include <vector>

#include "analysis/recipe.h"
#include "app/commands.h"
#include "app/window_port.h"
#include "model/app_state.h"
#include "platform/file.h"

namespace lumaskop {

// One step computed on the job: its field's stored values as read and the new ones.
struct ComputedStep {
  ChosenField stored;
  PreviewValues values;
};

// Computes every step of recipe on the loaded job in the recipe's order: the step's field is
// chosen and its curve computed as the window does it, from that job's own values and header
// defaults. The last step's field stays shown. Stops at the first refused step (its message
// shown); on success steps (when given) holds one entry per step.
CommandOutcome ComputeRecipe(AppState& state, WindowInterface& window, const Recipe& recipe,
                             std::vector<ComputedStep>* steps = nullptr);

// Computes recipe on the loaded job and writes every step's values in one patch, one backup.
// The recipe's delay mode counts as options.delay_mode when that is not set; the two must not
// differ.
CommandOutcome PatchRecipe(AppState& state, WindowInterface& window, const Recipe& recipe,
                           CommandOptions options);

// Tells what became of one job of a run over several; false ends the run after it.
using JobDoneFn = std::function<bool(const std::string& path, const CommandOutcome& outcome)>;

// Opens each job at paths in turn (with sharing) and patches it with recipe as PatchRecipe
// does, telling done about each as soon as it is written or refused; a refused job does not
// stop the run. Once a stop signal has come, the job being written ends whole (or put back)
// and no further job is opened. Returns whether every job was written.
bool PatchRecipeJobs(WindowInterface& window, const std::vector<std::string>& paths,
                     const Recipe& recipe, const CommandOptions& options,
                     platform::ReadSharing sharing, const JobDoneFn& done);

// The fields whose computed curve a write would take, in the order they were first computed
// since the open; distances, which are never written, are left out.
std::vector<LayerField> pending_fields(const AppState& state);

// The line that names the fields with a pending curve ("" when there is none).
std::string pending_fields_text(const AppState& state);

// Writes every field with a computed curve into the job in one patch with one backup; with a
// single one (or none) exactly as WritePatch writes the field shown.
CommandOutcome WritePending(AppState& state, WindowInterface& window,
                            const CommandOptions& options = {});

// Saves a recipe of every pending field with the inputs its curve was computed from, into
// path, or one the dialog asks for when path is empty.
CommandOutcome SaveRecipe(AppState& state, WindowInterface& window, const std::string& path = {});

// Loads the recipe at path (or one the dialog asks for) and computes every step on the job.
CommandOutcome LoadRecipe(AppState& state, WindowInterface& window, const std::string& path = {});

// Remembers that inputs computed the curve of inputs.field (after a computed curve).
void note_computed(AppState& state, const CommandInputs& inputs);

}  // namespace lumaskop
