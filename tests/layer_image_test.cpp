// Layer images: the run scan, the exact decode and the decode into a view, on images whose
// pixels are known by construction, and the header's previews.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "platform/file.h"
#include "slice/goo_layout.h"
#include "slice/layer_image.h"
#include "slice/preview.h"
#include "support/goo_builder.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::ImageRun;

// The L image bytes of a layer: marker, runs, checksum.
std::vector<std::byte> image_of(const Bytes& runs) {
  // The image begins with the marker byte and ends with a checksum byte.
  std::vector<std::byte> image;
  image.push_back(std::byte{kImageMarker});
  for (std::uint8_t b : runs) image.push_back(std::byte{b});
  // The checksum covers only the run bytes, since subspan(1) skips the marker and the checksum is
  // not yet appended.
  image.push_back(std::byte{image_checksum(byte_sum(std::span(image).subspan(1)))});
  return image;
}

// The pixels that runs stand for, row 0 first.
std::vector<std::uint8_t> pixels_of(const std::vector<ImageRun>& runs) {
  std::vector<std::uint8_t> pixels;
  // Each run adds length copies of its value.
  for (const ImageRun& r : runs) pixels.insert(pixels.end(), r.length, r.value);
  return pixels;
}

// Lets the scanner read the test's uint8 buffers as std::byte.
std::span<const std::byte> as_span(const Bytes& b) { return std::as_bytes(std::span(b)); }

// Scans payload in one call.
ImageScan scan_whole(const Bytes& payload, std::uint64_t expected) {
  // expected is the image's pixel count; the scan judges overflow and extra chunks against it.
  ImageScan scan;
  scan.expected = expected;
  // Offset 1 because the runs follow the marker byte, so fault offsets are image offsets; true
  // marks this as the last piece. Returns the bytes consumed.
  const std::size_t used = scan_image_runs(scan, as_span(payload), 1, true);
  EXPECT_LE(used, payload.size());
  return scan;
}

// Scans payload handed over in pieces of at most `piece` bytes, as a reader with a small
// window would, carrying the unfinished chunk over into the next piece.
ImageScan scan_in_pieces(const Bytes& payload, std::uint64_t expected, std::size_t piece) {
  // Gives the same results as scan_whole when the scanner is sound across piece borders.
  ImageScan scan;
  scan.expected = expected;
  std::size_t at = 0;
  while (true) {
    // The final piece may be shorter than piece.
    const std::size_t want = std::min(piece, payload.size() - at);
    // Decided before advancing: the piece reaching the end of the payload is the last.
    const bool last = at + want == payload.size();
    // at moves only by what was consumed, so an unfinished chunk is offered again from its start
    // in the next piece, and its offset stays the same.
    at += scan_image_runs(scan, as_span(payload).subspan(at, want),
                          1 + static_cast<std::int64_t>(at), last);
    if (last) break;
  }
  return scan;
}

// All counters and every fault position must agree, not only the soundness verdict.
void expect_same_scan(const ImageScan& a, const ImageScan& b) {
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.lit, b.lit);
  EXPECT_EQ(a.grey_sum, b.grey_sum);
  EXPECT_EQ(a.overflow_at, b.overflow_at);
  EXPECT_EQ(a.extra_at, b.extra_at);
  EXPECT_EQ(a.bad_step_at, b.bad_step_at);
  EXPECT_EQ(a.cut_at, b.cut_at);
}

// Count of pixels that are not black.
std::uint64_t lit_of(const std::vector<std::uint8_t>& pixels) {
  return static_cast<std::uint64_t>(
      std::count_if(pixels.begin(), pixels.end(), [](std::uint8_t v) { return v != 0; }));
}

// Sum of all pixel values, counted as 64-bit.
std::uint64_t grey_of(const std::vector<std::uint8_t>& pixels) {
  return std::accumulate(pixels.begin(), pixels.end(), std::uint64_t{0});
}

