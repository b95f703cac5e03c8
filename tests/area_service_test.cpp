// The walk beside the window that learns every layer's area into AppState: what it fills in,
// that it fills in what lumaskop-cli's walk does, that a second open drops the first job's
// walk, and how the layer views read the job through it.

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "analysis/areas.h"
#include "app/area_service.h"
#include "app/cmd_layer_areas.h"
#include "app/commands.h"
#include "model/app_state.h"
#include "support/goo_builder.h"
#include "support/scripted_window.h"

namespace lumaskop {
namespace {

using testing::encode_runs;
using testing::GooFixture;
using testing::ImageRun;
using testing::ScriptedWindow;
using testing::TempDir;

// A scripted window with an area walk, as the Qt window has one.
class WalkingWindow : public ScriptedWindow {
 public:
  AreaService* area_service() override { return &service; }
  // Takes the walk's news until it has ended (at most a few seconds).
  bool take_until_finished() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (service.take_news().finished) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  AreaService service{[] {}};
};

// A 10 x 4 job: all lit, half lit with a grey edge, damaged (runs short of the pixels), black;
// more layers of the first kind after them when extra is given.
GooFixture four_kinds(std::size_t extra = 0) {
  const std::vector<std::vector<ImageRun>> images = {
      {{40, 255}}, {{18, 0}, {2, 128}, {20, 255}}, {{1, 255}}, {{40, 0}}};
  GooFixture goo;
  goo.width = 10;
  goo.height = 4;
  goo.layers = testing::uniform_layers(images.size() + extra);
  for (std::size_t i = 0; i < goo.layers.size(); ++i)
    goo.layers[i].runs = encode_runs(images[i < images.size() ? i : 0]);
  return goo;
}

std::string write_job(const TempDir& dir, const std::string& name, const GooFixture& goo) {
  const std::string path = dir.file(name);
  testing::write_file(path, goo.bytes());
  return path;
}

TEST(AreaService, FillsTheStateAsTheCommandLineWalkDoes) {
  TempDir dir;
  const std::string path = write_job(dir, "areas.goo", four_kinds());
  WalkingWindow w;
  AppState state;
  ASSERT_TRUE(open_slice_path(state, w, path).done);
  // Right after the open every layer is unknown and the walk runs.
  EXPECT_EQ(state.areas.grey_sums, std::vector<std::uint64_t>(4, kGreySumUnknown));
  EXPECT_FALSE(state.areas.done);
  ASSERT_TRUE(w.take_until_finished());
  EXPECT_FALSE(w.service.running());

  const std::uint64_t half = 2 * 128 + 20 * 255;
  EXPECT_EQ(state.areas.grey_sums,
            (std::vector<std::uint64_t>{40 * 255, half, kGreySumDamaged, 0}));
  EXPECT_EQ(state.areas.lit_pixels, (std::vector<std::uint32_t>{40, 22, 0, 0}));
  EXPECT_EQ(state.areas.known, 4u);
  EXPECT_TRUE(state.areas.done);
  EXPECT_EQ(state.areas.read_error, 0);
  struct Case {
    std::size_t row;
    std::string want;
  };
  const Case cases[] = {
      {0, format_area(layer_area_mm2(40 * 255, state.header))},
      {1, format_area(layer_area_mm2(half, state.header))},
      {2, "-"},
      {3, "0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(area_cell_text(state, c.row), c.want);
  }

  // lumaskop-cli's walk fills the same areas, and both add them up alike.
  ScriptedWindow cli;
  AppState by_cli;
  ASSERT_TRUE(open_slice_path(by_cli, cli, path).done);
  std::vector<std::int32_t> told;
  (void)FillLayerAreas(by_cli, cli, [&](std::int32_t layer) { told.push_back(layer); });
  EXPECT_EQ(told, (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(by_cli.areas.grey_sums, state.areas.grey_sums);
  EXPECT_EQ(by_cli.areas.lit_pixels, state.areas.lit_pixels);
  EXPECT_EQ(area_summary_lines(area_totals(by_cli)), area_summary_lines(area_totals(state)));
  EXPECT_NE(area_summary_lines(area_totals(state)).find("(Schicht 1)"), std::string::npos);
}

TEST(AreaService, ASecondOpenDropsTheFirstJobsWalk) {
  TempDir dir;
  const std::string big = write_job(dir, "big.goo", four_kinds(3000));
  const std::string small = write_job(dir, "small.goo", four_kinds());
  WalkingWindow w;
  AppState state;
  ASSERT_TRUE(open_slice_path(state, w, big).done);
  // The same file opens again while its walk holds it, and then another one.
  ASSERT_TRUE(open_slice_path(state, w, big).done);
  ASSERT_TRUE(open_slice_path(state, w, small).done);
  ASSERT_TRUE(w.take_until_finished());
  ASSERT_EQ(state.areas.grey_sums.size(), 4u);
  EXPECT_EQ(state.areas.grey_sums[2], kGreySumDamaged);
  EXPECT_EQ(state.areas.known, 4u);
  EXPECT_EQ(w.service.take_news().count, 0u);
}

// A header without a pixel size leaves every area unknown from the open on; the images are
// read for the islands only, which need no size, and the areas stay unknown after the walk.
TEST(AreaService, AHeaderWithoutPixelSizeReadsImagesOnlyForTheIslands) {
  TempDir dir;
  GooFixture unsized = four_kinds();
  unsized.size_x = 0;
  const std::string path = write_job(dir, "unsized.goo", unsized);
  WalkingWindow w;
  AppState state;
  ASSERT_TRUE(open_slice_path(state, w, path).done);
  EXPECT_TRUE(state.areas.done);
  EXPECT_EQ(area_cell_text(state, 0), "-");
  EXPECT_EQ(area_summary_lines(area_totals(state)), "Volumen berechnet: -\nGroesste Flaeche: -\n");
  ASSERT_TRUE(w.take_until_finished());
  EXPECT_TRUE(state.islands.done);
  // Layer 2 rests on layer 1; layer 3 is damaged, so its islands and layer 4's are unknown.
  EXPECT_EQ(state.islands.counts,
            (std::vector<std::uint32_t>{0, 0, kIslandsDamaged, kIslandsDamaged}));
  EXPECT_EQ(state.areas.known, 0u);
  for (std::size_t i = 0; i < state.areas.grey_sums.size(); ++i) {
    EXPECT_EQ(state.areas.grey_sums[i], kGreySumUnknown) << i;
    EXPECT_EQ(area_cell_text(state, i), "-") << i;
  }
  EXPECT_EQ(area_summary_lines(area_totals(state)), "Volumen berechnet: -\nGroesste Flaeche: -\n");
}

// The layer views read the loaded job only: a file put in its place since is refused.
TEST(AreaService, LayerImagesAndPreviewComeFromTheLoadedFileOnly) {
  TempDir dir;
  const GooFixture goo = four_kinds();
  const std::string path = write_job(dir, "job.goo", goo);
  WalkingWindow w;
  AppState state;
  ASSERT_TRUE(open_slice_path(state, w, path).done);
  ASSERT_TRUE(w.take_until_finished());

  std::vector<std::byte> image;
  ASSERT_TRUE(w.service.read_layer_image(state, 1, image));
  const LayerImageFacts facts = layer_image_facts(image, 10, 4);
  EXPECT_TRUE(facts.sound);
  EXPECT_EQ(facts.grey_sum, state.areas.grey_sums[1]);
  EXPECT_EQ(facts.lit, state.areas.lit_pixels[1]);
  EXPECT_FALSE(layer_image_facts(std::vector<std::byte>(), 10, 4).sound);
  const auto preview = w.service.read_big_preview(state);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->width, 290u);

  // Another file under the path: neither its layers nor its preview are shown for this job.
  const std::string other = write_job(dir, "other.goo", goo);
  // Renamed over it as an editor saves (replacing on Windows too).
  std::error_code ec;
  std::filesystem::rename(other, path, ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_FALSE(w.service.read_layer_image(state, 1, image));
  EXPECT_FALSE(w.service.read_big_preview(state).has_value());
  // Nor does a new walk start over it.
  state.areas = unknown_layer_areas(state);
  w.service.start(state);
  EXPECT_FALSE(w.service.running());
  EXPECT_EQ(w.service.start_problem(), "ersetzt");
}

}  // namespace
}  // namespace lumaskop
