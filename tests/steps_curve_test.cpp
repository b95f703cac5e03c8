// The steps curve: equal bands of layers between a start and an end value, the band count the
// compute command accepts, and the band list the summary shows after computing.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/curve.h"
#include "analysis/views.h"
#include "app/commands.h"
#include "model/app_state.h"
#include "support/float_expect.h"
#include "support/goo_builder.h"
#include "support/scripted_window.h"

namespace lumaskop {
namespace {

using testing::expect_same_floats;
using testing::ScriptedWindow;

constexpr float kStale = 99.0f;  // what an earlier curve left in the preview

CurveInputs steps_inputs(float start, float end, std::int32_t from, std::int32_t to,
                         std::int32_t steps) {
  CurveInputs inputs;
  inputs.start_time = start;
  inputs.end_time = end;
  inputs.from_layer = from;
  inputs.to_layer = to;
  inputs.steps = steps;
  return inputs;
}

struct StepsCase {
  const char* name;
  std::vector<float> old_values;
  CurveInputs inputs;  // clamped
  std::vector<float> want;
  std::vector<StepBand> bands;
};

const std::vector<float> kEightAt7_5(8, 7.5f);

const std::vector<StepsCase> kStepsCases = {
    {"one band is the start value",
     kEightAt7_5,
     steps_inputs(10, 2, 1, 8, 1),
     std::vector<float>(8, 10),
     {{1, 8, 10}}},
    {"two bands split the range in halves",
     kEightAt7_5,
     steps_inputs(10, 2, 1, 8, 2),
     {10, 10, 10, 10, 2, 2, 2, 2},
     {{1, 4, 10}, {5, 8, 2}}},
    // One band per layer; sevenths a float cannot hold, each computed in double and narrowed
    // once (a linear ramp narrows its fraction first and gives 6.5714283 for the fourth).
    {"one band per layer",
     kEightAt7_5,
     steps_inputs(10, 2, 1, 8, 8),
     {10, 8.85714245f, 7.71428585f, 6.57142878f, 5.42857122f, 4.28571415f, 3.14285707f, 2},
     {{1, 1, 10},
      {2, 2, 8.85714245f},
      {3, 3, 7.71428585f},
      {4, 4, 6.57142878f},
      {5, 5, 5.42857122f},
      {6, 6, 4.28571415f},
      {7, 7, 3.14285707f},
      {8, 8, 2}}},
    // Ten layers in three bands: floor(k x 3 / 10) for k = 0..9 gives 4, 3 and 3 layers.
    {"uneven bands",
     std::vector<float>(10, 7.5f),
     steps_inputs(10, 2, 1, 10, 3),
     {10, 10, 10, 10, 6, 6, 6, 2, 2, 2},
     {{1, 4, 10}, {5, 7, 6}, {8, 10, 2}}},
    {"layers before keep their own value, layers after take the end",
     {1.5f, 2.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f},
     steps_inputs(4, 8, 3, 6, 2),
     {1.5f, 2.5f, 4, 4, 8, 8, 8, 8},
     {{3, 4, 4}, {5, 6, 8}}},
    {"rising thirds",
     std::vector<float>(4, 7.5f),
     steps_inputs(1, 2, 1, 4, 4),
     {1, 1.33333337f, 1.66666663f, 2},
     {{1, 1, 1}, {2, 2, 1.33333337f}, {3, 3, 1.66666663f}, {4, 4, 2}}},
    {"a single layer range",
     kEightAt7_5,
     steps_inputs(10, 2, 3, 3, 1),
     {7.5f, 7.5f, 10, 2, 2, 2, 2, 2},
     {{3, 3, 10}}},
    {"from after to keeps and ends as the ramps do",
     kEightAt7_5,
     steps_inputs(10, 2, 6, 2, 1),
     {7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 2, 2, 2},
     {}},
};

TEST(StepsCurve, ValuesAndBands) {
  for (const StepsCase& c : kStepsCases) {
    SCOPED_TRACE(c.name);
    std::vector<float> values = {kStale};
    compute_steps(c.old_values, c.inputs, values);
    expect_same_floats(values, c.want);
    const std::vector<StepBand> bands = step_bands(c.inputs);
    ASSERT_EQ(bands.size(), c.bands.size());
    for (std::size_t b = 0; b < bands.size(); ++b) {
      SCOPED_TRACE(b);
      EXPECT_EQ(bands[b].first_layer, c.bands[b].first_layer);
      EXPECT_EQ(bands[b].last_layer, c.bands[b].last_layer);
      expect_same_floats({bands[b].value}, {c.bands[b].value});
    }
  }
}

// Whatever the count and the range, the bands tile the range without a gap, each holds one
// layer at least, and the layers of a band all get its value.
TEST(StepsCurve, BandsTileTheRangeAndAgreeWithTheValues) {
  const std::vector<float> old(37, 7.5f);
  for (std::int32_t from : {1, 5}) {
    for (std::int32_t to : {5, 23, 37}) {
      if (from > to) continue;
      for (std::int32_t steps = 1; steps <= to - from + 1; ++steps) {
        SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to) + " in " +
                     std::to_string(steps));
        const CurveInputs inputs = steps_inputs(3, 50, from, to, steps);
        std::vector<float> values;
        compute_steps(old, inputs, values);
        const std::vector<StepBand> bands = step_bands(inputs);
        ASSERT_EQ(bands.size(), static_cast<std::size_t>(steps));
        std::int32_t next = from;
        for (const StepBand& band : bands) {
          ASSERT_EQ(band.first_layer, next);
          ASSERT_GE(band.last_layer, band.first_layer);
          for (std::int32_t k = band.first_layer; k <= band.last_layer; ++k)
            ASSERT_EQ(values[static_cast<std::size_t>(k - 1)], band.value) << "layer " << k;
          next = band.last_layer + 1;
        }
        EXPECT_EQ(next, to + 1);
        EXPECT_EQ(bands.back().value, steps == 1 ? 3.0f : 50.0f);
      }
    }
  }
}