// Chunks written byte by byte, so that every head form is pinned down, including the ones
// the encoder never writes (a step's one-byte length of 1, three length bytes for a short run).
TEST(LayerImage, EveryChunkFormDecodesExactly) {
  // Each case names the chunk form its bytes use; width times height must equal the pixels of
  // want.
  struct Case {
    const char* name;
    Bytes runs;
    std::uint32_t width;
    std::uint32_t height;
    std::vector<ImageRun> want;
  };
  const Case cases[] = {
      {"black, no length byte", {0x05}, 5, 1, {{5, 0}}},
      {"black, one length byte", {0x13, 0x02}, 5, 7, {{35, 0}}},
      {"black, two length bytes", {0x21, 0x01, 0x00}, 4097, 1, {{4097, 0}}},
      {"black, three length bytes", {0x30, 0x00, 0x00, 0x03}, 48, 1, {{48, 0}}},
      {"grey, no length byte", {0x43, 0x7F}, 3, 1, {{3, 127}}},
      {"grey, one length byte", {0x52, 0x01, 0x01}, 9, 2, {{18, 1}}},
      {"grey, two length bytes", {0x6F, 0xFE, 0x00, 0x10}, 271, 1, {{271, 254}}},
      {"grey, three length bytes", {0x71, 0x40, 0x00, 0x01, 0x00}, 4097, 1, {{4097, 64}}},
      {"white, no length byte", {0xC1}, 1, 1, {{1, 255}}},
      {"white, one length byte", {0xD0, 0x03}, 3, 16, {{48, 255}}},
      {"white, two length bytes", {0xE7, 0x00, 0x01}, 23, 1, {{23, 255}}},
      {"white, three length bytes", {0xF2, 0x00, 0x00, 0x01}, 3, 6, {{18, 255}}},
      {"step up, length 1", {0x41, 0x10, 0x85}, 2, 1, {{1, 16}, {1, 21}}},
      {"step down, length 1", {0x41, 0x10, 0xAF}, 2, 1, {{1, 16}, {1, 1}}},
      {"step up, one length byte", {0x41, 0x10, 0x9F, 0x07}, 8, 1, {{1, 16}, {7, 31}}},
      {"step down, one length byte", {0x41, 0x10, 0xB3, 0x04}, 5, 1, {{1, 16}, {4, 13}}},
      {"step of zero keeps the value", {0x41, 0x80, 0x90, 0x02}, 3, 1, {{1, 128}, {2, 128}}},
      {"step one-byte length of 1", {0x41, 0x80, 0x91, 0x01}, 2, 1, {{1, 128}, {1, 129}}},
      {"step after white", {0xC2, 0xA1}, 3, 1, {{2, 255}, {1, 254}}},
      {"step up to 255 is white", {0x41, 0xF5, 0x9A, 0x02}, 3, 1, {{1, 245}, {2, 255}}},
      {"step down to 0 is black", {0x41, 0x03, 0xA3}, 2, 1, {{1, 3}, {1, 0}}},
      {"zero-length chunks add nothing", {0x00, 0x40, 0x09, 0xC0, 0x43, 0x09}, 3, 1, {{3, 9}}},
      {"odd width, runs cross rows, grey edges",
       {0x04, 0x81, 0x8F, 0xC6, 0xAF, 0xA1, 0x07},
       7,
       3,
       {{4, 0}, {1, 1}, {1, 16}, {6, 255}, {1, 240}, {1, 239}, {7, 0}}},
  };
  // Every case decodes exactly and scans soundly, with lit and grey_sum matching the pixels.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> want = pixels_of(c.want);
    // Checks the case itself: its runs must cover the image exactly.
    ASSERT_EQ(want.size(), std::uint64_t{c.width} * c.height);
    // Filled with 0xEE, so a pixel the decoder skips shows up as a mismatch.
    std::vector<std::uint8_t> got(want.size(), 0xEE);
    EXPECT_TRUE(decode_layer_image(image_of(c.runs), c.width, c.height, got));
    EXPECT_EQ(got, want);
    const ImageScan scan = scan_whole(c.runs, want.size());
    EXPECT_TRUE(image_scan_sound(scan));
    EXPECT_EQ(scan.lit, lit_of(want));
    EXPECT_EQ(scan.grey_sum, grey_of(want));
  }
}

