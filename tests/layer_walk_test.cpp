// The walk over every layer image: what it tells of each layer, how damage and a stop end
// it, and the cured areas and volume computed from it, on fixtures and on the sample.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "analysis/areas.h"
#include "common/text.h"
#include "platform/file.h"
#include "slice/check.h"
#include "slice/goo_layout.h"
#include "slice/layer_image.h"
#include "slice/slice.h"
#include "support/goo_builder.h"
#include "support/sample_job.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::GooFixture;
using testing::ImageRun;
using testing::TempDir;

// What the walk told: one entry per layer it reached.
struct Told {
  std::int32_t layer;
  LayerCoverage coverage;
};

struct Walk {
  std::vector<Told> told;
  CheckFindings findings;
};

Walk walk_bytes(const Bytes& bytes, const ProgressFn& progress = {}) {
  TempDir dir;
  testing::write_file(dir.file("job.goo"), bytes);
  auto file = platform::open_exclusive_read(dir.file("job.goo"));
  EXPECT_TRUE(file.ok());
  Walk w;
  w.findings = scan_slice_file(
      file.value(),
      [&](std::int32_t k, const LayerCoverage& c) {
        w.told.push_back({k, c});
      },
      progress);
  return w;
}

// Layer k (0-based, at most 4) of a 9 x 7 job: a band of k + 1 lit rows with grey edges, so that
// every layer has its own lit pixels and grey sum.
std::vector<ImageRun> band(std::size_t k) {
  const std::uint64_t rows = k + 1;
  return {{9, 0}, {1, 40}, {rows * 9 - 2, 255}, {1, 41}, {63 - 9 - rows * 9, 0}};
}

GooFixture banded_job(std::size_t layers) {
  GooFixture f;
  f.width = 9;
  f.height = 7;
  f.advance_mode = 1;
  f.layers = testing::uniform_layers(layers);
  for (std::size_t k = 0; k < layers; ++k) f.layers[k].runs = testing::encode_runs(band(k));
  return f;
}

