// One layer of an 11520 x 5120 job decoded into a window-sized view (about 1000 x 450), and
// the same layer decoded whole for comparison. The layers: 24 generated round parts with
// grey edges on every row they cross, and the sample job's largest layer scaled up (its
// anti-aliased edges kept) when the sample is at hand (LUMASKOP_SAMPLE_DIR).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "platform/file.h"
#include "slice/layer_image.h"
#include "slice/slice.h"
#include "support/goo_builder.h"

namespace lumaskop {
namespace {

using testing::ImageRun;

constexpr std::uint32_t kWidth = 11520;
constexpr std::uint32_t kHeight = 5120;
constexpr std::uint32_t kViewWidth = 1000;
constexpr std::uint32_t kViewHeight = 450;

// The L image bytes (marker, runs, checksum) of runs.
std::vector<std::byte> image_of(const std::vector<ImageRun>& runs) {
  const testing::Bytes payload = testing::encode_runs(runs);
  std::vector<std::byte> image;
  image.reserve(payload.size() + 2);
  image.push_back(std::byte{kImageMarker});
  for (std::uint8_t b : payload) image.push_back(std::byte{b});
  image.push_back(std::byte{image_checksum(byte_sum(std::span(image).subspan(1)))});
  return image;
}

// Appends one pixel row to runs, merging equal neighbours.
void append_row(std::vector<ImageRun>& runs, const std::uint8_t* row, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x) {
    if (!runs.empty() && runs.back().value == row[x]) ++runs.back().length;
    else runs.push_back({1, row[x]});
  }
}

// The sample's layer with the largest grey sum, scaled to kWidth x kHeight; empty without it.
std::vector<ImageRun> sample_layer_scaled() {
  const std::string path = std::string(LUMASKOP_SAMPLE_DIR) + "/Example_GOO.goo";
  if (!std::filesystem::is_regular_file(path)) return {};
  auto file = platform::open_exclusive_read(path);
  if (!file) return {};
  SliceHeader header;
  HeaderFieldPositions positions;
  LayerTable layers;
  std::vector<float> preview;
  SliceReader reader(file.value());
  read_slice_header(reader, header, positions);
  if (header.layer_count < 1 ||
      !read_layer_table(reader, header.layer_count, header.layer_area_offset, layers, preview))
    return {};
  const std::uint32_t w = header.resolution_x;
  const std::uint32_t h = header.resolution_y;
  std::vector<std::uint8_t> best(std::size_t{w} * h);
  std::vector<std::uint8_t> pixels(best.size());
  std::uint64_t best_sum = 0;
  std::vector<std::byte> image;
  for (const LayerInfo& layer : layers) {
    if (!read_layer_image_bytes(file.value(), layer, image).ok() ||
        !decode_layer_image(image, w, h, pixels))
      continue;
    std::uint64_t sum = 0;
    for (std::uint8_t v : pixels) sum += v;
    if (sum > best_sum) {
      best_sum = sum;
      best.swap(pixels);
    }
  }
  std::vector<ImageRun> runs;
  std::vector<std::uint8_t> row(kWidth);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    const std::uint8_t* from = best.data() + std::size_t{y * std::uint64_t{h} / kHeight} * w;
    for (std::uint32_t x = 0; x < kWidth; ++x) row[x] = from[x * std::uint64_t{w} / kWidth];
    append_row(runs, row.data(), kWidth);
  }
  return runs;
}

// Round parts of several sizes with three grey pixels at both edges of every row.
std::vector<ImageRun> generated_layer() {
  std::vector<ImageRun> runs;
  std::vector<std::uint8_t> row(kWidth);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    std::fill(row.begin(), row.end(), std::uint8_t{0});
    for (int part = 0; part < 24; ++part) {
      const double cx = 1000 + (part % 8) * 1350;
      const double cy = 800 + (part / 8) * 1700;
      const double r = 200 + 30 * part;
      const double dy = y - cy;
      if (std::abs(dy) >= r) continue;
      const double half = std::sqrt(r * r - dy * dy);
      const auto left = static_cast<std::uint32_t>(std::max(0.0, cx - half));
      const auto right = static_cast<std::uint32_t>(std::min<double>(kWidth, cx + half));
      if (right < left + 8) continue;
      for (std::uint32_t x = left; x < right; ++x) row[x] = 255;
      for (std::uint32_t e = 0; e < 3; ++e) {
        row[left + e] = static_cast<std::uint8_t>(60 + 50 * e);
        row[right - 1 - e] = static_cast<std::uint8_t>(60 + 50 * e);
      }
    }
    append_row(runs, row.data(), kWidth);
  }
  return runs;
}

// Argument 0: the generated parts (many edges); 1: the sample's layer scaled up (the
// generated one when the sample is absent).
const std::vector<std::byte>& big_layer(std::int64_t which) {
  static const std::vector<std::byte> generated = image_of(generated_layer());
  static const std::vector<std::byte> sample = [] {
    const std::vector<ImageRun> runs = sample_layer_scaled();
    return runs.empty() ? image_of(generated_layer()) : image_of(runs);
  }();
  return which == 0 ? generated : sample;
}

void BM_LayerView(benchmark::State& st) {
  const std::vector<std::byte>& image = big_layer(st.range(0));
  std::vector<std::uint8_t> view(std::size_t{kViewWidth} * kViewHeight);
  for (auto _ : st) {
    if (!decode_layer_view(image, kWidth, kHeight, {0, 0, kWidth, kHeight}, kViewWidth, kViewHeight,
                           view))
      st.SkipWithError("the layer does not decode");
    benchmark::DoNotOptimize(view.data());
  }
  st.counters["run_bytes"] = static_cast<double>(image.size());
  st.counters["view_bytes"] = static_cast<double>(view.size());
}

void BM_LayerViewZoomed(benchmark::State& st) {
  // A quarter of the layer's width and height, as after zooming in.
  const std::vector<std::byte>& image = big_layer(st.range(0));
  std::vector<std::uint8_t> view(std::size_t{kViewWidth} * kViewHeight);
  const ImageRegion region{kWidth / 3, kHeight / 3, kWidth / 4, kHeight / 4};
  for (auto _ : st) {
    if (!decode_layer_view(image, kWidth, kHeight, region, kViewWidth, kViewHeight, view))
      st.SkipWithError("the layer does not decode");
    benchmark::DoNotOptimize(view.data());
  }
}

void BM_LayerImageWhole(benchmark::State& st) {
  const std::vector<std::byte>& image = big_layer(st.range(0));
  std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight);
  for (auto _ : st) {
    if (!decode_layer_image(image, kWidth, kHeight, pixels))
      st.SkipWithError("the layer does not decode");
    benchmark::DoNotOptimize(pixels.data());
  }
}

BENCHMARK(BM_LayerView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LayerViewZoomed)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LayerImageWhole)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumaskop

BENCHMARK_MAIN();