// Many runs of every kind, long enough that most of them take the scanner's fast path: the
// scan and the decode agree with the runs the image was made of, however the bytes arrive.
TEST(LayerImage, LongImagesOfRandomRuns) {
  // Fixed seed, so every failure repeats.
  std::mt19937 random(17);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::vector<ImageRun> runs;
    std::uint64_t total = 0;
    const int count = 200 + static_cast<int>(random() % 3000);
    for (int i = 0; i < count; ++i) {
      ImageRun r;
      // Value classes: black, white, a small step from the last value, and any byte.
      switch (random() % 6) {
        case 0: r.value = 0; break;
        case 1: r.value = 255; break;
        case 2:  // a small step from the previous value: a difference chunk
          // The first run has no previous value and takes 7; later steps are clamped to 1..254.
          r.value = runs.empty() ? 7
                                 : static_cast<std::uint8_t>(std::clamp(
                                       int(runs.back().value) + int(random() % 31) - 15, 1, 254));
          break;
        default: r.value = static_cast<std::uint8_t>(random()); break;
      }
      // Lengths: 60% are 1 to 15, 20% are 16 to 4015, the rest 4096 to 24095, except that every
      // 40th run in that class reaches 65536 to 365535.
      const unsigned size_class = random() % 10;
      r.length = size_class < 6                  ? 1 + random() % 15
                 : size_class < 8                ? 16 + random() % 4000
                 : size_class < 9 || i % 40 != 0 ? 4096 + random() % 20000
                                                 : 65536 + random() % 300'000;
      // The first run of the first round gets 3,000,000 pixels.
      if (round == 0 && i == 0) r.length = 3'000'000;  // three length bytes at the very start
      runs.push_back(r);
      total += r.length;
    }
    // Width odd and not a divisor of most run lengths: runs cross rows at every column.
    const std::uint32_t width = 1 + 2 * static_cast<std::uint32_t>(random() % 600);
    // Pads the image to whole rows. For example, a total of 1000 with width 7 leaves 6, so a run
    // of 1 is added and the total becomes 1001 = 7 x 143.
    if (total % width != 0) {
      runs.push_back({width - total % width, static_cast<std::uint8_t>(random())});
      total += runs.back().length;
    }
    const std::uint32_t height = static_cast<std::uint32_t>(total / width);

    // The encoder from support/goo_builder.h turns the runs into chunk bytes.
    const Bytes payload = testing::encode_runs(runs);
    const std::vector<std::uint8_t> want = pixels_of(runs);
    std::vector<std::uint8_t> got(want.size());
    ASSERT_TRUE(decode_layer_image(image_of(payload), width, height, got));
    EXPECT_TRUE(got == want);

    const ImageScan whole = scan_whole(payload, total);
    EXPECT_TRUE(image_scan_sound(whole));
    EXPECT_EQ(whole.lit, lit_of(want));
    EXPECT_EQ(whole.grey_sum, grey_of(want));
    // Piece sizes 5 and 4099 split chunks at many points; the pieced scan must match the whole
    // scan field by field.
    expect_same_scan(whole, scan_in_pieces(payload, total, 5));
    expect_same_scan(whole, scan_in_pieces(payload, total, 4099));
  }
}