// A loaded state whose layers hold the given exposures, 0.05 mm apart, and whose preview holds
// an older curve.
AppState loaded_state(std::size_t layers, float exposure) {
  AppState s;
  s.path = "/tmp/job.goo";
  s.layer_count = static_cast<std::int32_t>(layers);
  for (std::size_t i = 0; i < layers; ++i) {
    LayerInfo layer;
    layer.layer_number = static_cast<std::int32_t>(i + 1);
    layer.z = 0.05f * static_cast<float>(i + 1);
    layer.exposure = exposure;
    layer.off_time = 1.0f;
    layer.pwm = 255;
    s.layers.push_back(layer);
  }
  s.preview.assign(layers, kStale);
  s.chosen = exposure_column(s.layers, s.header);
  return s;
}

TEST(StepsCurveCommand, ComputesTheLadderAndListsItsBandsInTheSummary) {
  AppState state = loaded_state(10, 7.5f);
  ScriptedWindow window;
  window.inputs.curve = CurveType::Steps;
  // From and to are clamped as for the ramps; gamma is not read.
  window.inputs.texts = {"10", "2,5", "0", "99", "x"};
  window.inputs.steps = " 3 ";
  const CommandOutcome outcome = ComputeCurve(state, window, window.inputs);
  EXPECT_TRUE(outcome.done);
  EXPECT_TRUE(state.preview_valid);
  expect_same_floats(state.preview, {10, 10, 10, 10, 6.25f, 6.25f, 6.25f, 2.5f, 2.5f, 2.5f});
  EXPECT_EQ(window.log, (std::vector<std::string>{"rows", "summary"}));
  EXPECT_TRUE(window.messages.empty());
  ASSERT_EQ(window.rows.rows.size(), 10u);
  EXPECT_EQ(window.rows.rows[4].preview, 6.25f);
  EXPECT_EQ(window.summary, summary_text(state) +
                                "\n----------------------------------------\n"
                                "Stufen der Vorschau: 3\n"
                                "Stufe 1: Schichten 1-4, Z 0.050-0.200 mm, 10.00 s\n"
                                "Stufe 2: Schichten 5-7, Z 0.250-0.350 mm, 6.25 s\n"
                                "Stufe 3: Schichten 8-10, Z 0.400-0.500 mm, 2.50 s");
}

