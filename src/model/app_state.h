#pragma once
// The one record of the loaded file's data, alive for the whole run.

#include <cstdint>
#include <string>
#include <vector>

#include "model/curve_inputs.h"
#include "platform/file.h"
#include "slice/slice.h"

namespace lumaskop {

struct AppState {
  std::string path;
  platform::FileIdentity identity;  // which file path named when it was loaded
  SliceHeader header;
  HeaderFieldPositions field_positions;
  std::int32_t layer_count = 0;  // below 1: no usable file
  LayerTable layers;
  PreviewExposures preview;
  bool preview_valid = false;
  bool summary_lists_bands = false;  // the summary shows the bands of a steps curve
};

}  // namespace lumaskop
