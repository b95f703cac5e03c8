#include "app/commands.h"

#include <new>

#include "analysis/views.h"
#include "common/messages.h"
#include "common/text.h"
#include "platform/file.h"

namespace lumaskop {
namespace {

constexpr const char* kOpenTitle = "GOO-Datei waehlen";
constexpr const char* kOpenPattern = "GOO-Dateien (*.goo)|*.goo|Alle Dateien (*.*)|*.*";

void show_error(WindowInterface& window, const std::string& text) {
  window.show_message(std::string(msg::kTitleError), text, MessageButtons::ok);
}

std::string open_failure_text(const std::string& path, int code) {
  return "Datei konnte nicht zum Lesen geoeffnet werden:\n" + path + msg::os_error_piece(code) +
         "\n\nMoegliche Ursachen: Datei wird gerade von einem anderen\nProgramm verwendet "
         "(z.B. SatelLite, Virenscanner, Cloud-Sync)\noder der Pfad/die Berechtigung stimmt "
         "nicht.";
}

std::string read_failure_text(const std::string& path, int code) {
  return "Datei konnte nicht gelesen werden:\n" + path + msg::os_error_piece(code) +
         "\n\nDie zuvor geladene Datei bleibt geladen.";
}

}  // namespace

CommandOutcome OpenSlice(AppState& state, WindowInterface& window) {
  const std::string path = window.choose_file(kOpenTitle, kOpenPattern);
  if (path.empty()) return {};
  return open_slice_path(state, window, path);
}

CommandOutcome open_slice_path(AppState& state, WindowInterface& window, const std::string& path) {
  auto opened = platform::open_exclusive_read(path);
  if (!opened) {
    show_error(window, open_failure_text(path, opened.error().code));
    return {};
  }
  platform::File& file = opened.value();
  SliceReader reader(file);

  SliceHeader header;
  HeaderFieldPositions positions;
  read_slice_header(reader, header, positions);
  if (reader.error() != platform::kNoError) {
    file.close();
    show_error(window, read_failure_text(path, reader.error()));
    return {};
  }
  // A damaged count must not make the open allocate gigabytes; refused before any change.
  if (header.layer_count > kMaxLayerCount) {
    file.close();
    show_error(window, "Die Schichtanzahl im Header ist zu gross (" +
                           format_integer(header.layer_count) + ").");
    return {};
  }

  const std::int32_t count = header.layer_count;
  if (count < 1) {
    file.close();
    state.header = std::move(header);
    state.field_positions = positions;
    state.layer_count = count;
    show_error(window, "Ungueltige Schichtanzahl im Header (0).");
    return {};
  }

  // The walk fills fresh arrays and the state takes everything only when the whole walk
  // succeeded, so a failed read leaves the previous file loaded and consistent.
  LayerTable layers;
  PreviewExposures preview;
  try {
    read_layer_table(reader, count, header.layer_area_offset, layers, preview);
  } catch (const std::bad_alloc&) {
    file.close();
    show_error(window, "Nicht genug Arbeitsspeicher fuer " + format_integer(count) +
                           " Schichten.");
    return {};
  }
  if (reader.error() != platform::kNoError) {
    file.close();
    show_error(window, read_failure_text(path, reader.error()));
    return {};
  }
  file.close();
  state.header = std::move(header);
  state.field_positions = positions;
  state.layer_count = count;
  state.layers = std::move(layers);
  state.preview = std::move(preview);
  state.preview_valid = false;
  state.path = path;

  refresh_layer_list(state, window);
  refresh_summary(state, window);
  refresh_curve_inputs(state, window);
  update_title(state, window);
  return {true, {}};
}

int run_command_loop(AppState& state, WindowInterface& window) {
  for (;;) {
    const WindowEvent event = window.wait_event();
    if (event.kind == EventKind::close_requested) return 0;
    switch (event.control) {
      case kOpenButtonId: OpenSlice(state, window); break;
      case kReportButtonId: ExportReport(state, window); break;
      case kComputeButtonId: ComputeCurve(state, window); break;
      case kPatchButtonId: WritePatch(state, window); break;
      default: break;
    }
  }
}

void refresh_layer_list(const AppState& state, WindowInterface& window) {
  // A copy of every row costs 24 bytes per layer, too much to build for nothing.
  if (!window.has_layer_list()) return;
  window.set_layer_rows(layer_list_snapshot(state));
}

void refresh_summary(const AppState& state, WindowInterface& window) {
  window.set_summary(summary_text(state));
}

void refresh_curve_inputs(const AppState& state, WindowInterface& window) {
  window.set_curve_inputs({format_decimal(state.header.bottom_exposure, 2),
                           format_decimal(state.header.normal_exposure, 2), "1",
                           format_integer(state.layer_count)});
}

void update_title(const AppState& state, WindowInterface& window) {
  window.set_title(std::string(kAppTitle) + " - " + file_name_part(state.path));
}

}  // namespace lumaskop