// Damage at a known place behind many sound chunks: the fault names that chunk's offset,
// whether the scan meets it at full speed or a few bytes at a time.
TEST(LayerImage, FaultsBehindManySoundChunks) {
  // 500 short runs, every third black and the rest 100 to 106, so the damaged chunk sits far into
  // the payload.
  std::vector<ImageRun> sound;
  for (int i = 0; i < 500; ++i)
    sound.push_back({static_cast<std::uint64_t>(1 + i % 9),
                     static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 100 + i % 7)});
  const Bytes prefix = testing::encode_runs(sound);
  const std::uint64_t prefix_pixels = pixels_of(sound).size();
  // The marker takes offset 0, so the tail starts at 1 + prefix.size().
  const auto at = static_cast<std::int64_t>(1 + prefix.size());  // offset of the damaged chunk
  struct Case {
    const char* name;
    Bytes tail;
    std::uint64_t expected;  // pixels of the image
    // Names the ImageScan field where this case's fault must be recorded.
    std::int64_t ImageScan::*field;
    std::int64_t want_at;
  };
  // A step-down chunk head, used for the "step below 0" case.
  const auto down = static_cast<std::uint8_t>(0xA0 | 15);
  // The step and cut faults sit 2 and 8 bytes into the tail, behind the chunk before them; the
  // other faults are at the tail's first byte.
  const Case cases[] = {
      {"run past the last pixel",
       {0x1F, 0x01, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       prefix_pixels + 20,
       &ImageScan::overflow_at,
       at},
      {"chunk after the image is complete",
       {0x43, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       prefix_pixels,
       &ImageScan::extra_at,
       at},
      {"zero-length chunk after the image is complete",
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       prefix_pixels,
       &ImageScan::extra_at,
       at},
      {"step below 0",
       {0x41, 0x05, down, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08},
       prefix_pixels + 10,
       &ImageScan::bad_step_at,
       at + 2},
      {"step above 255",
       {0x41, 0xFA, 0x8F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08},
       prefix_pixels + 10,
       &ImageScan::bad_step_at,
       at + 2},
      {"chunk cut by the end",
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4F},
       prefix_pixels + 15,
       &ImageScan::cut_at,
       at + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes payload = prefix;
    payload.insert(payload.end(), c.tail.begin(), c.tail.end());
    const ImageScan whole = scan_whole(payload, c.expected);
    EXPECT_FALSE(image_scan_sound(whole));
    // The fault position read through the case's member pointer.
    EXPECT_EQ(whole.*c.field, c.want_at);
    expect_same_scan(whole, scan_in_pieces(payload, c.expected, 6));
    // A one-row image as wide as expected: the damaged payload must not decode either.
    std::vector<std::uint8_t> out(c.expected);
    EXPECT_FALSE(
        decode_layer_image(image_of(payload), static_cast<std::uint32_t>(c.expected), 1, out));
  }
}

// Any bytes at all, sound or not: the scan at full speed and the scan a few bytes at a time
// (which never takes the fast path) find exactly the same.
TEST(LayerImage, ArbitraryBytesScanAlikeWholeAndInPieces) {
  // Fixed seed; 300 rounds of random payloads that may hold any fault.
  std::mt19937 random(3);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Bytes payload(8 + random() % 400);
    for (auto& b : payload) b = static_cast<std::uint8_t>(random());
    // Mostly short chunks, so that faults come late.
    if (round % 2 == 0)
      for (auto& b : payload) b = static_cast<std::uint8_t>(b & 0xCF);
    // Every third round expects the largest possible count, so the image never completes and only
    // other faults can occur.
    const std::uint64_t expected =
        round % 3 == 0 ? std::numeric_limits<std::uint64_t>::max() : random() % 5000;
    // Piece size 7 is compared with the whole scan, fault positions included.
    expect_same_scan(scan_whole(payload, expected), scan_in_pieces(payload, expected, 7));
  }
}

