#pragma once
// The one record of the loaded file's data, alive for the whole run.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/curve_inputs.h"
#include "model/layer_areas.h"
#include "model/layer_fields.h"
#include "platform/file.h"
#include "slice/slice.h"

namespace lumaskop {

// The per-layer values of the field the views show. For the exposure they live in the layer
// table; any other field is read from the file when it is chosen.
struct ChosenField {
  LayerField field = LayerField::exposure;
  std::vector<float> values;     // the stored value of each layer; empty for the exposure
  std::vector<float> distances;  // speeds: the distance each layer's move covers
  float header_bottom = 0;       // the header's value for the bottom layers (or its only one)
  float header_normal = 0;       // the header's value for the other layers
};

// A computed curve of a field that is not shown at the moment.
struct KeptPreview {
  PreviewExposures values;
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
  PreviewExposures preview;
  bool preview_valid = false;
  bool summary_lists_bands = false;  // the summary shows the bands of a steps curve
  // preview and preview_valid belong to this field; the other fields' curves wait in kept.
  ChosenField chosen;
  std::array<KeptPreview, kLayerFieldCount> kept;
  // Each layer's cured area as far as the walk over the layer images has learnt it.
  LayerAreas areas;
};

// The stored value of layer i of the chosen field.
inline float old_value(const AppState& state, std::size_t i) {
  return state.chosen.field == LayerField::exposure ? state.layers[i].exposure
                                                    : state.chosen.values[i];
}

}  // namespace lumaskop
