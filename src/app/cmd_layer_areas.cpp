/*
 * Walks the loaded slice file's layer images once through scan_slice_file and sums the walk up in
 * an AreaWalk: layers reached, layers damaged, whether the file changed, and the problem lines to
 * print. WalkLayerAreas reopens the loaded file, shows a message and returns when that is refused,
 * and passes each layer up to layer_count to its caller. FillLayerAreas resets the state's areas,
 * and its islands when a finder is given, records every reported layer through that walk, and
 * afterwards marks what stayed unknown as damaged and sets done.
 */
#include "app/cmd_layer_areas.h"

#include <algorithm>
#include <vector>

#include "analysis/areas.h"
#include "analysis/island_lines.h"
#include "analysis/slice_texts.h"
#include "app/commands.h"
#include "common/messages.h"
#include "platform/file.h"

namespace lumaskop {

AreaWalk WalkLayerAreas(const AppState& state, WindowInterface& window,
                        const LayerCoverageFn& each_layer, IslandFinder* islands) {
  AreaWalk walk;
  // The areas go with the layers loaded: another file under the path would mix two jobs.
  platform::File file;
  if (std::string refusal = reopen_loaded(state, file); !refusal.empty()) {
    window.show_message(std::string(msg::kTitleError), refusal, MessageButtons::ok);
    return walk;
  }
  // Only damaged layers are remembered, so a sound job costs nothing per layer.
  std::vector<std::int32_t> damaged;
  const CheckFindings findings = scan_slice_file(
      file,
      [&](std::int32_t layer, const LayerCoverage& coverage) {
        // A file changed since the open may hold more layers than were loaded.
        if (layer > state.layer_count) return;
        walk.reached = layer;
        // Layers arrive in ascending order, so damaged stays sorted for the binary_search below.
        if (!coverage.sound) damaged.push_back(layer);
        each_layer(layer, coverage);
      },
      {}, islands);
  (void)file.close();  // only read: a failed close loses nothing
  walk.damaged = static_cast<std::int32_t>(damaged.size());

  // Layers stay unknown when one was damaged or the walk stopped early; for example, reached 90 of
  // 100 makes header and ending findings show.
  const bool unknown_layers = !damaged.empty() || walk.reached < state.layer_count;
  for (const CheckFinding& f : findings.findings) {
    bool shown = false;
    switch (f.place) {
      case CheckPlace::layer:
        // A layer finding is shown only for a layer the walk itself saw as damaged.
        shown = std::binary_search(damaged.begin(), damaged.end(), f.layer);
        break;
      case CheckPlace::file:
        walk.file_changed = true;
        shown = true;
        break;
      case CheckPlace::header:
      case CheckPlace::ending:
        // They matter here only where they explain why layers stayed unknown.
        shown = unknown_layers;
        break;
    }
    if (shown) {
      walk.problems += check_problem_line(
          {f.place, f.layer, f.offset, check_fault_text(f, FindingContext::reading)});
    }
  }
  if (unknown_layers || walk.file_changed) {
    // Adds how many findings the scan counted but did not keep in its list; for example, 12
    // counted and 10 kept gives 2.
    walk.problems += check_more_problems_line(findings.finding_count -
                                              static_cast<std::int64_t>(findings.findings.size()));
  }

  // A read error ends with done false, but reached, damaged and the problems gathered so far still
  // come back to the caller.
  if (findings.read_error != platform::kNoError) {
    window.show_message(std::string(msg::kTitleError),
                        "Datei konnte nicht gelesen werden:\n" + state.path +
                            msg::os_error_piece(findings.read_error),
                        MessageButtons::ok);
    return walk;
  }
  walk.done = true;
  return walk;
}

AreaWalk FillLayerAreas(AppState& state, WindowInterface& window,
                        const std::function<void(std::int32_t layer)>& each_layer,
                        IslandFinder* islands) {
  // Every layer starts unknown, so layers the walk never reaches stay unknown until marked below.
  state.areas = unknown_layer_areas(state);
  if (islands != nullptr) state.islands = unknown_layer_islands(state.layer_count);
  AreaWalk walk;
  // Areas are read only when unknown_layer_areas left them not done; with neither areas nor
  // islands to fill, no walk runs and walk keeps its defaults.
  const bool read_areas = !state.areas.done;
  if (read_areas || islands != nullptr) {
    walk = WalkLayerAreas(
        state, window,
        [&](std::int32_t layer, const LayerCoverage& coverage) {
          if (read_areas) {
            record_layer_area(state.areas, layer,
                              coverage.sound ? coverage.grey_sum : kGreySumDamaged,
                              coverage.sound ? coverage.lit_pixels : 0);
          }
          if (islands != nullptr)
            record_layer_islands(state.islands, layer, islands->known(), islands->count());
          if (each_layer) each_layer(layer);
        },
        islands);
  }
  if (read_areas) {
    // Runs whether or not the walk got through, even after a refused open, so every layer ends
    // either recorded or marked damaged.
    mark_unknown_damaged(state.areas);
    state.areas.done = true;
  }
  if (islands != nullptr) {
    mark_islands_damaged(state.islands);
    state.islands.done = true;
  }
  return walk;
}

}  // namespace lumaskop