TEST(ImageWalk, TellsEveryLayersLightAndGoesPastDamage) {
  const GooFixture f = banded_job(4);
  auto image_at = [&](std::size_t k) {
    return static_cast<std::size_t>(f.record_offset(k)) + goo::kLayerImage;
  };
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    std::vector<bool> sound;  // of every layer told, in order
  };
  const Case cases[] = {
      {"sound", [](Bytes&) {}, {true, true, true, true}},
      {"wrong checksum in layer 2",
       [&](Bytes& b) { b[image_at(1) + f.layers[1].stored_length() - 1] ^= 0x01; },
       {true, false, true, true}},
      {"wrong marker in layer 3",
       [&](Bytes& b) { b[image_at(2)] = 0x54; },
       {true, true, false, true}},
      {"a run too long in layer 1",
       [&](Bytes& b) {
         // the length byte of layer 1's last (black) run one higher, with the checksum
         // fixed, so only the run is wrong
         const std::size_t last = image_at(0) + f.layers[0].stored_length() - 2;
         ++b[last];
         --b[last + 1];
       },
       {false, true, true, true}},
      // A fault of the record around the image is the check's business; the image is read.
      {"a wrong delimiter after layer 2's head leaves its image sound",
       [&](Bytes& b) {
         b[static_cast<std::size_t>(f.record_offset(1)) + goo::kLayerHeadDelimiter] = 0;
       },
       {true, true, true, true}},
      {"a wrong delimiter after layer 3's image leaves its image sound",
       [&](Bytes& b) { b[image_at(2) + f.layers[2].stored_length() + 1] = 0x0B; },
       {true, true, true, true}},
      {"a bad exposure leaves the image sound",
       [&](Bytes& b) {
         testing::put_f32_be(b, static_cast<std::size_t>(f.record_offset(1)) + goo::kLayerExposure,
                             -1.0f);
       },
       {true, true, true, true}},
      {"layer 3's record reaches past the end",
       [&](Bytes& b) {
         testing::put_u32_be(
             b, static_cast<std::size_t>(f.record_offset(2)) + goo::kLayerImageLength, 1u << 30);
       },
       {true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = f.bytes();
    c.damage(bytes);
    const Walk w = walk_bytes(bytes);
    ASSERT_EQ(w.told.size(), c.sound.size());
    for (std::size_t k = 0; k < w.told.size(); ++k) {
      SCOPED_TRACE(k + 1);
      EXPECT_EQ(w.told[k].layer, static_cast<std::int32_t>(k + 1));
      EXPECT_EQ(w.told[k].coverage.sound, c.sound[k]);
      if (!c.sound[k]) continue;
      const std::uint64_t rows = k + 1;
      EXPECT_EQ(w.told[k].coverage.lit_pixels, rows * 9);
      EXPECT_EQ(w.told[k].coverage.grey_sum, (rows * 9 - 2) * 255 + 40 + 41);
    }
  }
}

// A long job of small and a few large layers, so that records straddle the read window's edges
// and the window holds more layers than are scanned in one go; some layers are damaged in
// different ways. Every damaged layer must be told and reported exactly as when it is checked
// alone, every other one told as its runs say.
struct LongJob {
  GooFixture fixture;
  Bytes bytes;
  std::vector<Told> alone;                   // each layer as the only one of a job, told and...
  std::vector<CheckFinding> alone_findings;  // ...reported, its offsets moved to its place here
  std::int64_t alone_count = 0;
};

LongJob long_job() {
  constexpr std::uint16_t kW = 64;
  constexpr std::uint16_t kH = 32;
  constexpr std::uint64_t kPixels = std::uint64_t{kW} * kH;
  LongJob j;
  GooFixture& f = j.fixture;
  f.width = kW;
  f.height = kH;
  f.advance_mode = 1;
  f.layers = testing::uniform_layers(3000);
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (std::size_t k = 0; k < f.layers.size(); ++k) {
    // A few large layers: many short grey runs, so their record fills much of the window.
    const bool large = k % 700 == 350;
    std::vector<ImageRun> runs;
    std::uint64_t used = 0;
    auto add = [&](std::uint64_t length, std::uint8_t value) {
      runs.push_back({length, value});
      used += length;
    };
    add(next(200), 0);
    const std::uint32_t greys = large ? 600 : 1 + next(12);
    for (std::uint32_t g = 0; g < greys; ++g)
      add(1 + next(2), static_cast<std::uint8_t>(next(256)));
    add(next(300), 255);
    std::uint64_t rest = kPixels - used;
    if (k % 89 == 3) ++rest;    // one pixel too many: a run past the last pixel
    if (k % 151 == 11) --rest;  // one pixel too few
    add(rest, 0);
    if (k % 113 == 13) add(5, 255);  // a run after the complete image
    f.layers[k].runs = testing::encode_runs(runs);
    if (large) {  // a grey image over and over: a record larger than the read window
      std::vector<ImageRun> big;
      for (std::uint64_t p = 0; p < kPixels; ++p)
        big.push_back({1, static_cast<std::uint8_t>(1 + p % 250)});
      Bytes encoded;
      for (int copy = 0; copy < 200; ++copy) {
        const Bytes once = testing::encode_runs(big);
        encoded.insert(encoded.end(), once.begin(), once.end());
      }
      f.layers[k].runs = encoded;  // 200 images' worth: a run after the complete image
    }
    if (k % 173 == 17) f.layers[k].exposure = -1.0f;
    LayerCoverage sound;
    sound.sound = true;
    for (const ImageRun& r : runs) {
      sound.lit_pixels += r.value != 0 ? r.length : 0;
      sound.grey_sum += r.length * r.value;
    }
    j.alone.push_back({static_cast<std::int32_t>(k + 1), sound});
  }
  auto damaged = [](std::size_t k) {
    return k % 700 == 350 || k % 89 == 3 || k % 151 == 11 || k % 113 == 13 || k % 173 == 17 ||
           k % 97 == 5 || k % 131 == 7;
  };
  auto damage = [](Bytes& b, std::int64_t record, const testing::FixtureLayer& l, std::size_t k) {
    const auto at = static_cast<std::size_t>(record) + goo::kLayerImage;
    if (k % 97 == 5) b[at + l.stored_length() - 1] ^= 0x01;  // the checksum
    if (k % 131 == 7) b[at] = 0x54;                          // the marker
  };
  j.bytes = f.bytes();
  for (std::size_t k = 0; k < f.layers.size(); ++k)
    damage(j.bytes, f.record_offset(k), f.layers[k], k);

  for (std::size_t k = 0; k < f.layers.size(); ++k) {
    if (!damaged(k)) continue;
    GooFixture one = f;
    one.layers = {f.layers[k]};
    Bytes bytes = one.bytes();
    damage(bytes, one.record_offset(0), f.layers[k], k);
    const Walk w = walk_bytes(bytes);
    EXPECT_EQ(w.told.size(), 1u);
    if (w.told.empty()) continue;
    j.alone[k].coverage = w.told[0].coverage;
    j.alone_count += w.findings.finding_count;
    for (CheckFinding finding : w.findings.findings) {
      finding.layer = static_cast<std::int32_t>(k + 1);
      finding.offset += f.record_offset(k) - one.record_offset(0);
      j.alone_findings.push_back(finding);
    }
  }
  return j;
}

bool same_finding(const CheckFinding& a, const CheckFinding& b) {
  return a.place == b.place && a.fault == b.fault && a.layer == b.layer && a.offset == b.offset &&
         a.a == b.a && a.b == b.b && a.c == b.c && a.byte_count == b.byte_count &&
         a.bytes == b.bytes;
}

TEST(ImageWalk, LongJobTellsAndReportsEveryLayerAsAlone) {
  const LongJob j = long_job();
  ASSERT_GT(j.bytes.size(), std::size_t{1} << 20);  // many read windows
  ASSERT_GT(j.alone_count, 0);
  const Walk w = walk_bytes(j.bytes);
  EXPECT_EQ(w.findings.layers_checked, 3000);
  EXPECT_EQ(w.findings.finding_count, j.alone_count);
  ASSERT_EQ(w.told.size(), j.alone.size());
  for (std::size_t k = 0; k < w.told.size(); ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_EQ(w.told[k].layer, j.alone[k].layer);
    EXPECT_EQ(w.told[k].coverage.sound, j.alone[k].coverage.sound);
    EXPECT_EQ(w.told[k].coverage.lit_pixels, j.alone[k].coverage.lit_pixels);
    EXPECT_EQ(w.told[k].coverage.grey_sum, j.alone[k].coverage.grey_sum);
  }
  const std::size_t shown = std::min(j.alone_findings.size(), kShownProblems);
  ASSERT_EQ(w.findings.findings.size(), shown);
  for (std::size_t i = 0; i < shown; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(same_finding(w.findings.findings[i], j.alone_findings[i]))
        << "layer " << w.findings.findings[i].layer << " offset " << w.findings.findings[i].offset
        << ", alone: layer " << j.alone_findings[i].layer << " offset "
        << j.alone_findings[i].offset;
  }

  // Stopped in the middle of the layers the window holds: nothing after the stop is told.
  std::vector<std::int32_t> heard;
  const Walk stopped = walk_bytes(j.bytes, [&](std::int32_t done) {
    heard.push_back(done);
    return done < 1234;
  });
  EXPECT_TRUE(stopped.findings.stopped);
  EXPECT_EQ(stopped.findings.layers_checked, 1234);
  ASSERT_EQ(stopped.told.size(), 1234u);
  EXPECT_EQ(heard.size(), 1234u);
  EXPECT_EQ(stopped.told.back().layer, 1234);
}

TEST(ImageWalk, StopsWhenProgressSaysSo) {
  const Bytes bytes = banded_job(5).bytes();
  std::vector<std::int32_t> progress_heard;
  const Walk w = walk_bytes(bytes, [&](std::int32_t done) {
    progress_heard.push_back(done);
    return done < 2;
  });
  EXPECT_TRUE(w.findings.stopped);
  EXPECT_EQ(w.findings.layers_checked, 2);
  EXPECT_EQ(progress_heard, (std::vector<std::int32_t>{1, 2}));
  ASSERT_EQ(w.told.size(), 2u);
  EXPECT_EQ(w.told[1].layer, 2);

  const Walk all = walk_bytes(bytes, [](std::int32_t) { return true; });
  EXPECT_FALSE(all.findings.stopped);
  EXPECT_EQ(all.told.size(), 5u);
}

TEST(LayerArea, GreySumTimesPixelArea) {
  SliceHeader h;
  h.resolution_x = 200;
  h.resolution_y = 100;
  h.size_x = 40.0f;  // 0.2 mm a pixel across
  h.size_y = 30.0f;  // 0.3 mm a pixel down
  struct Case {
    const char* name;
    std::uint64_t grey_sum;
    double want;
  };
  const Case cases[] = {
      {"nothing lit", 0, 0.0},
      {"one white pixel", 255, 0.06},
      {"two pixels at half light", 127 + 128, 0.06},
      {"a grey edge pixel counts by its light", 51, 0.012},
      {"the whole screen", 255ull * 200 * 100, 1200.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(layer_area_mm2(c.grey_sum, h), c.want, 1e-9);
  }
  EXPECT_EQ(unknown_areas_line(h), "");
}

// A header that gives a pixel no finite size above 0 leaves every area unknown (never 0,
// negative or NaN), and one line says why.
TEST(LayerArea, HeaderWithoutAUsablePixelSizeLeavesEveryAreaUnknown) {
  const std::string no_platform = "Flaechen unbekannt: Header ohne Plattformgroesse";
  const std::string no_pixel = "Flaechen unbekannt: Header ohne gueltige Pixelgroesse";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::uint16_t width, height;
    float size_x, size_y;
    std::string want;  // "" when areas are known
  };
  const Case cases[] = {
      {"sound", 200, 100, 40.0f, 30.0f, ""},
      {"a tiny size still gives a pixel a size", 65535, 65535, 1e-30f, 1e-30f, ""},
      {"platform 0 mm across", 200, 100, 0.0f, 30.0f, no_platform},
      {"platform -0 mm down", 200, 100, 40.0f, -0.0f, no_platform},
      {"no size and no resolution", 0, 0, 0.0f, 0.0f, no_platform},
      {"resolution 0 across", 0, 100, 40.0f, 30.0f, no_pixel},
      {"resolution 0 down", 200, 0, 40.0f, 30.0f, no_pixel},
      {"negative size", 200, 100, -40.0f, 30.0f, no_pixel},
      {"NaN size", 200, 100, 40.0f, nan, no_pixel},
      {"infinite size", 200, 100, inf, 30.0f, no_pixel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SliceHeader h;
    h.resolution_x = c.width;
    h.resolution_y = c.height;
    h.size_x = c.size_x;
    h.size_y = c.size_y;
    EXPECT_EQ(unknown_areas_line(h), c.want);
    const double area = layer_area_mm2(255, h);
    if (c.want.empty()) {
      EXPECT_TRUE(std::isfinite(area) && area > 0) << area;
    } else {
      EXPECT_TRUE(std::isnan(area)) << area;
    }
  }
}

TEST(LayerArea, VolumeAndLargestArea) {
  struct Step {
    float z;
    double area;  // below 0: unknown
  };
  struct Case {
    const char* name;
    std::vector<Step> layers;
    double want_ml;
    double want_largest;
    std::int32_t want_layer;
    std::int32_t want_unknown;
  };
  const Case cases[] = {
      {"first layer from z 0", {{0.05f, 100.0}}, 0.005, 100.0, 1, 0},
      {"rising z",
       {{0.05f, 100.0}, {0.1f, 200.0}, {0.2f, 50.0}},
       0.005 + 0.01 + 0.005,
       200.0,
       2,
       0},
      {"a step back in z adds nothing",
       {{0.1f, 10.0}, {0.05f, 1000.0}, {0.15f, 10.0}},
       0.001 + 0.001,
       1000.0,
       2,
       0},
      {"the first of equal areas", {{0.05f, 20.0}, {0.1f, 30.0}, {0.15f, 30.0}}, 0.004, 30.0, 2, 0},
      {"an unknown area adds nothing but its height counts",
       {{0.05f, 100.0}, {0.1f, -1}, {0.15f, 100.0}},
       0.01,
       100.0,
       1,
       1},
      {"no area known", {{0.05f, -1}}, 0.0, 0.0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaTotals t;
    for (std::size_t k = 0; k < c.layers.size(); ++k) {
      if (c.layers[k].area < 0) t.add_unknown(c.layers[k].z);
      else t.add_known(static_cast<std::int32_t>(k + 1), c.layers[k].z, c.layers[k].area);
    }
    EXPECT_NEAR(t.volume_ml(), c.want_ml, 1e-7);
    EXPECT_EQ(t.largest_area(), c.want_largest);
    EXPECT_EQ(t.largest_layer(), c.want_layer);
    EXPECT_EQ(t.unknown_layers(), c.want_unknown);
  }
  AreaTotals t;
  t.add_known(1, 0.05f, 123.456);
  t.add_known(2, 0.1f, 2345.678);
  EXPECT_EQ(area_summary_lines(t),
            "Volumen berechnet: 0.123 ml\nGroesste Flaeche: 2345.68 mm2 (Schicht 2)\n");
  AreaTotals none;
  none.add_unknown(0.05f);
  EXPECT_EQ(area_summary_lines(none), "Volumen berechnet: -\nGroesste Flaeche: -\n");
}

// The sample's 426 layers: all sound, 1.451 ml from the grey values, and counting lit pixels
// instead would overshoot by about 3 % (the anti-aliased edges).
TEST(LayerArea, SampleJobVolume) {
  TempDir dir;
  const std::string sample = testing::sample_job_copy(dir);
  if (sample.empty()) GTEST_SKIP() << "sample job not present";
  auto file = platform::open_exclusive_read(sample);
  ASSERT_TRUE(file.ok());
  SliceHeader header;
  HeaderFieldPositions positions;
  LayerTable layers;
  std::vector<float> preview;
  {
    SliceReader reader(file.value());
    read_slice_header(reader, header, positions);
    ASSERT_EQ(header.layer_count, 426);
    ASSERT_TRUE(
        read_layer_table(reader, header.layer_count, header.layer_area_offset, layers, preview));
  }
  std::vector<LayerCoverage> told;
  const CheckFindings findings = scan_slice_file(
      file.value(), [&](std::int32_t, const LayerCoverage& c) { told.push_back(c); });
  EXPECT_EQ(findings.finding_count, 0);
  ASSERT_EQ(told.size(), 426u);
  AreaTotals by_grey;
  AreaTotals by_lit;
  for (std::size_t k = 0; k < told.size(); ++k) {
    ASSERT_TRUE(told[k].sound) << k + 1;
    const auto n = static_cast<std::int32_t>(k + 1);
    by_grey.add_known(n, layers[k].z, layer_area_mm2(told[k].grey_sum, header));
    by_lit.add_known(n, layers[k].z, layer_area_mm2(told[k].lit_pixels * 255, header));
  }
  EXPECT_EQ(format_decimal(static_cast<float>(by_grey.volume_ml()), 3), "1.451");
  EXPECT_GT(by_lit.volume_ml() / by_grey.volume_ml(), 1.02);
  EXPECT_LT(by_lit.volume_ml() / by_grey.volume_ml(), 1.04);

  // One layer decoded whole agrees with what the walk told of it.
  for (const std::size_t k : {std::size_t{0}, std::size_t{200}, std::size_t{425}}) {
    SCOPED_TRACE(k + 1);
    std::vector<std::byte> image;
    ASSERT_TRUE(read_layer_image_bytes(file.value(), layers[k], image).ok());
    std::vector<std::uint8_t> pixels(std::size_t{header.resolution_x} * header.resolution_y);
    ASSERT_TRUE(decode_layer_image(image, header.resolution_x, header.resolution_y, pixels));
    EXPECT_EQ(std::accumulate(pixels.begin(), pixels.end(), std::uint64_t{0}), told[k].grey_sum);
    EXPECT_EQ(static_cast<std::uint64_t>(std::count_if(pixels.begin(), pixels.end(),
                                                       [](std::uint8_t v) { return v != 0; })),
              told[k].lit_pixels);
  }
}

}  // namespace
}  // namespace lumaskop
