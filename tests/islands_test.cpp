// Islands on the runs of the layer images: what is one and what is not, where its first pixel
// lies, what damage leaves unknown, and the finder against a plain flood fill over the decoded
// images of random and dithered jobs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "slice/check.h"
#include "slice/goo_layout.h"
#include "slice/islands.h"
#include "slice/layer_image.h"
#include "support/goo_builder.h"
#include "support/sample_job.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::GooFixture;
using testing::ImageRun;
using testing::TempDir;

// A layer drawn as rows of characters: '.' is 0, '#' is 255, 'a' to 'z' are 1 to 26 (grey
// edge pixels).
using Picture = std::vector<std::string>;

std::uint8_t pixel_value(char c) {
  if (c == '#') return 255;
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 1);
  return 0;
}

std::vector<std::uint8_t> pixels_of(const Picture& p) {
  std::vector<std::uint8_t> out;
  for (const std::string& row : p)
    for (char c : row) out.push_back(pixel_value(c));
  return out;
}

std::vector<ImageRun> runs_of(const std::vector<std::uint8_t>& pixels) {
  std::vector<ImageRun> runs;
  for (std::uint8_t v : pixels) {
    if (!runs.empty() && runs.back().value == v) ++runs.back().length;
    else runs.push_back({1, v});
  }
  return runs;
}

GooFixture job_of(std::uint16_t width, std::uint16_t height,
                  const std::vector<std::vector<std::uint8_t>>& layers) {
  GooFixture f;
  f.width = width;
  f.height = height;
  f.advance_mode = 1;
  f.layers = testing::uniform_layers(layers.size());
  for (std::size_t k = 0; k < layers.size(); ++k)
    f.layers[k].runs = testing::encode_runs(runs_of(layers[k]));
  return f;
}

GooFixture job_of(const std::vector<Picture>& layers) {
  std::vector<std::vector<std::uint8_t>> pixels;
  for (const Picture& p : layers) pixels.push_back(pixels_of(p));
  return job_of(static_cast<std::uint16_t>(layers[0][0].size()),
                static_cast<std::uint16_t>(layers[0].size()), pixels);
}

// What the walk's finder told of each layer.
struct LayerResult {
  bool known = false;
  std::uint64_t count = 0;
  std::vector<Island> islands;
};

// With to_sink the islands are told one by one as they become known (as `islands` prints
// them) and gathered per layer here; otherwise each layer's are taken when it ends.
std::vector<LayerResult> walk_islands(const Bytes& bytes, std::uint64_t min_pixels = 1,
                                      bool to_sink = false) {
  TempDir dir;
  testing::write_file(dir.file("job.goo"), bytes);
  auto file = platform::open_exclusive_read(dir.file("job.goo"));
  EXPECT_TRUE(file.ok());
  IslandFinder finder(min_pixels);
  std::vector<Island> told;
  if (to_sink) finder.set_sink([&](const Island& i) { told.push_back(i); });
  std::vector<LayerResult> out;
  (void)scan_slice_file(
      file.value(),
      [&](std::int32_t layer, const LayerCoverage&) {
        EXPECT_EQ(static_cast<std::size_t>(layer), out.size() + 1);
        if (to_sink) {
          EXPECT_TRUE(finder.islands().empty());
          for (const Island& i : told) EXPECT_EQ(i.layer, layer);
        }
        out.push_back({finder.known(), finder.count(), to_sink ? told : finder.islands()});
        told.clear();
      },
      {}, &finder);
  return out;
}

// An island as the tests write it: layer, pixels, grey sum, x, y.
struct Want {
  std::int32_t layer;
  std::uint64_t pixels;
  std::uint64_t grey_sum;
  std::uint32_t x;
  std::uint32_t y;
};

std::vector<Want> wants_of(const std::vector<LayerResult>& layers) {
  std::vector<Want> out;
  for (const LayerResult& l : layers)
    for (const Island& i : l.islands) out.push_back({i.layer, i.pixels, i.grey_sum, i.x, i.y});
  return out;
}

bool operator==(const Want& a, const Want& b) {
  return a.layer == b.layer && a.pixels == b.pixels && a.grey_sum == b.grey_sum && a.x == b.x &&
         a.y == b.y;
}

