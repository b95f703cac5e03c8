// The compute command's linear and gamma curves: the field texts it reads, the clamps, the ramp
// values as 32-bit floats, and what it shows and refreshes.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/commands.h"
#include "support/float_expect.h"
#include "support/goo_builder.h"
#include "support/scripted_window.h"

namespace lumaskop {
namespace {

using testing::expect_same_floats;

using testing::ScriptedWindow;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kStale = 99.0f;  // what an earlier curve left in the preview

// A loaded state whose layers hold the given exposures and whose preview holds an older curve.
AppState loaded_state(const std::vector<float>& exposures) {
  AppState s;
  s.path = "/tmp/job.goo";
  s.layer_count = static_cast<std::int32_t>(exposures.size());
  for (std::size_t i = 0; i < exposures.size(); ++i) {
    LayerInfo layer;
    layer.layer_number = static_cast<std::int32_t>(i + 1);
    layer.z = 0.05f * static_cast<float>(i + 1);
    layer.exposure = exposures[i];
    layer.off_time = 1.0f;
    layer.pwm = 255;
    s.layers.push_back(layer);
  }
  s.preview.assign(exposures.size(), kStale);
  return s;
}

std::string seven_digits(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return buf;
}

struct RampCase {
  const char* name;
  int curve;
  std::array<std::string, 5> fields;  // start, end, from, to, gamma
  std::vector<float> want;
};

// Eight layers at 7.5 s.
const std::vector<RampCase> kEightLayerCases = {
    {"linear ramp", 0, {"10", "2", "2", "6", "1.0"}, {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"gamma 2", 1, {"10", "2", "2", "6", "2"}, {7.5f, 10, 9.5f, 8, 5.5f, 2, 2, 2}},
    {"linear ignores gamma", 0, {"10", "2", "2", "6", "2"}, {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"gamma 1 is linear", 1, {"10", "2", "2", "6", "1"}, {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"gamma 0 is linear", 1, {"10", "2", "2", "6", "0"}, {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"negative gamma is linear", 1, {"10", "2", "2", "6", "-3.5"}, {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"empty gamma is linear", 1, {"10", "2", "2", "6", ""}, {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"gamma 0.5", 1, {"10", "2", "2", "6", "0.5"}, {7.5f, 10, 6, 4.3431458f, 3.0717967f, 2, 2, 2}},
    // NaN is not "0 or below": pow(0, NaN) is NaN while pow(1, NaN) is 1.
    {"gamma NaN", 1, {"10", "2", "2", "6", "nan"}, {7.5f, kNaN, kNaN, kNaN, kNaN, 2, 2, 2}},
    // Fractions that a float cannot hold: the ramp fraction is narrowed before it is shaped.
    {"linear sixths", 0, {"10", "2", "2", "8", "1.0"}, {7.5f, 10, 8.66666698f, 7.33333302f, 6, 4.66666651f, 3.33333349f, 2}},
    {"gamma 1.5 over sixths", 1, {"10", "2", "2", "8", "1.5"}, {7.5f, 10, 9.45566845f, 8.46039963f, 7.17157269f, 5.64535141f, 3.91419411f, 2}},
    {"linear sevenths", 0, {"10", "2", "1", "8", "1.0"}, {10, 8.85714245f, 7.71428585f, 6.5714283f, 5.42857122f, 4.28571415f, 3.14285707f, 2}},
    {"from equals to, linear", 0, {"10", "2", "3", "3", "1.0"}, {7.5f, 7.5f, 10, 2, 2, 2, 2, 2}},
    {"from equals to, gamma", 1, {"10", "2", "3", "3", "2"}, {7.5f, 7.5f, 10, 2, 2, 2, 2, 2}},
    {"from after to, linear", 0, {"10", "2", "6", "2", "1.0"}, {7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 2, 2, 2}},
    {"from after to, gamma", 1, {"10", "2", "6", "2", "2"}, {7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 2, 2, 2}},
    {"to 0 means the last layer", 0, {"10", "2", "4", "0", "1.0"}, {7.5f, 7.5f, 7.5f, 10, 8, 6, 4, 2}},
    {"negative to means the last layer", 0, {"10", "2", "4", "-3", "1.0"}, {7.5f, 7.5f, 7.5f, 10, 8, 6, 4, 2}},
    {"to above the count means the last layer", 0, {"10", "2", "4", "9", "1.0"}, {7.5f, 7.5f, 7.5f, 10, 8, 6, 4, 2}},
    {"empty to means the last layer", 0, {"10", "2", "4", "", "1.0"}, {7.5f, 7.5f, 7.5f, 10, 8, 6, 4, 2}},
    {"text in to means the last layer", 0, {"10", "2", "4", "last", "1.0"}, {7.5f, 7.5f, 7.5f, 10, 8, 6, 4, 2}},
    {"from 0 means layer 1", 0, {"10", "2", "0", "5", "1.0"}, {10, 8, 6, 4, 2, 2, 2, 2}},
    {"negative from means layer 1", 0, {"10", "2", "-7", "5", "1.0"}, {10, 8, 6, 4, 2, 2, 2, 2}},
    {"empty from means layer 1", 0, {"10", "2", "", "5", "1.0"}, {10, 8, 6, 4, 2, 2, 2, 2}},
    {"from above the count keeps every layer", 0, {"10", "2", "9", "8", "1.0"}, std::vector<float>(8, 7.5f)},
    {"decimal comma in start reads up to the comma", 0, {"12,5", "2", "2", "6", "1.0"}, {7.5f, 12, 9.5f, 7, 4.5f, 2, 2, 2}},
    {"empty start and end are 0 s", 0, {"", "", "2", "6", "1.0"}, {7.5f, 0, 0, 0, 0, 0, 0, 0}},
    {"negative times pass as computed", 0, {"-4", "4", "1", "5", "1.0"}, {-4, -2, 0, 2, 4, 4, 4, 4}},
    {"rising ramp", 0, {"1", "9", "4", "8", "1.0"}, {7.5f, 7.5f, 7.5f, 1, 3, 5, 7, 9}},
    {"spaces and exponent", 0, {"  1e1", "\t2.0e0", " 2", "  6", "1.0"}, {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"hex and binary layers", 0, {"10", "2", "$2", "%110", "1.0"}, {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"layers keep their low 32 bits", 0, {"10", "2", "4294967298", "4294967302", "1.0"}, {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"to of 2^31 wraps negative and means the last layer", 0, {"10", "2", "4", "2147483648", "1.0"}, {7.5f, 7.5f, 7.5f, 10, 8, 6, 4, 2}},
    // The span is infinite, so the first ramp layer is infinity times 0.
    {"end infinity", 0, {"10", "+Infinity", "7", "8", "1.0"}, {7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, kNaN, std::numeric_limits<float>::infinity()}},
};

TEST(ComputeCurveRamp, EightLayerCases) {
  for (const RampCase& c : kEightLayerCases) {
    SCOPED_TRACE(c.name);
    AppState state = loaded_state(std::vector<float>(8, 7.5f));
    ScriptedWindow window;
    window.curve = c.curve;
    window.fields = c.fields;
    CommandOutcome outcome = ComputeCurve(state, window);
    EXPECT_TRUE(outcome.done);
    EXPECT_TRUE(state.preview_valid);
    expect_same_floats(state.preview, c.want);
  }
}

// The layers before the ramp take their own stored time, not the older preview or a shared one.
TEST(ComputeCurveRamp, LayersBeforeTheRampKeepTheirOwnExposure) {
  AppState state = loaded_state({1.5f, 2.5f, 3.25f, kNaN, 8, 8});
  ScriptedWindow window;
  window.fields = {"8", "4", "5", "6", "1.0"};
  ComputeCurve(state, window);
  expect_same_floats(state.preview, {1.5f, 2.5f, 3.25f, kNaN, 8, 4});
}

TEST(ComputeCurveRamp, SecondCurveDoesNotBuildOnTheFirst) {
  AppState state = loaded_state(std::vector<float>(8, 7.5f));
  ScriptedWindow window;
  window.fields = {"10", "2", "1", "8", "2"};
  window.curve = 1;
  ComputeCurve(state, window);
  window.fields = {"10", "2", "2", "6", "1.0"};
  window.curve = 0;
  ComputeCurve(state, window);
  expect_same_floats(state.preview, {7.5f, 10, 8, 6, 4, 2, 2, 2});
}

TEST(ComputeCurveRamp, DefaultsOver260Layers) {
  AppState state = loaded_state(std::vector<float>(260, 2.5f));
  ScriptedWindow window;
  window.fields = {"35.00", "4.00", "1", "260", "1.0"};
  ComputeCurve(state, window);
  ASSERT_EQ(state.preview.size(), 260u);
  EXPECT_EQ(state.preview[0], 35.0f);
  EXPECT_EQ(state.preview[1], 34.88031f);
  // 4.119691 to seven digits; the float literal 4.119691f is the neighbouring 4.1196909.
  EXPECT_EQ(state.preview[258], 4.11969137f);
  EXPECT_EQ(seven_digits(state.preview[258]), "4.119691");
  EXPECT_EQ(state.preview[259], 4.0f);
}

// From a real open: the inputs the open puts into the fields give the bottom-to-normal ramp,
// and the list's last column shows it.
TEST(ComputeCurveRamp, DefaultsAfterOpeningAFile) {
  testing::TempDir dir;
  testing::GooFixture goo;
  goo.bottom_exposure = 35.0f;
  goo.normal_exposure = 4.0f;
  goo.layers = testing::uniform_layers(260, 4.0f);
  const std::string path = dir.file("job.goo");
  testing::write_file(path, goo.bytes());

  AppState state;
  ScriptedWindow window;
  ASSERT_TRUE(open_slice_path(state, window, path).done);
  ASSERT_EQ(window.fields[3], "260");
  window.clear_record();

  EXPECT_TRUE(ComputeCurve(state, window).done);
  ASSERT_EQ(state.preview.size(), 260u);
  EXPECT_EQ(state.preview[1], 34.88031f);
  EXPECT_EQ(state.preview[258], 4.11969137f);
  const std::vector<std::string> shown = window.column(5);
  ASSERT_EQ(shown.size(), 260u);
  EXPECT_EQ(shown[0], "35.00");
  EXPECT_EQ(shown[1], "34.88");
  EXPECT_EQ(shown[258], "4.12");
  EXPECT_EQ(shown[259], "4.00");
}

// What the command shows and refreshes on each path.
TEST(ComputeCurveCommand, RampRefreshesTheListOnceWithoutAMessage) {
  for (int curve : {0, 1}) {
    SCOPED_TRACE(curve);
    AppState state = loaded_state(std::vector<float>(8, 7.5f));
    ScriptedWindow window;
    window.curve = curve;
    window.fields = {"10", "2", "2", "6", "2"};
    ComputeCurve(state, window);
    EXPECT_EQ(window.log, std::vector<std::string>{"rows"});
    EXPECT_TRUE(window.rows.preview_valid);
    ASSERT_EQ(window.rows.rows.size(), 8u);
    EXPECT_EQ(window.rows.rows[2].preview, state.preview[2]);
    EXPECT_TRUE(window.dialog_titles.empty());
  }
}

TEST(ComputeCurveCommand, RefusedWithoutALoadedFile) {
  struct Case {
    const char* name;
    std::int32_t layer_count;
  };
  for (const Case& c : {Case{"start-up", 0}, Case{"rejected negative count", -5}}) {
    SCOPED_TRACE(c.name);
    AppState state = loaded_state(std::vector<float>(4, 7.5f));
    state.layer_count = c.layer_count;
    ScriptedWindow window;
    window.curve = 2;
    window.file_answers.push_back("/tmp/curve.txt");
    CommandOutcome outcome = ComputeCurve(state, window);
    EXPECT_FALSE(outcome.done);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].title, "Hinweis");
    EXPECT_EQ(window.messages[0].text, "Bitte zuerst eine .goo-Datei laden.");
    EXPECT_EQ(window.log, std::vector<std::string>{"message:Hinweis"});
    EXPECT_FALSE(state.preview_valid);
    expect_same_floats(state.preview, std::vector<float>(4, kStale));
  }
}

TEST(ComputeCurveCommand, UnknownCurveTypeOnlyRefreshesTheList) {
  for (bool valid : {false, true}) {
    for (int curve : {3, -1}) {
      SCOPED_TRACE(std::to_string(curve) + (valid ? " after a curve" : " without a curve"));
      AppState state = loaded_state(std::vector<float>(4, 7.5f));
      state.preview_valid = valid;
      ScriptedWindow window;
      window.curve = curve;
      CommandOutcome outcome = ComputeCurve(state, window);
      EXPECT_FALSE(outcome.done);
      EXPECT_EQ(window.log, std::vector<std::string>{"rows"});
      EXPECT_EQ(state.preview_valid, valid);
      expect_same_floats(state.preview, std::vector<float>(4, kStale));
    }
  }
}

TEST(ComputeCurveCommand, TextFileTypeIgnoresTheFields) {
  testing::TempDir dir;
  const std::string path = dir.file("curve.txt");
  testing::write_file(path, {'2', ',', '3', '\n'});
  AppState state = loaded_state(std::vector<float>(4, 7.5f));
  ScriptedWindow window;
  window.curve = 2;
  window.fields = {"10", "2", "3", "x", "-1"};
  window.file_answers.push_back(path);
  CommandOutcome outcome = ComputeCurve(state, window);
  EXPECT_TRUE(outcome.done);
  EXPECT_TRUE(state.preview_valid);
  expect_same_floats(state.preview, {7.5f, 3, 7.5f, 7.5f});
  EXPECT_EQ(window.log,
            (std::vector<std::string>{"choose_file", "message:Kurve geladen", "rows"}));
}

}  // namespace
}  // namespace lumaskop