// The band list describes the steps curve only: the next ramp or import shows the plain
// summary again, and a ramp after a ramp still touches only the list.
TEST(StepsCurveCommand, AnotherCurveDropsTheBandList) {
  testing::TempDir dir;
  const std::string curve_file = dir.file("curve.txt");
  testing::write_file(curve_file, {'2', ',', '3', '\n'});
  struct Case {
    const char* name;
    CurveType curve;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"linear", CurveType::Linear, {"rows", "summary"}},
      {"gamma", CurveType::Gamma, {"rows", "summary"}},
      {"file",
       CurveType::FromTextFile,
       {"choose_file", "message:Kurve geladen", "rows", "summary"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state = loaded_state(8, 7.5f);
    ScriptedWindow window;
    window.inputs.curve = CurveType::Steps;
    ASSERT_TRUE(ComputeCurve(state, window, window.inputs).done);
    window.clear_record();
    window.inputs.curve = c.curve;
    window.file_answers.push_back(curve_file);
    EXPECT_TRUE(ComputeCurve(state, window, window.inputs).done);
    EXPECT_EQ(window.log, c.log);
    EXPECT_EQ(window.summary, summary_text(state));
    window.clear_record();
    window.file_answers.push_back(curve_file);
    EXPECT_TRUE(ComputeCurve(state, window, window.inputs).done);
    EXPECT_EQ(window.log.back(), "rows");
  }
}

TEST(StepsCurveCommand, RefusesACountOutsideTheLayerRange) {
  struct Case {
    const char* name;
    std::string from, to, steps;
    std::string want;
  };
  const std::string bad = "Ungueltige Eingabe im Feld \"Stufen\": ";
  const Case cases[] = {
      {"zero", "1", "8", "0", bad + "\"0\"\nMoeglich sind 1 bis 8 Stufen (Schichten 1-8)."},
      {"negative", "1", "8", "-2", bad + "\"-2\"\nMoeglich sind 1 bis 8 Stufen (Schichten 1-8)."},
      {"more than layers", "3", "0", "7",
       bad + "\"7\"\nMoeglich sind 1 bis 6 Stufen (Schichten 3-8)."},
      {"not a number", "1", "8", "5 Stufen",
       bad + "\"5 Stufen\"\nMoeglich sind 1 bis 8 Stufen (Schichten 1-8)."},
      {"empty", "1", "8", "", bad + "\"\"\nMoeglich sind 1 bis 8 Stufen (Schichten 1-8)."},
      {"from after to", "6", "2", "1",
       bad + "\"1\"\nVon Schicht 6 liegt hinter Bis Schicht 2; es gibt keine Schicht fuer Stufen."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state = loaded_state(8, 7.5f);
    ScriptedWindow window;
    window.inputs.curve = CurveType::Steps;
    window.inputs.texts = {"10", "2", c.from, c.to, "1.0"};
    window.inputs.steps = c.steps;
    EXPECT_FALSE(ComputeCurve(state, window, window.inputs).done);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].title, "Hinweis");
    EXPECT_EQ(window.messages[0].text, c.want);
    EXPECT_EQ(window.log, std::vector<std::string>{"message:Hinweis"});
    EXPECT_FALSE(state.preview_valid);
    expect_same_floats(state.preview, std::vector<float>(8, kStale));
  }
}

// A time field is checked before the count, with the ramps' own refusal.
TEST(StepsCurveCommand, TimeFieldsAreReadAsForTheRamps) {
  AppState state = loaded_state(8, 7.5f);
  ScriptedWindow window;
  window.inputs.curve = CurveType::Steps;
  window.inputs.texts = {"-1", "2", "1", "8", "1.0"};
  window.inputs.steps = "0";
  EXPECT_FALSE(ComputeCurve(state, window, window.inputs).done);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, "Ungueltige Eingabe im Feld \"Startzeit (s)\": \"-1\"");
}

}  // namespace
}  // namespace lumaskop
