#include "app/cmd_recipe.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "analysis/views.h"
#include "app/area_service.h"
#include "app/cmd_layer_areas.h"
#include "common/messages.h"
#include "common/text.h"
#include "platform/file.h"
#include "platform/stop_signals.h"

namespace lumaskop {
namespace {

constexpr const char* kReadingText = "Die Werte der Schichten werden gelesen...";
constexpr const char* kRecipeDialogTitle = "Rezept waehlen";
constexpr const char* kRecipeSaveTitle = "Rezept speichern unter";
constexpr const char* kRecipePattern = "Rezepte (*.txt)|*.txt|Alle Dateien (*.*)|*.*";
constexpr const char* kWriteTitle = "In GOO-Datei schreiben";
constexpr const char* kNothingComputed =
    "Es gibt noch keine berechnete Kurve, die ein Rezept aufnehmen koennte.";

void hint(WindowInterface& window, const std::string& text) {
  window.show_message(std::string(msg::kTitleHint), text, MessageButtons::ok);
}

// The fields, each in quotes and by its label, one after the other.
std::string field_labels(std::span<const LayerField> fields, std::string_view separator) {
  std::string out;
  for (LayerField f : fields) {
    if (!out.empty()) out += separator;
    out += "\"" + std::string(field_info(f).label) + "\"";
  }
  return out;
}

// The curve of field as computed, or null when it has none.
const PreviewValues* computed_values(const AppState& state, LayerField field) {
  if (field == state.chosen.field) return state.preview_valid ? &state.preview : nullptr;
  const KeptPreview& kept = state.kept[static_cast<std::size_t>(field)];
  return kept.valid ? &kept.values : nullptr;
}

// Whether the delay mode mode may go with a write of fields: none of them acts only in the
// other one.
bool mode_fits(std::span<const LayerField> fields, std::uint8_t mode) {
  return std::all_of(fields.begin(), fields.end(), [mode](LayerField f) {
    const int needed = field_info(f).delay_mode;
    return needed < 0 || needed == int{mode};
  });
}

// The curve controls show the inputs the shown field's curve was computed from, if it has one.
void show_computed_choice(const AppState& state, WindowInterface& window) {
  if (!state.preview_valid) return;
  for (const CommandInputs& c : state.computed) {
    if (c.field == state.chosen.field) window.show_curve_choice(c);
  }
}

constexpr const char* kRecipeWaits =
    "Das Rezept wartet noch auf die Flaechen der Schichten und wird berechnet, sobald alle\n"
    "bekannt sind.\nEs wurde nichts geschrieben und kein Backup angelegt.";

}  // namespace

void note_computed(AppState& state, const CommandInputs& inputs) {
  CommandInputs noted = inputs;
  noted.field = state.chosen.field;
  for (CommandInputs& c : state.computed) {
    if (c.field == noted.field) {
      c = std::move(noted);
      return;
    }
  }
  state.computed.push_back(std::move(noted));
}

CommandOutcome ComputeRecipe(AppState& state, WindowInterface& window, const Recipe& recipe,
                             std::vector<ComputedStep>* steps) {
  if (state.layer_count < 1) {
    hint(window, std::string(msg::kLoadFileFirst));
    return {};
  }
  // The steps' fields that are not at hand are read in one pass over the layer records.
  std::vector<LayerField> to_read;
  for (const RecipeStep& step : recipe.steps) {
    if (step.field != state.chosen.field && step.field != LayerField::exposure)
      to_read.push_back(step.field);
  }
  std::vector<ChosenField> read;
  if (!to_read.empty()) {
    const AreaWalkPause pause(window);
    bool cancelled = false;
    window.begin_work(kReadingText, state.layer_count, true);
    std::string refusal;
    {
      const WorkScope work(window);
      refusal = read_fields(state, window, to_read, read, cancelled);
    }
    if (!refusal.empty())
      window.show_message(std::string(msg::kTitleError), refusal, MessageButtons::ok);
    if (cancelled || !refusal.empty()) return {};
  }
  // An area step needs every layer's area; without a walk beside the window they are read here.
  const bool needs_areas =
      std::any_of(recipe.steps.begin(), recipe.steps.end(),
                  [](const RecipeStep& s) { return s.curve == CurveType::Area; });
  if (needs_areas && !state.areas.done && window.area_service() == nullptr) {
    FillLayerAreas(state, window, {});
  }
  std::vector<ComputedStep> computed;
  for (const RecipeStep& step : recipe.steps) {
    std::optional<ChosenField> read_before;
    for (ChosenField& c : read) {
      if (c.field == step.field) read_before = std::move(c);
    }
    if (!choose_field(state, window, step.field, std::move(read_before)).done) return {};
    // A key the step leaves out is what the field shows on this job.
    const CommandInputs inputs = step_inputs(step, curve_input_texts(state));
    if (!ComputeCurve(state, window, inputs).done) return {};
    note_computed(state, inputs);
    if (steps != nullptr) computed.push_back(ComputedStep{state.chosen, state.preview});
  }
  if (steps != nullptr) *steps = std::move(computed);
  show_computed_choice(state, window);
  return {true, {}};
}

CommandOutcome PatchRecipe(AppState& state, WindowInterface& window, const Recipe& recipe,
                           CommandOptions options) {
  if (!options.delay_mode) options.delay_mode = recipe.delay_mode;
  std::vector<ComputedStep> steps;
  if (!ComputeRecipe(state, window, recipe, &steps).done) return {};
  std::vector<NewFieldValues> changes;
  std::vector<ChosenField> stored;
  changes.reserve(steps.size());
  stored.reserve(steps.size());
  for (ComputedStep& s : steps) {
    changes.push_back({s.stored.field, std::move(s.values)});
    stored.push_back(std::move(s.stored));
  }
  // Each field was read once for its step; the patch compares the file with those values.
  return WriteFieldValues(state, window, options, changes, std::move(stored));
}

bool PatchRecipeJobs(WindowInterface& window, const std::vector<std::string>& paths,
                     const Recipe& recipe, const CommandOptions& options,
                     platform::ReadSharing sharing, const JobDoneFn& done) {
  bool all = true;
  for (const std::string& path : paths) {
    if (platform::stop_requested() != 0) return false;
    AppState state;
    CommandOutcome outcome;
    if (open_slice_path(state, window, path, sharing).done) {
      outcome = PatchRecipe(state, window, recipe, options);
    }
    all = all && outcome.done;
    if (!done(path, outcome)) return false;
  }
  return all;
}

std::vector<LayerField> pending_fields(const AppState& state) {
  std::vector<LayerField> fields;
  for (const CommandInputs& c : state.computed) {
    if (field_info(c.field).kind == FieldKind::distance) continue;
    if (computed_values(state, c.field) != nullptr) fields.push_back(c.field);
  }
  return fields;
}

std::string pending_fields_text(const AppState& state) {
  const std::vector<LayerField> fields = pending_fields(state);
  if (fields.empty()) return {};
  return "Berechnete Vorschau zum Schreiben: " + field_labels(fields, ", ");
}

CommandOutcome WritePending(AppState& state, WindowInterface& window, const CommandOptions& given) {
  // A recipe that waits for the areas has not computed its curves yet: what is pending now is
  // not what the user asked to write.
  if (window.recipe_waits_for_areas()) {
    hint(window, kRecipeWaits);
    return {};
  }
  const std::vector<LayerField> fields = pending_fields(state);
  // The delay mode chosen for these curves answers the question a write would ask.
  CommandOptions options = given;
  const std::vector<LayerField> written =
      fields.empty() ? std::vector<LayerField>{state.chosen.field} : fields;
  if (!options.delay_mode && state.delay_mode_choice &&
      mode_fits(written, *state.delay_mode_choice)) {
    options.delay_mode = state.delay_mode_choice;
  }
  // The field shown alone, or nothing to write: the patch of that field, with its own words.
  if (fields.empty() || (fields.size() == 1 && fields[0] == state.chosen.field)) {
    return WritePatch(state, window, options);
  }
  const std::string question = "Diese Werte werden mit einem Backup in die Datei geschrieben:\n" +
                               field_labels(fields, "\n") + "\n\nJetzt schreiben?";
  if (window.show_message(kWriteTitle, question, MessageButtons::yes_no) != Answer::yes) return {};
  std::vector<NewFieldValues> changes;
  changes.reserve(fields.size());
  for (LayerField f : fields) changes.push_back({f, *computed_values(state, f)});
  return WriteFieldValues(state, window, options, changes);
}

CommandOutcome SaveRecipe(AppState& state, WindowInterface& window, const std::string& given) {
  if (state.layer_count < 1) {
    hint(window, std::string(msg::kLoadFileFirst));
    return {};
  }
  const std::vector<LayerField> fields = pending_fields(state);
  if (fields.empty()) {
    hint(window, kNothingComputed);
    return {};
  }
  std::string text = "# Lumaskop-Rezept\n";
  // The delay mode chosen for these curves goes along, as the line a recipe may have.
  if (state.delay_mode_choice && mode_fits(fields, *state.delay_mode_choice))
    text += "delay-mode=" + format_integer(*state.delay_mode_choice) + "\n";
  for (LayerField f : fields) {
    for (const CommandInputs& c : state.computed) {
      if (c.field == f) text += recipe_line(f, c) + "\n";
    }
  }
  const std::string path =
      !given.empty() ? given : window.choose_save_file(kRecipeSaveTitle, kRecipePattern);
  if (path.empty()) return {};
  // A recipe is written whole under a new name: an existing file is never replaced.
  platform::Result<platform::NewFile> made = platform::NewFile::create(path);
  if (!made) {
    window.show_message(
        std::string(msg::kTitleError),
        "Rezept konnte nicht angelegt werden:\n" + path + msg::os_error_piece(made.error().code),
        MessageButtons::ok);
    return {};
  }
  platform::NewFile& file = made.value();
  int code = file.file().write_at(0, std::as_bytes(std::span(text.data(), text.size())));
  if (code == platform::kNoError) code = file.file().sync();
  if (code == platform::kNoError) code = file.keep();
  if (code != platform::kNoError) {
    file.discard();
    window.show_message(
        std::string(msg::kTitleError),
        "Rezept konnte nicht geschrieben werden:\n" + path + msg::os_error_piece(code),
        MessageButtons::ok);
    return {};
  }
  window.show_message(std::string(msg::kTitleDone),
                      "Rezept gespeichert (" + field_labels(fields, ", ") + "):\n" + path,
                      MessageButtons::ok);
  return {true, path};
}

CommandOutcome LoadRecipe(AppState& state, WindowInterface& window, const std::string& given) {
  if (state.layer_count < 1) {
    hint(window, std::string(msg::kLoadFileFirst));
    return {};
  }
  const std::string path =
      !given.empty() ? given : window.choose_file(kRecipeDialogTitle, kRecipePattern);
  if (path.empty()) return {};
  const RecipeRead read = read_recipe_file(path);
  if (!read.refusal.empty()) {
    hint(window, read.refusal);
    return {};
  }
  // An area step needs every layer's area: while the walk beside the window still reads them,
  // the whole recipe waits and is loaded again once they are known, so that no step is computed
  // without the others.
  const bool needs_areas =
      std::any_of(read.recipe.steps.begin(), read.recipe.steps.end(),
                  [](const RecipeStep& s) { return s.curve == CurveType::Area; });
  const AreaService* walk = window.area_service();
  if (needs_areas && !state.areas.done && walk != nullptr && walk->running() &&
      window.load_recipe_when_areas_known(path)) {
    return {};
  }
  if (!ComputeRecipe(state, window, read.recipe).done) return {};
  // Its delay mode answers the question of the write that follows, as --delay-mode does.
  state.delay_mode_choice = read.recipe.delay_mode;
  // The summary lists the steps until the next refresh of it.
  std::string summary = summary_text(state) + "\n\nRezept " + path + ":\n";
  for (const RecipeStep& step : read.recipe.steps) {
    for (const CommandInputs& c : state.computed) {
      if (c.field == step.field) summary += "  " + recipe_line(step.field, c) + "\n";
    }
  }
  window.set_summary(summary);
  return {true, {}};
}

}  // namespace lumaskop
