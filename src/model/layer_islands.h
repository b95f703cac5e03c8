#pragma once
// How many islands the walk over the layer images has found in each layer of the loaded job.

#include <cstdint>
#include <vector>

namespace lumaskop {

// A layer's island count as the state keeps it (4 bytes a layer); two values no real layer
// reaches stand for "not known yet" and "cannot be known" (its image or the one below it could
// not be read).
inline constexpr std::uint32_t kIslandsUnknown = ~std::uint32_t{0};
inline constexpr std::uint32_t kIslandsDamaged = ~std::uint32_t{0} - 1;

struct LayerIslands {
  std::vector<std::uint32_t> counts;  // per layer: kIslandsUnknown until the walk tells it
  bool done = false;                  // every layer is known or cannot be
};

}  // namespace lumaskop