void PrintTo(const Want& w, std::ostream* os) {
  *os << "{layer " << w.layer << ", " << w.pixels << " px, grey " << w.grey_sum << ", x " << w.x
      << ", y " << w.y << "}";
}

TEST(Islands, WhatIsAnIslandAndWhatIsNot) {
  struct Case {
    const char* name;
    std::vector<Picture> layers;
    std::vector<Want> want;
  };
  const Case cases[] = {
      {"layer 1 lies on the plate", {{"#..#", "....", "#..#"}}, {}},
      {"a part starting in mid air",
       {{"##......", "##......", "........"}, {"##......", "##...##.", ".....##."}},
       {{2, 4, 4 * 255, 5, 1}}},
      {"a part grows out of the one below: no island",
       {{"........", "..##....", "........"}, {"........", ".####...", ".####..."}},
       {}},
      {"a corner touch joins two parts of one layer",
       {{"#.......", "........", "........"}, {"#.......", ".#......", "..##...."}},
       {}},
      {"a corner touch across layers holds nothing",
       {{"#.......", "........", "........"}, {"........", ".#......", "........"}},
       {{2, 1, 255, 1, 1}}},
      {"a side touch across layers holds nothing either",
       {{".#......", "........", "........"}, {"#.#.....", ".#......", "........"}},
       {{2, 3, 3 * 255, 0, 0}}},
      {"a chain of floating layers is reported once, at its lowest",
       {{"#.......", "........"},
        {"#....##.", "........"},
        {".....##.", ".....#.."},
        {"......#.", ".....#.."}},
       {{2, 2, 2 * 255, 5, 0}}},
      {"a gray edge pixel is the only support",
       {{"........", "...a....", "........"}, {"........", "..###...", "..###..."}},
       {}},
      {"without that pixel the part is an island",
       {{"........", "........", "........"}, {"........", "..###...", "..###..."}},
       {{2, 6, 6 * 255, 2, 1}}},
      {"gray pixels count by their value",
       {{"#.......", "........"}, {"#....b#c", "........"}},
       {{2, 3, 2 + 255 + 3, 5, 0}}},
      {"a group touching the left and right edges is one",
       {{"........", "........", "........"}, {"########", "#......#", "........"}},
       {{2, 10, 10 * 255, 0, 0}}},
      {"a row's end does not touch the next row's start",
       {{".......#", "........", "........"}, {".......#", "#.......", "........"}},
       {{2, 1, 255, 0, 1}}},
      {"the first pixel is the topmost, then the leftmost",
       {{"........", "........", "........", "#......."},
        {".#...#..", "..#.#...", "...#....", "#......."}},
       {{2, 5, 5 * 255, 1, 0}}},
      {"islands of a layer in row order, separate ones apart",
       {{"#.......", "........", "........"}, {"#...#...", "..#.....", "......##"}},
       {{2, 1, 255, 4, 0}, {2, 1, 255, 2, 1}, {2, 2, 2 * 255, 6, 2}}},
      {"a part that rests on an island below is no island",
       {{"#.......", "........"},
        {"#...##..", "........"},
        {"....#...", "....##.."},
        {"......#.", "........"}},
       {{2, 2, 2 * 255, 4, 0}, {4, 1, 255, 6, 0}}},
      {"an empty layer between: all above floats",
       {{"####....", "........"}, {"........", "........"}, {"##......", "........"}},
       {{3, 2, 2 * 255, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = job_of(c.layers).bytes();
    for (const bool to_sink : {false, true}) {
      SCOPED_TRACE(to_sink ? "told one by one" : "taken per layer");
      const std::vector<LayerResult> got = walk_islands(bytes, 1, to_sink);
      ASSERT_EQ(got.size(), c.layers.size());
      for (const LayerResult& l : got) EXPECT_TRUE(l.known);
      EXPECT_EQ(wants_of(got), c.want);
    }
  }
}

TEST(Islands, MinPixelsKeepsLargeOnesAndCountsAll) {
  const GooFixture f = job_of({{"#.......", "........"}, {"#.#..###", "......#."}});
  for (const bool to_sink : {false, true}) {
    const std::vector<LayerResult> got = walk_islands(f.bytes(), 3, to_sink);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].count, 2u);
    EXPECT_EQ(wants_of(got), (std::vector<Want>{{2, 4, 4 * 255, 5, 0}}));
  }
}

// Long runs (one, two and three length bytes), grey chunks, steps up and down, and white runs
// across many rows: the islands come out the same whatever chunks the runs are stored in.
TEST(Islands, EveryChunkKind) {
  constexpr std::uint16_t kW = 1200;
  constexpr std::uint16_t kH = 1000;
  constexpr std::uint64_t kPixels = std::uint64_t{kW} * kH;
  // Layer 1: a white block over rows 10..19 (a white run spans whole rows), the rest black.
  std::vector<ImageRun> below = {{10 * kW, 0}, {10 * kW, 255}, {kPixels - 20 * kW, 0}};
  // Layer 2: the block again with steps and grey values in it, and in row 900 a floating
  // stretch of step chunks (values 100, 101, 99, 115) and a grey chunk (200) after a long black
  // run (three length bytes).
  std::vector<ImageRun> above = {{10 * kW, 0}, {5, 255}, {3, 250}, {2, 240}, {1, 70}};
  above.push_back({10 * kW - 11, 255});
  above.push_back({880 * kW + 7, 0});
  above.push_back({1, 100});
  above.push_back({1, 101});
  above.push_back({1, 99});
  above.push_back({2, 115});
  above.push_back({1, 200});
  std::uint64_t used = 0;
  for (const ImageRun& r : above) used += r.length;
  above.push_back({kPixels - used, 0});
  GooFixture f;
  f.width = kW;
  f.height = kH;
  f.advance_mode = 1;
  f.layers = testing::uniform_layers(2);
  f.layers[0].runs = testing::encode_runs(below);
  f.layers[1].runs = testing::encode_runs(above);
  // The encoding holds every kind of chunk: black, white, grey and steps both ways.
  bool kinds[4] = {};
  const Bytes& enc = *f.layers[1].runs;
  for (std::size_t i = 0; i < enc.size();) {
    const unsigned head = enc[i];
    kinds[head >> 6] = true;
    if ((head >> 6) == 2) i += (head & 0x10) != 0 ? 2 : 1;
    else i += 1 + ((head >> 6) == 1 ? 1 : 0) + ((head >> 4) & 3);
  }
  EXPECT_TRUE(kinds[0] && kinds[1] && kinds[2] && kinds[3]);

  const std::vector<LayerResult> got = walk_islands(f.bytes());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(wants_of(got), (std::vector<Want>{{2, 6, 100 + 101 + 99 + 2 * 115 + 200, 7, 900}}));
}

TEST(Islands, DamagedLayerHidesItsIslandsAndThoseAboveIt) {
  // A floating pixel in every layer above the first, each beside the one below.
  std::vector<Picture> layers = {{"#.......", "........"}};
  for (int k = 1; k < 6; ++k) {
    Picture p = {"........", "........"};
    p[1][static_cast<std::size_t>(k)] = '#';
    layers.push_back(p);
  }
  const GooFixture f = job_of(layers);
  Bytes bytes = f.bytes();
  // Layer 3's checksum is wrong.
  const std::size_t checksum = static_cast<std::size_t>(f.record_offset(2)) + goo::kLayerImage +
                               f.layers[2].stored_length() - 1;
  bytes[checksum] ^= 0xFF;
  const std::vector<LayerResult> got = walk_islands(bytes);
  ASSERT_EQ(got.size(), 6u);
  const bool known[] = {true, true, false, false, true, true};
  for (std::size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_EQ(got[k].known, known[k]);
    EXPECT_EQ(got[k].count, k == 0 || !known[k] ? 0u : 1u);
  }
  EXPECT_EQ(wants_of(got),
            (std::vector<Want>{{2, 1, 255, 1, 1}, {5, 1, 255, 4, 1}, {6, 1, 255, 5, 1}}));
}

// The islands by a plain flood fill over whole decoded layers: another way to the same answer.
std::vector<Want> flood_fill_islands(std::uint32_t w, std::uint32_t h,
                                     const std::vector<std::vector<std::uint8_t>>& layers) {
  std::vector<Want> out;
  for (std::size_t k = 1; k < layers.size(); ++k) {
    const auto& img = layers[k];
    const auto& below = layers[k - 1];
    std::vector<int> label(img.size(), -1);
    std::vector<Want> found;
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::size_t start = std::size_t{y} * w + x;
        if (img[start] == 0 || label[start] >= 0) continue;
        Want g{static_cast<std::int32_t>(k + 1), 0, 0, x, y};
        bool held = false;
        std::vector<std::size_t> stack = {start};
        label[start] = 1;
        while (!stack.empty()) {
          const std::size_t p = stack.back();
          stack.pop_back();
          ++g.pixels;
          g.grey_sum += img[p];
          held = held || below[p] != 0;
          const auto py = static_cast<std::int64_t>(p / w);
          const auto px = static_cast<std::int64_t>(p % w);
          for (std::int64_t dy = -1; dy <= 1; ++dy) {
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
              const std::int64_t ny = py + dy;
              const std::int64_t nx = px + dx;
              if (ny < 0 || nx < 0 || ny >= h || nx >= w) continue;
              const auto q = static_cast<std::size_t>(ny * w + nx);
              if (img[q] == 0 || label[q] >= 0) continue;
              label[q] = 1;
              stack.push_back(q);
            }
          }
        }
        if (!held) found.push_back(g);
      }
    }
    out.insert(out.end(), found.begin(), found.end());  // found in row order already
  }
  return out;
}