TEST(LayerImage, DamagedImagesDoNotDecode) {
  // 32 pixels in all, an 8 x 4 image.
  const Bytes runs = testing::encode_runs({{10, 0}, {3, 128}, {1, 130}, {4, 120}, {14, 255}});
  struct Case {
    const char* name;
    std::function<void(std::vector<std::byte>&)> damage;
  };
  const Case cases[] = {
      {"wrong marker", [](std::vector<std::byte>& i) { i[0] = std::byte{0x54}; }},
      {"wrong checksum", [](std::vector<std::byte>& i) { i.back() ^= std::byte{1}; }},
      {"too short", [](std::vector<std::byte>& i) { i.resize(1); }},
      {"a pixel missing",
       [&](std::vector<std::byte>& i) {
         // One pixel short: a sound encoding of 31 pixels for a 32-pixel image.
         i = image_of(testing::encode_runs({{10, 0}, {3, 128}, {1, 130}, {4, 120}, {13, 255}}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> image = image_of(runs);
    c.damage(image);
    // The right size for the whole image, so any failure comes from the damage.
    std::vector<std::uint8_t> out(32);
    EXPECT_FALSE(decode_layer_image(image, 8, 4, out));
    std::vector<std::uint8_t> view(4);
    // A 2 x 2 view of the whole image must refuse the same damage.
    EXPECT_FALSE(decode_layer_view(image, 8, 4, {0, 0, 8, 4}, 2, 2, view));
  }
  // A sound image is still refused when the output buffer is not width x height.
  std::vector<std::uint8_t> wrong_size(31);
  EXPECT_FALSE(decode_layer_image(image_of(runs), 8, 4, wrong_size));
}

// The view of `region` computed from the whole image, as decode_layer_view describes it.
std::vector<std::uint8_t> reference_view(const std::vector<std::uint8_t>& image,
                                         std::uint32_t width, const ImageRegion& r,
                                         std::uint32_t vw, std::uint32_t vh) {
  // Each source pixel falls into view cell ((y - r.y) x vh / r.height, (x - r.x) x vw / r.width),
  // using integer division, and each cell keeps its brightest pixel. Example: column 37 of 101 in
  // a 10-wide view goes to 370 / 101 = 3.
  std::vector<std::uint8_t> view(std::size_t{vw} * vh, 0);
  for (std::uint64_t y = r.y; y < r.y + r.height; ++y)
    for (std::uint64_t x = r.x; x < r.x + r.width; ++x) {
      auto& v = view[(y - r.y) * vh / r.height * vw + (x - r.x) * vw / r.width];
      v = std::max(v, image[y * width + x]);
    }
  return view;
}

// The decoded view must equal reference_view for whole images, sub-regions, odd scale factors and
// a region equal to the view.
TEST(LayerView, BrightestPixelWinsAndThinFeaturesSurvive) {
  constexpr std::uint32_t kW = 101;
  constexpr std::uint32_t kH = 53;
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> draw;
    ImageRegion region;
    std::uint32_t view_width;
    std::uint32_t view_height;
  };
  const Case cases[] = {
      {"all black stays black", [](auto&) {}, {0, 0, kW, kH}, 10, 5},
      {"one-pixel column, 10x smaller",
       [](auto& p) {
         for (std::uint32_t y = 0; y < kH; ++y) p[y * kW + 37] = 3;
       },
       {0, 0, kW, kH},
       10,
       5},
      {"one-pixel row, 10x smaller",
       [](auto& p) {
         for (std::uint32_t x = 0; x < kW; ++x) p[23 * kW + x] = 200;
       },
       {0, 0, kW, kH},
       10,
       5},
      {"single pixel at the last corner",
       [](auto& p) { p[kW * kH - 1] = 1; },
       {0, 0, kW, kH},
       7,
       3},
      {"brightest of a cell wins",
       [](auto& p) {
         p[0] = 10;
         p[1] = 250;
         p[kW] = 30;
         p[kW + 1] = 255;
         p[2] = 9;
       },
       {0, 0, kW, kH},
       50,
       26},
      {"grey edges in a region",
       [](auto& p) {
         for (std::uint32_t y = 10; y < 40; ++y)
           for (std::uint32_t x = 20; x < 80; ++x)
             p[y * kW + x] = static_cast<std::uint8_t>(x == 20 || x == 79 ? 90 : 255);
       },
       {15, 8, 70, 40},
       33,
       19},
      {"region equal to the view",
       [](auto& p) {
         for (std::size_t i = 0; i < p.size(); i += 7) p[i] = static_cast<std::uint8_t>(i);
       },
       {40, 20, 30, 20},
       30,
       20},
      {"region off to the side of the light",
       [](auto& p) { p[5 * kW + 5] = 255; },
       {50, 0, 51, 53},
       5,
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> pixels(std::size_t{kW} * kH, 0);
    c.draw(pixels);
    std::vector<ImageRun> runs;
    // Pixels are merged into runs of equal neighbours, then encoded, so the images have runs of
    // many lengths.
    for (std::uint8_t v : pixels) {
      if (!runs.empty() && runs.back().value == v) ++runs.back().length;
      else runs.push_back({1, v});
    }
    const auto image = image_of(testing::encode_runs(runs));
    // Filled with 0xEE, so a cell that is never written fails the comparison.
    std::vector<std::uint8_t> view(std::size_t{c.view_width} * c.view_height, 0xEE);
    ASSERT_TRUE(decode_layer_view(image, kW, kH, c.region, c.view_width, c.view_height, view));
    EXPECT_EQ(view, reference_view(pixels, kW, c.region, c.view_width, c.view_height));
  }
}

TEST(LayerView, ThinLineSurvivesATenfoldReductionAndBlackStaysBlack) {
  // 1000 x 500 black with one lit column at x = 333 and one lit row at y = 251.
  std::vector<std::uint8_t> pixels(1000 * 500, 0);
  // Column 333 maps to view column 333 x 100 / 1000 = 33.
  for (int y = 0; y < 500; ++y) pixels[static_cast<std::size_t>(y) * 1000 + 333] = 40;
  // Row 251 maps to view row 251 x 50 / 500 = 25.
  for (int x = 0; x < 1000; ++x) pixels[251 * 1000 + static_cast<std::size_t>(x)] = 255;
  std::vector<ImageRun> runs;
  for (std::uint8_t v : pixels) {
    if (!runs.empty() && runs.back().value == v) ++runs.back().length;
    else runs.push_back({1, v});
  }
  std::vector<std::uint8_t> view(100 * 50);
  ASSERT_TRUE(decode_layer_view(image_of(testing::encode_runs(runs)), 1000, 500, {0, 0, 1000, 500},
                                100, 50, view));
  for (int vy = 0; vy < 50; ++vy)
    for (int vx = 0; vx < 100; ++vx) {
      // Row 25 is 255 across, since the brightest pixel of each cell wins over the column's 40
      // where they cross.
      const std::uint8_t want = vy == 25 ? 255 : vx == 33 ? 40 : 0;
      ASSERT_EQ(view[static_cast<std::size_t>(vy) * 100 + static_cast<std::size_t>(vx)], want)
          << vx << "," << vy;
    }
}

// A 10 x 10 all-white image; each case breaks one fit rule.
TEST(LayerView, RefusesRegionsAndViewsThatDoNotFit) {
  const auto image = image_of(testing::encode_runs({{100, 255}}));
  struct Case {
    const char* name;
    ImageRegion region;
    std::uint32_t vw;
    std::uint32_t vh;
    std::size_t out;
  };
  // Past the right edge is 5 + 6 = 11 > 10; past the bottom is 1 + 10 = 11. A view may not be
  // wider than its region, may not be empty, and its buffer must be vw x vh (5 is not 4).
  const Case cases[] = {
      {"region past the right edge", {5, 0, 6, 10}, 2, 2, 4},
      {"region past the bottom", {0, 1, 10, 10}, 2, 2, 4},
      {"view wider than the region", {0, 0, 4, 10}, 5, 2, 10},
      {"view of no pixels", {0, 0, 10, 10}, 0, 2, 0},
      {"buffer of the wrong size", {0, 0, 10, 10}, 2, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> out(c.out);
    EXPECT_FALSE(decode_layer_view(image, 10, 10, c.region, c.vw, c.vh, out));
  }
}

TEST(Preview, Rgb565WidensByBitReplication) {
  struct Case {
    const char* name;
    std::uint16_t word;
    Rgb8 want;
  };
  // Middle grey 0x8410 has red bits 10000, widened to 10000100 = 132, and green bits 100000,
  // widened to 10000010 = 130.
  const Case cases[] = {
      {"black", 0x0000, {0, 0, 0}},       {"white", 0xFFFF, {255, 255, 255}},
      {"pure red", 0xF800, {255, 0, 0}},  {"pure green", 0x07E0, {0, 255, 0}},
      {"pure blue", 0x001F, {0, 0, 255}}, {"middle grey", 0x8410, {132, 130, 132}},
      {"lowest bits", 0x0821, {8, 4, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rgb8 got = rgb565_to_rgb8(c.word);
    EXPECT_EQ(got.r, c.want.r);
    EXPECT_EQ(got.g, c.want.g);
    EXPECT_EQ(got.b, c.want.b);
  }
  // Every word: each channel's top bits are kept and repeated downwards, so 0 and full stay.
  for (unsigned w = 0; w < 0x10000; ++w) {
    const Rgb8 c = rgb565_to_rgb8(static_cast<std::uint16_t>(w));
    ASSERT_EQ(c.r >> 3, (w >> 11) & 0x1F);
    ASSERT_EQ(c.g >> 2, (w >> 5) & 0x3F);
    ASSERT_EQ(c.b >> 3, w & 0x1F);
    // Red's low three bits repeat its top three; green's low two repeat its top two.
    ASSERT_EQ(c.r & 7, c.r >> 5);
    ASSERT_EQ(c.g & 3, c.g >> 6);
  }
}

// The small preview is 116 x 116 and the big one 290 x 290, at two bytes per pixel from their
// header offsets.
TEST(Preview, ReadsBothPicturesFromTheHeader) {
  testing::GooFixture f;
  f.layers = testing::uniform_layers(1);
  Bytes bytes = f.bytes();
  struct Case {
    const char* name;
    PreviewKind kind;
    std::int64_t at;
    std::uint32_t side;
  };
  const Case cases[] = {{"small", PreviewKind::small, goo::kSmallPreview, 116},
                        {"big", PreviewKind::big, goo::kBigPreview, 290}};
  for (const Case& c : cases) {
    const std::size_t n = std::size_t{c.side} * c.side;
    // Each pixel gets a word computed from its index; the check below computes the same word and
    // widens it.
    for (std::size_t i = 0; i < n; ++i)
      testing::put_u16_be(bytes, static_cast<std::size_t>(c.at) + 2 * i,
                          static_cast<std::uint16_t>(i * 2654435761u));
  }
  testing::TempDir dir;
  testing::write_file(dir.file("job.goo"), bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opened anew for each kind, so the first read leaves nothing behind for the second.
    auto file = platform::open_exclusive_read(dir.file("job.goo"));
    ASSERT_TRUE(file.ok());
    auto image = read_preview(file.value(), c.kind);
    ASSERT_TRUE(image.ok());
    ASSERT_EQ(image.value().width, c.side);
    ASSERT_EQ(image.value().height, c.side);
    ASSERT_EQ(image.value().rgb.size(), std::size_t{c.side} * c.side * 3);
    for (std::size_t i = 0; i < std::size_t{c.side} * c.side; ++i) {
      const Rgb8 want = rgb565_to_rgb8(static_cast<std::uint16_t>(i * 2654435761u));
      ASSERT_EQ(image.value().rgb[3 * i], want.r) << i;
      ASSERT_EQ(image.value().rgb[3 * i + 1], want.g) << i;
      ASSERT_EQ(image.value().rgb[3 * i + 2], want.b) << i;
    }
  }
  // A file that ends inside the big preview has no big preview.
  bytes.resize(static_cast<std::size_t>(goo::kBigPreview) + 1000);
  testing::write_file(dir.file("cut.goo"), bytes);
  auto cut = platform::open_exclusive_read(dir.file("cut.goo"));
  ASSERT_TRUE(cut.ok());
  EXPECT_FALSE(read_preview(cut.value(), PreviewKind::big).ok());
  // The small preview is still read from the shortened file.
  EXPECT_TRUE(read_preview(cut.value(), PreviewKind::small).ok());
}

}  // namespace
}  // namespace lumaskop
