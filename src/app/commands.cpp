#include "app/commands.h"

#include <new>
#include <utility>

#include "analysis/areas.h"
#include "analysis/island_lines.h"
#include "analysis/slice_texts.h"
#include "analysis/views.h"
#include "app/area_service.h"
#include "app/cmd_import.h"
#include "app/cmd_recipe.h"
#include "app/cmd_restore.h"
#include "common/messages.h"
#include "common/text.h"
#include "platform/file.h"
#include "slice/goo_gate.h"

namespace lumaskop {
namespace {

constexpr const char* kOpenTitle = "GOO-Datei waehlen";
constexpr const char* kOpenPattern = "GOO-Dateien (*.goo)|*.goo|Alle Dateien (*.*)|*.*";
constexpr const char* kReadingText = "Die Schichten der GOO-Datei werden gelesen...";

void show_error(WindowInterface& window, const std::string& text) {
  window.show_message(std::string(msg::kTitleError), text, MessageButtons::ok);
}

std::string read_failure_text(const std::string& path, int code) {
  return "Datei konnte nicht gelesen werden:\n" + path + msg::os_error_piece(code);
}

// Shows why an open was refused; a file loaded before stays loaded, and the text says so.
void refuse_open(const AppState& state, WindowInterface& window, std::string text) {
  if (state.layer_count >= 1 && !state.path.empty()) {
    text += "\n\nDie zuvor geladene Datei bleibt geladen.";
  }
  show_error(window, text);
}

// Reads the header and the layer table of an opened file into next; returns the refusal text,
// or "" when next holds the whole file or the user stopped the walk (cancelled is then set).
std::string read_slice_file(platform::File& file, const std::string& path, AppState& next,
                            WindowInterface& window, bool& cancelled) {
  SliceReader reader(file);
  const GooStart start = read_goo_start(reader, file.size(), next.header, next.field_positions);
  const std::int32_t count = start.layer_count;
  if (start.fault != GooStartFault::none)
    return goo_start_refusal(start, path, file.size(), reader.error());

  // Names the file being read: the window still shows the job loaded before.
  window.begin_work(std::string(kReadingText) + "\n" + path, count, true);
  try {
    cancelled = !read_layer_table(reader, count, next.header.layer_area_offset, next.layers,
                                  next.preview, progress_to(window), *start.format);
  } catch (const std::bad_alloc&) {
    return "Nicht genug Arbeitsspeicher fuer " + format_integer(count) + " Schichten.";
  }
  if (cancelled) return {};
  if (reader.error() != platform::kNoError) return read_failure_text(path, reader.error());
  next.layer_count = count;
  next.path = path;
  next.identity = file.identity();
  return {};
}

}  // namespace

std::string goo_start_refusal(const GooStart& start, const std::string& path,
                              std::int64_t file_size, int read_error) {
  const std::int32_t count = start.layer_count;
  switch (start.fault) {
    case GooStartFault::none: break;
    case GooStartFault::too_short:
      return "Die Datei ist zu kurz fuer eine GOO-Datei (" + format_integer(file_size) +
             " Bytes):\n" + path;
    case GooStartFault::unreadable: return read_failure_text(path, read_error);
    case GooStartFault::v5: return goo_v5_refusal(start.version_text()) + ":\n" + path;
    case GooStartFault::marker: return "Die Datei ist keine GOO-Datei (Kennung fehlt):\n" + path;
    case GooStartFault::layer_count_too_large:
      return "Die Schichtanzahl im Header ist zu gross (" + format_integer(count) + ").";
    case GooStartFault::layer_count_invalid:
      return "Ungueltige Schichtanzahl im Header (" + format_integer(count) + ").";
  }
  return {};
}

std::string open_failure_text(const std::string& path, int code) {
  return "Datei konnte nicht zum Lesen geoeffnet werden:\n" + path + msg::os_error_piece(code) +
         "\n\nMoegliche Ursachen: Datei wird gerade von einem anderen\nProgramm verwendet "
         "(z.B. SatelLite, Virenscanner, Cloud-Sync)\noder der Pfad/die Berechtigung stimmt "
         "nicht.";
}

CommandOutcome OpenSlice(AppState& state, WindowInterface& window) {
  const std::string path = window.choose_file(kOpenTitle, kOpenPattern);
  if (path.empty()) return {};
  return open_slice_path(state, window, path);
}

std::string replaced_since_load_text(const std::string& path) {
  return "Die Datei wurde seit dem Laden ersetzt oder veraendert:\n" + path +
         "\n\nBitte die Datei neu laden.";
}

std::string reopen_loaded(const AppState& state, platform::File& file) {
  auto opened = platform::open_read(state.path, state.read_sharing);
  if (!opened) return open_failure_text(state.path, opened.error().code);
  // Places and values found at the load belong to that file; another one there has others.
  if (opened.value().identity() != state.identity) return replaced_since_load_text(state.path);
  file = std::move(opened.value());
  return {};
}

CommandOutcome open_slice_path(AppState& state, WindowInterface& window, const std::string& path,
                               platform::ReadSharing sharing) {
  // The file chosen may be the job whose images the walk reads: the walk makes way, and goes
  // on for the job still loaded when this open is refused.
  const AreaWalkPause pause(window);
  auto opened = platform::open_read(path, sharing);
  if (!opened) {
    refuse_open(state, window, open_failure_text(path, opened.error().code));
    return {};
  }
  // The file is read into a state of its own; the loaded one is replaced only when the whole
  // file was read and its views are built, so any refusal leaves the loaded file as it was.
  AppState next;
  next.read_sharing = sharing;
  bool cancelled = false;
  const std::string refusal = read_slice_file(opened.value(), path, next, window, cancelled);
  (void)opened.value().close();  // only read: a failed close loses nothing
  window.end_work();
  // Stopped by the user: as if the dialog had been cancelled.
  if (cancelled) return {};
  if (!refusal.empty()) {
    refuse_open(state, window, refusal);
    return {};
  }
  // A new job shows its exposures first.
  next.chosen = exposure_column(next.layers, next.header);
  // Everything the views show is built before the state changes.
  LayerListSnapshot rows = layer_rows_for(next, window);
  const std::string summary = summary_text(next);
  const CurveInputTexts inputs = curve_input_texts(next);
  const std::string title = window_title(next);
  next.areas = unknown_layer_areas(next);
  next.islands = unknown_layer_islands(next.layer_count);
  state = std::move(next);

  window.set_layer_rows(std::move(rows));
  window.show_list_start();
  window.set_summary(summary);
  window.set_curve_inputs(inputs);
  window.set_title(title);
  // A new job shows its exposures first; curves of other fields were for the job before.
  window.set_value_field(LayerField::exposure);
  if (AreaService* areas = window.area_service()) {
    areas->stop();
    areas->start(state);
  }
  window.job_opened(state);
  return {true, {}};
}

ProgressFn progress_to(WindowInterface& window) {
  return [&window](std::int64_t done) { return window.work_progress(done); };
}

void report_out_of_memory(WindowInterface& window) noexcept {
  try {
    show_error(window, "Nicht genug Arbeitsspeicher.");
  } catch (...) {
    // Not even the message could be built; the command has ended without a change anyway.
  }
}

namespace {

// The compute button: the curve as ComputeCurve computes it, and the inputs it came from for a
// recipe. A curve file is asked for here, so that the recipe can name it.
CommandOutcome compute_and_note(AppState& state, WindowInterface& window, CommandInputs inputs) {
  if (state.layer_count >= 1 && inputs.curve == CurveType::FromTextFile &&
      inputs.curve_file.empty()) {
    inputs.curve_file = window.choose_file(std::string(kCurveFileDialogTitle),
                                           std::string(kCurveFileDialogPattern));
    if (inputs.curve_file.empty()) return {};
  }
  CommandOutcome outcome = ComputeCurve(state, window, inputs);
  if (outcome.done) note_computed(state, inputs);
  return outcome;
}

}  // namespace

int run_command_loop(AppState& state, WindowInterface& window) {
  for (;;) {
    const WindowEvent event = window.wait_event();
    if (event.kind == EventKind::close_requested) return 0;
    run_guarded(window, [&]() -> CommandOutcome {
      switch (event.control) {
        case kOpenButtonId: return OpenSlice(state, window);
        case kReportButtonId: return ExportReport(state, window);
        case kComputeButtonId: return compute_and_note(state, window, event.inputs);
        case kPatchButtonId: return WritePending(state, window);
        case kValueFieldBoxId: return choose_field(state, window, event.inputs.field);
        case kShowChangesButtonId: return ShowChanges(state, window);
        case kRestoreButtonId: return RestoreLoadedJob(state, window);
        case kSaveRecipeButtonId: return SaveRecipe(state, window);
        case kLoadRecipeButtonId:
          // A recipe that waited for the areas comes back with its path.
          return LoadRecipe(state, window, event.inputs.curve_file);
        default: return {};
      }
    });
    window.set_pending_fields(pending_fields_text(state));
  }
}

LayerListSnapshot layer_rows_for(const AppState& state, const WindowInterface& window) {
  // A copy of every row costs 24 bytes per layer, too much to build for nothing.
  if (!window.has_layer_list()) return {};
  return layer_list_snapshot(state);
}

LayerListSnapshot layer_rows_with(AppState& state, PreviewValues& preview,
                                  const WindowInterface& window) {
  take_preview(state, preview);
  const bool was_valid = std::exchange(state.preview_valid, true);
  // Put back whether the rows were built or not.
  struct Restore {
    AppState& state;
    PreviewValues& preview;
    bool valid;
    ~Restore() {
      take_preview(state, preview);
      state.preview_valid = valid;
    }
  } restore{state, preview, was_valid};
  return layer_rows_for(state, window);
}

void take_preview(AppState& state, PreviewValues& preview) noexcept {
  std::swap(state.preview, preview);
  state.preview_valid = true;
}

void refresh_layer_list(const AppState& state, WindowInterface& window) {
  if (!window.has_layer_list()) return;
  window.set_layer_rows(layer_list_snapshot(state));
}

void refresh_summary(const AppState& state, WindowInterface& window) {
  window.set_summary(summary_text(state));
}

void refresh_curve_inputs(const AppState& state, WindowInterface& window) {
  window.set_curve_inputs(curve_input_texts(state));
}

void update_title(const AppState& state, WindowInterface& window) {
  window.set_title(window_title(state));
}

CurveInputTexts curve_input_texts(const AppState& state) {
  const LayerField f = state.chosen.field;
  return {field_value_text(state.chosen.header_bottom, f),
          field_value_text(state.chosen.header_normal, f), "1", format_integer(state.layer_count)};
}

std::string window_title(const AppState& state) {
  return std::string(kAppTitle) + " - " + file_name_part(state.path);
}

}  // namespace lumaskop
