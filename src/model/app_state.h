#pragma once
// The one record of the loaded file's data, alive for the whole run.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/curve_inputs.h"
#include "model/layer_areas.h"
#include "model/layer_fields.h"
#include "model/layer_islands.h"
#include "platform/file.h"
#include "slice/slice.h"

namespace lumaskop {

// The per-layer values of the field the views show: one column, read at the record positions
// the open found. The open takes the exposure's column from the layer table it reads; any
// other field is read from the file when it is chosen.
struct ChosenField {
  LayerField field = LayerField::exposure;
  std::vector<float> values;     // the stored value of each layer
  std::vector<float> distances;  // speeds: the distance each layer's move covers
  float header_bottom = 0;       // the header's value for the bottom layers (or its only one)
  float header_normal = 0;       // the header's value for the other layers
};

// A computed curve of a field that is not shown at the moment.
struct KeptPreview {
  PreviewValues values;
  bool valid = false;
};

struct AppState {
  std::string path;
  platform::FileIdentity identity;  // which file path named when it was loaded
  // How the file is opened for reading, at the load and whenever it is read again.
  platform::ReadSharing read_sharing = platform::ReadSharing::exclusive;
  SliceHeader header;
  HeaderFieldPositions field_positions;
  std::int32_t layer_count = 0;  // below 1: no usable file
  LayerTable layers;
  PreviewValues preview;
  bool preview_valid = false;
  // The summary shows a curve's own lines (a steps curve's bands, an area curve's range).
  bool summary_lists_bands = false;
  // preview and preview_valid belong to this field; the other fields' curves wait in kept.
  ChosenField chosen;
  std::array<KeptPreview, kLayerFieldCount> kept;
  // Each layer's cured area as far as the walk over the layer images has learnt it.
  LayerAreas areas;
  // The inputs each field's curve was computed from, in the order the fields were first
  // computed since the open: what a recipe of them says.
  std::vector<CommandInputs> computed;
  // The delay mode chosen for writing these curves: a loaded recipe's "delay-mode=" line, or
  // the mode the user agreed to switch to when a write asked. A write takes it as its answer
  // and a saved recipe names it, as long as the fields' own mode does not speak against it.
  std::optional<std::uint8_t> delay_mode_choice;
  // Each layer's island count as far as the same walk has learnt it.
  LayerIslands islands;
};

// The stored value of layer i of the chosen field.
inline float old_value(const AppState& state, std::size_t i) { return state.chosen.values[i]; }

// The chosen-field record of the exposure as the open keeps it in the layer table and the
// header: no field but the exposure is kept there whole, so any other is read from the file.
inline ChosenField exposure_column(const LayerTable& layers, const SliceHeader& header) {
  ChosenField c;
  c.field = LayerField::exposure;
  c.values.resize(layers.size());
  for (std::size_t i = 0; i < layers.size(); ++i) c.values[i] = layers[i].exposure;
  c.header_bottom = header.bottom_exposure;
  c.header_normal = header.normal_exposure;
  return c;
}

}  // namespace lumaskop
