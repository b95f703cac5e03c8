#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/views.h"
#include "app/area_service.h"
#include "app/commands.h"
#include "common/messages.h"
#include "platform/file.h"
#include "slice/slice.h"

namespace lumaskop {
namespace {

constexpr const char* kReadingText = "Die Werte der Schichten werden gelesen...";

std::string read_failed_text(const std::string& path, int code) {
  return "Datei konnte nicht gelesen werden:\n" + path + msg::os_error_piece(code);
}

}  // namespace

std::string read_field(const AppState& state, WindowInterface& window, LayerField field,
                       ChosenField& chosen, bool& cancelled) {
  const LayerFieldInfo& info = field_info(field);
  // The values are read at the places the open found; another file there has other places.
  platform::File file;
  if (std::string refusal = reopen_loaded(state, file); !refusal.empty()) return refusal;
  SliceReader reader(file);
  const auto ask = progress_to(window);
  cancelled =
      !read_layer_values(reader, state.layers, info.record_offset, info.size, chosen.values, ask);
  if (!cancelled && info.distance_offset >= 0) {
    cancelled =
        !read_layer_values(reader, state.layers, info.distance_offset, 4, chosen.distances, ask);
  }
  chosen.header_normal = read_header_value(reader, info.header_normal, info.size);
  chosen.header_bottom = info.header_bottom >= 0
                             ? read_header_value(reader, info.header_bottom, info.size)
                             : chosen.header_normal;
  (void)file.close();  // only read: a failed close loses nothing
  if (reader.error() != platform::kNoError) return read_failed_text(state.path, reader.error());
  chosen.field = field;
  return {};
}

std::string read_fields(const AppState& state, WindowInterface& window,
                        std::span<const LayerField> fields, std::vector<ChosenField>& chosen,
                        bool& cancelled) {
  platform::File file;
  if (std::string refusal = reopen_loaded(state, file); !refusal.empty()) return refusal;
  SliceReader reader(file);
  std::vector<ChosenField> read(fields.size());
  std::vector<RecordColumn> columns;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const LayerFieldInfo& info = field_info(fields[k]);
    read[k].field = fields[k];
    columns.push_back({info.record_offset, info.size, &read[k].values});
    if (info.distance_offset >= 0) columns.push_back({info.distance_offset, 4, &read[k].distances});
    read[k].header_normal = read_header_value(reader, info.header_normal, info.size);
    read[k].header_bottom = info.header_bottom >= 0
                                ? read_header_value(reader, info.header_bottom, info.size)
                                : read[k].header_normal;
  }
  cancelled = !read_layer_columns(reader, state.layers, columns, progress_to(window));
  (void)file.close();  // only read: a failed close loses nothing
  if (reader.error() != platform::kNoError) return read_failed_text(state.path, reader.error());
  if (!cancelled) chosen = std::move(read);
  return {};
}

CommandOutcome choose_field(AppState& state, WindowInterface& window, LayerField field) {
  return choose_field(state, window, field, std::nullopt);
}

CommandOutcome choose_field(AppState& state, WindowInterface& window, LayerField field,
                            std::optional<ChosenField> read_before) {
  const LayerField shown = state.chosen.field;
  if (field == state.chosen.field) return {true, {}};
  if (state.layer_count < 1 || state.path.empty()) {
    // Nothing is loaded: there is nothing to read, and the next open shows the exposures.
    window.set_value_field(shown);
    return {};
  }

  // Reading the field opens the job's file, which the area walk holds meanwhile.
  const AreaWalkPause pause(window);
  // Everything the new field needs is built aside: a refusal or running out of memory leaves
  // the field shown so far as it was. The open keeps the exposure's column in the layer table
  // and the header; any other field is read from the file.
  ChosenField next;
  if (read_before && read_before->field == field &&
      read_before->values.size() == state.layers.size()) {
    next = std::move(*read_before);
  } else if (field == LayerField::exposure) {
    next = exposure_column(state.layers, state.header);
  } else {
    bool cancelled = false;
    window.begin_work(kReadingText, state.layer_count, true);
    std::string refusal;
    try {
      refusal = read_field(state, window, field, next, cancelled);
    } catch (...) {
      window.end_work();
      window.set_value_field(shown);
      throw;
    }
    window.end_work();
    if (cancelled || !refusal.empty()) {
      if (!refusal.empty()) {
        window.show_message(std::string(msg::kTitleError), refusal, MessageButtons::ok);
      }
      window.set_value_field(shown);
      return {};
    }
  }
  KeptPreview& kept = state.kept[static_cast<std::size_t>(field)];
  PreviewValues preview;
  bool valid = kept.valid && kept.values.size() == state.preview.size();
  if (valid) {
    preview = std::move(kept.values);
  } else {
    const std::size_t n = std::min(state.preview.size(), next.values.size());
    preview.assign(next.values.begin(), next.values.begin() + static_cast<std::ptrdiff_t>(n));
  }

  // Nothing below allocates but the views, which are built from a state swapped in for them.
  const auto swap_in = [&] {
    std::swap(state.chosen, next);
    std::swap(state.preview, preview);
    std::swap(state.preview_valid, valid);
  };
  swap_in();
  LayerListSnapshot rows;
  std::string summary;
  CurveInputTexts inputs;
  try {
    rows = layer_rows_for(state, window);
    // The exposure's curve is still on its way to kept: the rows take it along from here.
    if (shown == LayerField::exposure && valid && !rows.exposures.empty()) {
      rows.exposure_preview.assign(
          preview.begin(), preview.begin() + static_cast<std::ptrdiff_t>(
                                                 std::min(preview.size(), rows.exposures.size())));
      rows.exposure_preview_valid = rows.exposure_preview.size() == rows.exposures.size();
    }
    summary = summary_text(state);
    inputs = curve_input_texts(state);
  } catch (...) {
    swap_in();
    if (valid) kept.values = std::move(preview);
    window.set_value_field(shown);
    throw;
  }
  kept = {};
  // After the swap, preview and valid hold the curve of the field shown so far; one that was
  // never computed is made again from the stored values when needed, so it is not kept.
  KeptPreview& leaving = state.kept[static_cast<std::size_t>(shown)];
  leaving = {};
  if (valid) leaving = KeptPreview{std::move(preview), true};
  window.set_layer_rows(std::move(rows));
  window.set_summary(summary);
  window.set_curve_inputs(inputs);
  // A field with a computed curve shows the inputs it was computed from.
  if (state.preview_valid) {
    for (const CommandInputs& c : state.computed) {
      if (c.field == field) window.show_curve_choice(c);
    }
  }
  window.set_value_field(field);
  return {true, {}};
}

}  // namespace lumaskop