TEST(Islands, SameAsAFloodFillOnRandomAndDitheredJobs) {
  struct Case {
    const char* name;
    std::uint16_t width;
    std::uint16_t height;
    int lit_per_mille;  // chance of a lit pixel
    bool dither;        // every other pixel of every other row pattern mixed in
    // Chance that a pixel of a layer above the first keeps its value from the layer below (a
    // part that changes a little from layer to layer: most groups rest on it, a few new
    // stretches join them or float); 0: every layer drawn anew.
    int keep_per_mille = 0;
    bool only_lose = false;  // the pixels that do not keep their value go dark
  };
  const Case cases[] = {
      {"sparse", 40, 30, 80, false},
      {"half lit", 37, 23, 500, false},
      {"dense", 64, 16, 850, false},
      {"dithered rows (bitmap rows)", 96, 24, 300, true},
      {"one column", 1, 50, 500, false},
      {"one row", 70, 1, 400, false},
      // Records larger than the walk's read window: their payload is read once more for the
      // islands once it is known to be sound.
      {"records larger than the read window", 1000, 600, 450, true},
      {"each layer mostly the one below", 48, 32, 450, false, 930},
      {"each layer almost the one below", 61, 40, 300, false, 990},
      {"layers that only lose pixels", 50, 20, 600, false, 900, true},
      {"dithered, mostly the one below", 96, 24, 300, true, 950},
  };
  std::uint32_t seed = 7;
  auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::uint8_t>> layers;
    for (int k = 0; k < 12; ++k) {
      std::vector<std::uint8_t> img(std::size_t{c.width} * c.height, 0);
      for (std::size_t y = 0; y < c.height; ++y) {
        for (std::size_t x = 0; x < c.width; ++x) {
          if (c.keep_per_mille > 0 && k > 0 &&
              next(1000) < static_cast<std::uint32_t>(c.keep_per_mille)) {
            img[y * c.width + x] = layers.back()[y * c.width + x];
            continue;
          }
          bool lit = next(1000) < static_cast<std::uint32_t>(c.lit_per_mille);
          if (k > 0 && c.only_lose) lit = false;
          if (c.dither && (y + static_cast<std::size_t>(k)) % 3 == 0) lit = (x + y) % 2 == 0;
          if (lit) img[y * c.width + x] = static_cast<std::uint8_t>(1 + next(255));
        }
      }
      layers.push_back(std::move(img));
    }
    const Bytes bytes = job_of(c.width, c.height, layers).bytes();
    const std::vector<Want> want = flood_fill_islands(c.width, c.height, layers);
    // A part that changes a little still floats here and there, unless it only loses pixels.
    if (c.keep_per_mille > 0) {
      EXPECT_EQ(want.empty(), c.only_lose);
    }
    for (const bool to_sink : {false, true}) {
      SCOPED_TRACE(to_sink ? "told one by one" : "taken per layer");
      const std::vector<LayerResult> got = walk_islands(bytes, 1, to_sink);
      ASSERT_EQ(got.size(), layers.size());
      EXPECT_EQ(wants_of(got), want);
    }
  }
}

