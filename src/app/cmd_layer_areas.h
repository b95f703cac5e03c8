#pragma once
// The cured area of every layer of the loaded file: one streaming walk over the layer images,
// the same walk as the strict check.

#include <cstdint>
#include <functional>
#include <string>

#include "app/window_port.h"
#include "model/app_state.h"
#include "slice/check.h"

namespace lumaskop {

// How the walk over the loaded file's layer images went.
struct AreaWalk {
  bool done = false;          // the file could be opened and read to the end
  std::int32_t reached = 0;   // layers of the loaded file told about (from 1, in order)
  std::int32_t damaged = 0;   // layers among them whose image could not be read
  bool file_changed = false;  // another program changed the file while it was read
  std::string problems;       // the problem lines as the check says them, for stderr
  // Whether every layer's area is known.
  bool complete(const AppState& state) const {
    return done && !file_changed && damaged == 0 && reached == state.layer_count;
  }
};

// Walks every layer image of the loaded file once, front to back, without holding any image.
// each_layer hears about each layer reached (1 to layer_count, in order); the layers behind a
// record the walk cannot get past are never told about. Problems of damaged layers (and a
// change of the file during the walk, or what kept the walk from the layers) are gathered as
// the strict check prints them. A file that cannot be opened or read, or that the path no
// longer names (replaced since the load), is shown as a message and walked not at all.
// With islands the finder follows the same walk (see scan_slice_file).
AreaWalk WalkLayerAreas(const AppState& state, WindowInterface& window,
                        const LayerCoverageFn& each_layer, IslandFinder* islands = nullptr);

// WalkLayerAreas into state's areas: each layer reached is recorded there before each_layer
// hears its number (1-based); when the walk has ended, the layers it left unknown are marked
// unreadable and the areas are done. A header that gives a pixel no size reads nothing, unless
// islands are asked for: then the walk fills state's islands from the finder as well (layers it
// never reached cannot be known), and the areas stay unknown.
AreaWalk FillLayerAreas(AppState& state, WindowInterface& window,
                        const std::function<void(std::int32_t layer)>& each_layer,
                        IslandFinder* islands = nullptr);

}  // namespace lumaskop
