// Writes a big job to look at the window with: 11520 x 5120 pixels, some hundreds of layers
// of round parts (24 cones and spheres) with grey edges on every row they cross, so that
// every layer differs from the one before. Not a benchmark run: a generator.
//   big_job_bench OUTPUT.goo [LAYERS]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/goo_builder.h"

namespace {

using lumaskop::testing::ImageRun;

constexpr std::uint32_t kWidth = 11520;
constexpr std::uint32_t kHeight = 5120;

// Layer k of n (0-based): 8 x 3 parts whose radius changes with the height, a cone in every
// other place and a sphere in the rest, and a raft of full-width rows for the first layers.
std::vector<ImageRun> layer_runs(std::size_t k, std::size_t n) {
  std::vector<ImageRun> runs;
  auto add = [&](std::uint32_t length, std::uint8_t value) {
    if (length == 0) return;
    if (!runs.empty() && runs.back().value == value) runs.back().length += length;
    else runs.push_back({length, value});
  };
  const double t = (static_cast<double>(k) + 0.5) / static_cast<double>(n);
  const bool raft = k < 8;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    std::uint32_t x = 0;
    for (int part = 0; part < 24; ++part) {
      const double cx = 760 + (part % 8) * 1430;
      const double cy = 850 + (part / 8) * 1710;
      const double full = 300 + 12 * part;
      const double r =
          raft ? full + 60
               : (part % 2 == 0 ? full * (1 - 0.9 * t)
                                : full * std::sqrt(std::max(0.0, 1 - (2 * t - 1) * (2 * t - 1))));
      const double dy = y - cy;
      if (std::abs(dy) >= r) continue;
      const double half = std::sqrt(r * r - dy * dy);
      const auto left = static_cast<std::uint32_t>(std::max(0.0, cx - half));
      const auto right = static_cast<std::uint32_t>(std::min<double>(kWidth, cx + half));
      if (right < left + 8 || left < x) continue;
      add(left - x, 0);
      add(1, 60);
      add(1, 110);
      add(1, 160);
      add(right - left - 6, 255);
      add(1, 160);
      add(1, 110);
      add(1, 60);
      x = right;
    }
    add(kWidth - x, 0);
  }
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.goo [LAYERS]\n", argv[0]);
    return 2;
  }
  const std::size_t n =
      argc > 2 ? static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10)) : 400;
  lumaskop::testing::GooFixture goo;
  goo.width = static_cast<std::uint16_t>(kWidth);
  goo.height = static_cast<std::uint16_t>(kHeight);
  goo.layers = lumaskop::testing::uniform_layers(n, 2.5f);
  for (std::size_t k = 0; k < n; ++k) {
    if (k < 2) goo.layers[k].exposure = 35;
    goo.layers[k].runs = lumaskop::testing::encode_runs(layer_runs(k, n));
  }
  const lumaskop::testing::Bytes bytes = goo.bytes();
  lumaskop::testing::write_file(argv[1], bytes);
  std::printf("%s: %zu layers, %zu bytes\n", argv[1], n, bytes.size());
  return 0;
}