TEST(Islands, OneLayerWithItsSpans) {
  const GooFixture f =
      job_of({{"#.......", "........", "........"}, {"#...##..", "......#.", ".#......"}});
  const Bytes bytes = f.bytes();
  auto image = [&](std::size_t k) {
    const auto at = static_cast<std::size_t>(f.record_offset(k)) + goo::kLayerImage;
    return std::as_bytes(std::span(bytes.data() + at, f.layers[k].stored_length()));
  };
  LayerIslandView found;
  ASSERT_TRUE(find_layer_islands(image(0), image(1), 2, 8, 3, found));
  ASSERT_EQ(found.islands.size(), 2u);
  EXPECT_EQ(found.islands[0].x, 4u);
  EXPECT_EQ(found.islands[0].pixels, 3u);
  EXPECT_EQ(found.islands[1].y, 2u);
  ASSERT_EQ(found.spans.size(), 3u);
  EXPECT_EQ(found.spans[0].island, 0u);
  EXPECT_EQ(found.spans[0].x0, 4u);
  EXPECT_EQ(found.spans[0].x1, 6u);
  EXPECT_EQ(found.spans[1].island, 0u);
  EXPECT_EQ(found.spans[1].y, 1u);
  EXPECT_EQ(found.spans[2].island, 1u);
  EXPECT_EQ(found.spans[2].x0, 1u);
  // Layer 1 lies on the plate; a damaged image below leaves the layer's islands unknown.
  EXPECT_TRUE(find_layer_islands({}, image(0), 1, 8, 3, found));
  EXPECT_TRUE(found.islands.empty());
  std::vector<std::byte> broken(image(0).begin(), image(0).end());
  broken.back() ^= std::byte{0xFF};
  EXPECT_FALSE(find_layer_islands(broken, image(1), 2, 8, 3, found));
}

