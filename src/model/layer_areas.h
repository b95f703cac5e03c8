#pragma once
// What the walk over the layer images has learnt of each layer of the loaded job: its grey
// sum (from which its cured area follows) and its lit pixels.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumaskop {

// A layer's grey sum as the areas keep it (8 bytes a layer); two values no real layer can
// reach stand for "not known yet" and "could not be read".
inline constexpr std::uint64_t kGreySumUnknown = ~std::uint64_t{0};
inline constexpr std::uint64_t kGreySumDamaged = ~std::uint64_t{0} - 1;

struct LayerAreas {
  std::vector<std::uint64_t> grey_sums;   // per layer: kGreySumUnknown until the walk tells it
  std::vector<std::uint32_t> lit_pixels;  // per layer: pixels above 0, where the sum is known
  std::size_t known = 0;                  // layers whose grey sum is no longer unknown
  bool done = false;   // every layer is known or unreadable, or no image needs reading
  int read_error = 0;  // the OS error of a read that ended the walk early, or 0
};

}  // namespace lumaskop
