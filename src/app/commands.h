#pragma once
// The command handlers, the view refreshes and the command loop. Handlers work on AppState
// and reach the window only through WindowInterface.

#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/window_port.h"
#include "common/paths.h"
#include "common/progress.h"
#include "common/version.h"
#include "model/app_state.h"

namespace lumaskop {

struct GooStart;

inline constexpr const char* kAppTitle = kProductTitle;

// Settings a caller may give the commands; the window uses the defaults.
// Ends the window's display of long work when the command leaves, whichever way it leaves.
class WorkScope {
 public:
  explicit WorkScope(WindowInterface& window) : window_(window) {}
  ~WorkScope() { window_.end_work(); }
  WorkScope(const WorkScope&) = delete;
  WorkScope& operator=(const WorkScope&) = delete;

 private:
  WindowInterface& window_;
};

struct CommandOptions {
  CommandOptions() = default;
  // Options that only name the output folder.
  explicit CommandOptions(std::string dir) : output_dir(std::move(dir)) {}

  // Replaces OutputFolder() for backups and reports when not empty.
  std::string output_dir;
  // The delay mode a patch writes along (0 or 1); unset: the file's mode stays, and a field
  // that does not act in it is asked about.
  std::optional<std::uint8_t> delay_mode;
  // Whether that question is asked; when not, such a patch is refused with its text.
  bool ask_delay_mode = true;
};

// What a command did, for callers that need more than the messages (the command line).
struct CommandOutcome {
  bool done = false;         // the command's work completed (a success, not a refusal)
  std::string written_path;  // the backup or report written, if any
};

CommandOutcome OpenSlice(AppState& state, WindowInterface& window);
// Computes the curve inputs.curve names from inputs' texts (or imports inputs.curve_file, the
// dialog asking for it when empty) for the field shown.
CommandOutcome ComputeCurve(AppState& state, WindowInterface& window, const CommandInputs& inputs);
// The area curve as ComputeCurve computes it, except that a layer of the range whose source area
// is unknown keeps its value and is added to unknown (1-based, in order) where ComputeCurve
// refuses the curve; for a listing that marks those layers.
CommandOutcome ComputeAreaCurve(AppState& state, WindowInterface& window,
                                const CommandInputs& inputs, std::vector<std::int32_t>& unknown);
CommandOutcome WritePatch(AppState& state, WindowInterface& window,
                          const CommandOptions& options = {});

// New values of one field, one per layer of the loaded job.
struct NewFieldValues {
  LayerField field = LayerField::exposure;
  std::vector<float> values;
};

// Writes the new values of several fields (each at most once) into the loaded job in one
// patch: one backup, one write, put back as a whole when it fails; each field's header values
// follow as a patch of that field alone sets them, in the order given. Refused before the
// backup as WritePatch refuses each field, and when the fields need different delay modes.
CommandOutcome WriteFieldValues(AppState& state, WindowInterface& window,
                                const CommandOptions& options,
                                const std::vector<NewFieldValues>& changes);
// WriteFieldValues with the fields' stored values as read from the loaded job since the
// open (stored[k] for changes[k], as read_field gives them): they are not read again.
CommandOutcome WriteFieldValues(AppState& state, WindowInterface& window,
                                const CommandOptions& options,
                                const std::vector<NewFieldValues>& changes,
                                std::vector<ChosenField> stored);

// Reads field's values (and a speed's distances) from the loaded file into chosen, as the
// field choice does; returns the refusal text, or "" when read or stopped (cancelled is then
// set).
std::string read_field(const AppState& state, WindowInterface& window, LayerField field,
                       ChosenField& chosen, bool& cancelled);
// Shows field: reads its values from the file when it is not the exposure, keeps the curve
// computed for the field shown so far, and brings back the one computed for the new field
// since the open.
CommandOutcome choose_field(AppState& state, WindowInterface& window, LayerField field);
// choose_field with the field's values as read_fields read them from the loaded job (not
// read again); without them, or when they do not fit the job, as choose_field.
CommandOutcome choose_field(AppState& state, WindowInterface& window, LayerField field,
                            std::optional<ChosenField> read_before);
// read_field for several fields in one pass over the layer records: chosen gets one entry per
// field, in their order, unless the reading was stopped (cancelled) or refused.
std::string read_fields(const AppState& state, WindowInterface& window,
                        std::span<const LayerField> fields, std::vector<ChosenField>& chosen,
                        bool& cancelled);
CommandOutcome ExportReport(AppState& state, WindowInterface& window,
                            const CommandOptions& options = {});

// The message text for a slice file that cannot be opened for reading.
std::string open_failure_text(const std::string& path, int code);

// Why the open refuses a file whose start the gate did not pass (start.fault not none): the
// file's size and, for an unreadable start, the reader's OS error code.
std::string goo_start_refusal(const GooStart& start, const std::string& path,
                              std::int64_t file_size, int read_error);

// Loads path exactly as OpenSlice does after its dialog returned it. With sharing `shared`
// the file is opened beside other readers, at the load and whenever a command reads it again.
CommandOutcome open_slice_path(AppState& state, WindowInterface& window, const std::string& path,
                               platform::ReadSharing sharing = platform::ReadSharing::exclusive);

// The message text for a loaded file that its path no longer names (replaced or rewritten
// by another program since the load).
std::string replaced_since_load_text(const std::string& path);

// Opens the loaded file again for reading, shared as at the load, into file; returns the
// refusal text, or "" when file holds the very file that was loaded: a failed open is
// open_failure_text, another file under the path replaced_since_load_text.
std::string reopen_loaded(const AppState& state, platform::File& file);

// A progress function for long work inside a command: tells window and passes on its answer.
ProgressFn progress_to(WindowInterface& window);

// Shows "Nicht genug Arbeitsspeicher." (title "Fehler"); nothing when even that fails.
void report_out_of_memory(WindowInterface& window) noexcept;

// Runs one command. A command changes AppState only once nothing is left to allocate, so when
// memory runs out inside it the state is as before; that is reported and the outcome is "not
// done". No allocation failure leaves here.
template <class Command>
CommandOutcome run_guarded(WindowInterface& window, Command&& command) noexcept {
  try {
    return command();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {  // a size beyond what any allocation can give
  }
  report_out_of_memory(window);
  return {};
}

// Runs commands for activated controls until the window is closed; returns the exit code 0.
int run_command_loop(AppState& state, WindowInterface& window);

// The list rows for state, built only when the window has a list; commands build them before
// they change the state, so that running out of memory leaves it as it was.
LayerListSnapshot layer_rows_for(const AppState& state, const WindowInterface& window);

// The list rows the window will show once preview is the ready curve; the state is left as it
// is (preview is swapped in only while the rows are built).
LayerListSnapshot layer_rows_with(AppState& state, PreviewValues& preview,
                                  const WindowInterface& window);

// Makes preview the ready curve; the old one ends up in preview. Allocates nothing.
void take_preview(AppState& state, PreviewValues& preview) noexcept;

void refresh_layer_list(const AppState& state, WindowInterface& window);
void refresh_summary(const AppState& state, WindowInterface& window);
void refresh_curve_inputs(const AppState& state, WindowInterface& window);
void update_title(const AppState& state, WindowInterface& window);

// What refresh_curve_inputs and update_title show, for callers that build it before a change.
CurveInputTexts curve_input_texts(const AppState& state);
std::string window_title(const AppState& state);

}  // namespace lumaskop