// A layer of more single-pixel islands than one view keeps: all are counted, the first ones in
// row order kept, and the spans given up rather than held.
TEST(Islands, OneLayerOfVeryManyIslandsKeepsTheFirst) {
  constexpr std::uint16_t kSide = 2100;
  std::vector<std::uint8_t> dots(std::size_t{kSide} * kSide, 0);
  for (std::size_t y = 0; y < kSide; y += 2)
    for (std::size_t x = 0; x < kSide; x += 2) dots[y * kSide + x] = 255;
  const GooFixture f =
      job_of(kSide, kSide, {std::vector<std::uint8_t>(std::size_t{kSide} * kSide, 0), dots});
  const Bytes bytes = f.bytes();
  auto image = [&](std::size_t k) {
    const auto at = static_cast<std::size_t>(f.record_offset(k)) + goo::kLayerImage;
    return std::as_bytes(std::span(bytes.data() + at, f.layers[k].stored_length()));
  };
  LayerIslandView found;
  ASSERT_TRUE(find_layer_islands(image(0), image(1), 2, kSide, kSide, found));
  EXPECT_EQ(found.count, std::uint64_t{kSide / 2} * (kSide / 2));
  ASSERT_EQ(found.islands.size(), IslandFinder::kMaxKeptIslands);
  EXPECT_FALSE(found.spans_complete);
  EXPECT_TRUE(found.spans.empty());
  for (std::size_t k = 0; k < found.islands.size(); ++k) {
    const Island& i = found.islands[k];
    ASSERT_EQ(i.x, 2 * (k % (kSide / 2))) << k;
    ASSERT_EQ(i.y, 2 * (k / (kSide / 2))) << k;
    ASSERT_EQ(i.pixels, 1u);
  }
}

}  // namespace
}  // namespace lumaskop
