// The area curve: values that follow each layer's cured area between the smallest and the
// largest area, the checks of its area range, the compute command over the walk's areas, and
// lumaskop-cli's layers, plot and patch with --curve area.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/curve.h"
#include "analysis/views.h"
#include "app/cmd_layer_areas.h"
#include "app/commands.h"
#include "model/app_state.h"
#include "platform/file.h"
#include "slice/goo_layout.h"
#include "support/float_expect.h"
#include "support/goo_builder.h"
#include "support/run_process.h"
#include "support/scripted_window.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::expect_same_floats;
using testing::GooFixture;
using testing::ImageRun;
using testing::ProcessResult;
using testing::ScriptedWindow;
using testing::TempDir;

// A quiet NaN marks an area that could not be measured in the inputs, and in the expectations a
// range the curve never set; the cases test it with std::isnan because NaN compares unequal even
// to itself.
constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

// Only the start and end values and the layer range (1-based, both ends included, as the cases
// below show) are set; every other input keeps its default.
CurveInputs ramp(float start, float end, std::int32_t from, std::int32_t to) {
  CurveInputs inputs;
  inputs.start_time = start;
  inputs.end_time = end;
  inputs.from_layer = from;
  inputs.to_layer = to;
  return inputs;
}

// start + (end - start) x r in double, narrowed once.
float at(double start, double end, double r) {
  // For example, at(10, 2, 20.0 / 30) is 10 - 8 x 0.6667 = 4.6667 in double before the one
  // narrowing, so it matches a value computed in double and stored as float.
  return static_cast<float>(start + (end - start) * r);
}

// Worked first case: the range is 0..40, so r = area / 40 and the value is 10 + (2 - 10) x r; the
// areas 10, 40, 20, 30 and 0 give 8, 2, 6, 4 and 10.
TEST(AreaCurve, ValuesFollowTheSourceArea) {
  // Areas of five layers in mm2; every layer held 7.5 before.
  const std::vector<double> areas = {10, 40, 20, 30, 0};
  const std::vector<float> old(5, 7.5f);
  struct Case {
    const char* name;
    AreaSource source;
    CurveInputs inputs;  // clamped
    AreaRange range;
    std::vector<float> want;
    double lo, hi;
  };
  // For "larger", each layer takes the larger of its own area and the one below: 10, 40, 40, 30,
  // 30, giving 10..40. Where a smallest above the largest is given, every layer gets the start
  // value; where a largest below the smallest is given, every layer gets the end value.
  const Case cases[] = {
      {"own area, range from the layers",
       AreaSource::this_layer,
       ramp(10, 2, 1, 5),
       {},
       {8, 2, 6, 4, 10},
       0,
       40},
      // Layer 1 lies on the film: the area below it is 0.
      {"area below", AreaSource::previous, ramp(10, 2, 1, 5), {}, {10, 8, 2, 6, 4}, 0, 40},
      {"the larger of both",
       AreaSource::larger,
       ramp(10, 2, 1, 5),
       {},
       {10, 2, 2, at(10, 2, 20.0 / 30), at(10, 2, 20.0 / 30)},
       10,
       40},
      {"given range clamps the areas outside it",
       AreaSource::this_layer,
       ramp(10, 2, 1, 5),
       {15.0, 35.0},
       {10, 2, 8, 4, 10},
       15,
       35},
      {"only the smallest given",
       AreaSource::this_layer,
       ramp(10, 2, 1, 5),
       {20.0, {}},
       {10, 2, 10, 6, 10},
       20,
       40},
      {"a range inside the job: the others keep their values",
       AreaSource::this_layer,
       ramp(10, 2, 2, 4),
       {},
       {7.5f, 2, 10, 6, 7.5f},
       20,
       40},
      // Layer 2's area below it lies outside the range and still counts.
      {"previous reaches below the range",
       AreaSource::previous,
       ramp(10, 2, 2, 4),
       {},
       {7.5f, 10, 2, at(10, 2, 10.0 / 30), 7.5f},
       10,
       40},
      {"smallest above every area: all at the start",
       AreaSource::this_layer,
       ramp(10, 2, 1, 5),
       {50.0, {}},
       {10, 10, 10, 10, 10},
       50,
       40},
      {"largest below every area: all at the end",
       AreaSource::this_layer,
       ramp(10, 2, 1, 4),
       {{}, 5.0},
       {2, 2, 2, 2, 7.5f},
       10,
       5},
      {"from after to changes nothing",
       AreaSource::this_layer,
       ramp(10, 2, 4, 2),
       {},
       {7.5f, 7.5f, 7.5f, 7.5f, 7.5f},
       kUnknown,
       kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> values;
    // The function fills values and also returns the range it used and the layers whose source
    // area was unknown.
    const AreaCurve curve = compute_area_curve(old, areas, c.inputs, c.source, c.range, values);
    expect_same_floats(values, c.want);
    // When no layer lies in the range (from after to), lo and hi are both left NaN.
    if (std::isnan(c.lo)) {
      EXPECT_TRUE(std::isnan(curve.lo));
      EXPECT_TRUE(std::isnan(curve.hi));
    } else {
      EXPECT_EQ(curve.lo, c.lo);
      EXPECT_EQ(curve.hi, c.hi);
    }
    // None of these areas is NaN, so no layer may be listed as unknown.
    EXPECT_TRUE(curve.unknown.empty());
  }
}

// When the smallest and the largest area are equal there is no span to divide by; every layer
// takes the start value 3, never the end value 9.
TEST(AreaCurve, EqualAreasGiveTheStartValue) {
  const std::vector<double> areas = {25, 25, 25};
  std::vector<float> values;
  const AreaCurve curve = compute_area_curve(std::vector<float>(3, 7.5f), areas, ramp(3, 9, 1, 3),
                                             AreaSource::larger, {}, values);
  expect_same_floats(values, {3, 3, 3});
  EXPECT_EQ(curve.lo, 25);
  EXPECT_EQ(curve.hi, 25);
}

// A layer whose source area is unknown keeps its value and is listed; the range comes from the
// known ones.
TEST(AreaCurve, UnknownAreasAreListedAndLeftOut) {
  // Layer 3's own area is unknown. With "previous" this makes layer 4 unknown, and with "larger"
  // both layer 3 and layer 4, since the larger of two areas is unknown when either one is.
  const std::vector<double> areas = {10, 40, kUnknown, 30, 0};
  struct Case {
    const char* name;
    AreaSource source;
    CurveInputs inputs;
    std::vector<std::int32_t> unknown;
    std::vector<float> want;
  };
  // In "outside the range" layer 3 lies before layer 4 and is neither used nor listed; the known
  // areas 30 and 0 give the range 0..30.
  const Case cases[] = {
      {"own area", AreaSource::this_layer, ramp(10, 2, 1, 5), {3}, {8, 2, 7.5f, 4, 10}},
      {"area below", AreaSource::previous, ramp(10, 2, 1, 5), {4}, {10, 8, 2, 7.5f, 4}},
      {"the larger",
       AreaSource::larger,
       ramp(10, 2, 1, 5),
       {3, 4},
       {10, 2, 7.5f, 7.5f, at(10, 2, 20.0 / 30)}},
      {"outside the range",
       AreaSource::this_layer,
       ramp(10, 2, 4, 5),
       {},
       {7.5f, 7.5f, 7.5f, 2, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> values;
    const AreaCurve curve =
        compute_area_curve(std::vector<float>(5, 7.5f), areas, c.inputs, c.source, {}, values);
    EXPECT_EQ(curve.unknown, c.unknown);
    expect_same_floats(values, c.want);
  }
}

// Reading the area fields needs no loaded job: empty or blank text gives no bound, a decimal comma
// and an exponent are accepted, and a negative number, NaN, a unit or a largest not strictly above
// the smallest is refused.
TEST(AreaCurve, AreaRangeTextsAreCheckedWithoutAJob) {
  struct Case {
    const char* name;
    std::string min, max;
    std::optional<double> want_min, want_max;
    std::string refusal;  // "" when read
  };
  const std::string not_area =
      "\nErwartet wird eine Flaeche in mm2 (eine Zahl nicht unter 0) oder nichts (aus den "
      "Schichten).";
  const Case cases[] = {
      {"both empty", "", "", {}, {}, ""},
      {"spaces are empty", "  ", " ", {}, {}, ""},
      {"decimal comma, read in double", "2,1", "", 2.1, {}, ""},
      {"zero and a maximum", "0", "1e3", 0.0, 1000.0, ""},
      {"minimum not a number",
       "abc",
       "",
       {},
       {},
       "Ungueltige Eingabe im Feld \"Flaeche von (mm2)\" (--area-min): \"abc\"" + not_area},
      {"minimum below 0",
       "-1",
       "",
       {},
       {},
       "Ungueltige Eingabe im Feld \"Flaeche von (mm2)\" (--area-min): \"-1\"" + not_area},
      {"maximum NaN",
       "",
       "nan",
       {},
       {},
       "Ungueltige Eingabe im Feld \"bis (mm2)\" (--area-max): \"nan\"" + not_area},
      {"maximum with a unit",
       "",
       "40mm2",
       {},
       {},
       "Ungueltige Eingabe im Feld \"bis (mm2)\" (--area-max): \"40mm2\"" + not_area},
      {"maximum equal to the minimum",
       "5",
       "5,0",
       {},
       {},
       "Ungueltige Eingabe im Feld \"bis (mm2)\" (--area-max): \"5,0\"\n"
       "Die groesste Flaeche muss ueber der kleinsten (5 mm2) liegen."},
      {"maximum below the minimum",
       "5",
       "4",
       {},
       {},
       "Ungueltige Eingabe im Feld \"bis (mm2)\" (--area-max): \"4\"\n"
       "Die groesste Flaeche muss ueber der kleinsten (5 mm2) liegen."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandInputs inputs;
    inputs.area_min = c.min;
    inputs.area_max = c.max;
    // Starts from 7..8 so that a successful read visibly overwrites both bounds, with an empty
    // value where a field is empty.
    AreaRange range{7.0, 8.0};
    const std::optional<std::string> refusal = read_area_range(inputs, range);
    if (!c.refusal.empty()) {
      EXPECT_EQ(refusal.value_or(""), c.refusal);
      // On a refusal the smallest bound must still hold its value from before the call.
      EXPECT_EQ(range.min, 7.0);  // left as it was
      continue;
    }
    EXPECT_FALSE(refusal.has_value()) << *refusal;
    EXPECT_EQ(range.min, c.want_min);
    EXPECT_EQ(range.max, c.want_max);
  }
}

// A 5 x 3 screen of 10 x 6 mm: each pixel covers 4 mm2. Layers with 2, 10, 5, 7 and 0 lit
// pixels: 8, 40, 20, 28 and 0 mm2.
const std::vector<int> kLitPixels = {2, 10, 5, 7, 0};

// 15 pixels per layer, each layer with one dark run of 15 - lit pixels followed by one lit run;
// either run is left out when it would be empty.
GooFixture area_job() {
  GooFixture f;
  f.width = 5;
  f.height = 3;
  f.size_x = 10;
  f.size_y = 6;
  f.layers = testing::uniform_layers(kLitPixels.size());
  for (std::size_t k = 0; k < kLitPixels.size(); ++k) {
    const auto lit = static_cast<std::uint64_t>(kLitPixels[k]);
    std::vector<ImageRun> runs;
    if (lit < 15) runs.push_back({15 - lit, 0});
    if (lit > 0) runs.push_back({lit, 255});
    f.layers[k].runs = testing::encode_runs(runs);
  }
  return f;
}

// The job's bytes with layer `layer`'s (1-based) image checksum broken.
Bytes with_damaged_layer(const GooFixture& f, std::size_t layer) {
  Bytes bytes = f.bytes();
  // The byte one past the layer's runs is treated as the image checksum; the offset 70 comes from
  // the record's layout.
  const std::size_t checksum = static_cast<std::size_t>(f.record_offset(layer - 1)) + 70 +
                               f.layers[layer - 1].runs->size() + 1;
  // XOR with 0xFF flips every bit, so the stored byte differs from its earlier value, whatever
  // that value was.
  bytes[checksum] = static_cast<std::uint8_t>(bytes[checksum] ^ 0xFF);
  return bytes;
}

class AreaCurveCommand : public ::testing::Test {
 protected:
  // Loads bytes as the command line does for the area curve: open, then the walk.
  void load(const Bytes& bytes) {
    path_ = dir_.file("job.goo");
    testing::write_file(path_, bytes);
    ASSERT_TRUE(open_slice_path(state_, window_, path_, platform::ReadSharing::shared).done);
    (void)FillLayerAreas(state_, window_, {});
    // Clears what the open and the walk recorded, so each test sees only its own command's
    // messages and log.
    window_.clear_record();
  }
  CommandInputs area_inputs(std::string start, std::string end, AreaSource source) {
    CommandInputs in;
    in.curve = CurveType::Area;
    // The third and fourth texts are the first and last layer, 1 and 5, which cover the whole job.
    in.texts = {start, end, "1", "5", "1.0"};
    in.area_of = source;
    return in;
  }

  TempDir dir_;
  std::string path_;
  AppState state_;
  ScriptedWindow window_;
};

TEST_F(AreaCurveCommand, ComputesAndSaysTheAreaRangeInTheSummary) {
  load(area_job().bytes());
  CommandInputs in = area_inputs("10", "2,5", AreaSource::this_layer);
  // Layer 0 is clamped up to layer 1, so the result is the same as for "1".
  in.texts[2] = "0";  // clamped as for the other curves
  // Own areas 8, 40, 20, 28 and 0 mm2 give the range 0..40, and r = area / 40 runs 0.2, 1, 0.5,
  // 0.7, 0.
  ASSERT_TRUE(ComputeCurve(state_, window_, in).done);
  EXPECT_TRUE(window_.messages.empty());
  EXPECT_TRUE(state_.preview_valid);
  // r = area / 40.
  expect_same_floats(state_.preview,
                     {at(10, 2.5, 0.2), 2.5f, at(10, 2.5, 0.5), at(10, 2.5, 0.7), 10});
  // A successful compute updates the rows and then the summary and shows no message.
  EXPECT_EQ(window_.log, (std::vector<std::string>{"rows", "summary"}));
  EXPECT_EQ(window_.summary, summary_text(state_) +
                                 "\n----------------------------------------\n"
                                 "Flaechenbereich: 0.00 bis 40.00 mm2 -> 10.00 bis 2.50 s\n"
                                 "Flaeche von: diese Schicht");

  // The next ramp shows the plain summary again.
  in.curve = CurveType::Linear;
  // Only the area curve adds the range lines to the summary; a linear curve computed after it
  // replaces the summary with the plain one.
  ASSERT_TRUE(ComputeCurve(state_, window_, in).done);
  EXPECT_EQ(window_.summary, summary_text(state_));
}

TEST_F(AreaCurveCommand, RefusesBeforeComputing) {
  struct Case {
    const char* name;
    std::size_t damaged;  // 0: none
    CommandInputs inputs;
    std::string want;
  };
  // Each input is valid apart from the one its case names, so the message shows which check fails.
  CommandInputs bad_min = area_inputs("10", "2", AreaSource::larger);
  bad_min.area_min = "-3";
  CommandInputs bad_start = area_inputs("x", "2", AreaSource::larger);
  CommandInputs previous_from_3 = area_inputs("10", "2", AreaSource::previous);
  previous_from_3.texts[2] = "3";
  const Case cases[] = {
      {"area range", 0, bad_min,
       "Ungueltige Eingabe im Feld \"Flaeche von (mm2)\" (--area-min): \"-3\"\nErwartet wird "
       "eine Flaeche in mm2 (eine Zahl nicht unter 0) oder nichts (aus den Schichten)."},
      {"start", 0, bad_start, "Ungueltige Eingabe im Feld \"Startzeit (s)\": \"x\""},
      {"damaged layer in the range", 2, area_inputs("10", "2", AreaSource::this_layer),
       "Flaeche der Schicht 2 ist unbekannt: ihr Bild ist beschaedigt oder konnte nicht gelesen "
       "werden."},
      // Layer 3 follows the area of layer 2 below it.
      {"damaged layer below the range", 2, previous_from_3,
       "Flaeche der Schicht 2 ist unbekannt: ihr Bild ist beschaedigt oder konnte nicht gelesen "
       "werden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // State and window are reset for each case, so each case loads its own job afresh.
    state_ = AppState{};
    window_ = ScriptedWindow{};
    const GooFixture f = area_job();
    load(c.damaged == 0 ? f.bytes() : with_damaged_layer(f, c.damaged));
    // The refusal must come before anything is computed: the message is titled "Hinweis", the
    // preview stays invalid, and the log holds that message alone, with no rows or summary.
    EXPECT_FALSE(ComputeCurve(state_, window_, c.inputs).done);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].title, "Hinweis");
    EXPECT_EQ(window_.messages[0].text, c.want);
    EXPECT_FALSE(state_.preview_valid);
    EXPECT_EQ(window_.log, (std::vector<std::string>{"message:Hinweis"}));
  }
}

TEST_F(AreaCurveCommand, DamagedLayerOutsideTheRangeDoesNotMatter) {
  load(with_damaged_layer(area_job(), 2));
  CommandInputs in = area_inputs("10", "2", AreaSource::this_layer);
  in.texts[2] = "3";
  // Layers 3..5 have the known areas 20, 28 and 0, so the range is 0..28. Layer 4 gets the end
  // value 2, layer 5 the start value 10, and layers 1 and 2 keep their 2.5.
  ASSERT_TRUE(ComputeCurve(state_, window_, in).done);
  EXPECT_TRUE(window_.messages.empty());
  expect_same_floats(state_.preview, {2.5f, 2.5f, at(10, 2, 20.0 / 28), 2, 10});
}

// The listing's form keeps a layer whose area is unknown and names it.
TEST_F(AreaCurveCommand, ListingFormNamesTheUnknownLayers) {
  load(with_damaged_layer(area_job(), 2));
  std::vector<std::int32_t> unknown;
  // Unlike ComputeCurve, this form completes when areas are unknown. With "larger", layer 2 is
  // unknown for its own image and layer 3 because the area below it is layer 2's.
  ASSERT_TRUE(
      ComputeAreaCurve(state_, window_, area_inputs("10", "2", AreaSource::larger), unknown).done);
  EXPECT_EQ(unknown, (std::vector<std::int32_t>{2, 3}));
  EXPECT_TRUE(window_.messages.empty());
  // Known source areas 8 (layer 1), 28 and 28: the range is 8..28.
  expect_same_floats(state_.preview, {10, 2.5f, 2.5f, 2, 2});
}

// A header that gives a pixel no size leaves every area unknown, and the refusal says why.
TEST_F(AreaCurveCommand, HeaderWithoutAPixelSizeNamesWhy) {
  // A pixel width of 0 gives each pixel no area, so no layer has a known area.
  GooFixture f = area_job();
  f.size_x = 0;
  load(f.bytes());
  EXPECT_FALSE(ComputeCurve(state_, window_, area_inputs("10", "2", AreaSource::this_layer)).done);
  ASSERT_EQ(window_.messages.size(), 1u);
  // Only the start of the message is compared, up to the reason the header gives.
  EXPECT_EQ(window_.messages[0].text.rfind("Flaeche der Schicht 1 ist unbekannt: Flaechen "
                                           "unbekannt: Header ohne",
                                           0),
            0u)
      << window_.messages[0].text;
}

// ---- lumaskop-cli ----

ProcessResult cli(std::vector<std::string> args) {
  // The CLI's path takes the place of argv[0] ahead of the test's arguments.
  args.insert(args.begin(), LUMASKOP_CLI_PATH);
  return testing::run_process(args);
}

class CliAreaCurve : public ::testing::Test {
 protected:
  void SetUp() override {
    job_ = dir_.file("job.goo");
    testing::write_file(job_, area_job().bytes());
    damaged_ = dir_.file("damaged.goo");
    testing::write_file(damaged_, with_damaged_layer(area_job(), 2));
    out_ = dir_.file("out");
    std::filesystem::create_directory(out_);
  }
  // Patch writes its backup into out_; an empty folder shows that no backup was written.
  bool output_empty() const { return std::filesystem::is_empty(out_); }
  // Reads the big-endian float that lies `offset` bytes into layer `layer`'s record (1-based).
  float field_at(const Bytes& b, std::size_t layer, std::int64_t offset) const {
    return testing::get_f32_be(
        b, static_cast<std::size_t>(area_job().record_offset(layer - 1) + offset));
  }

  TempDir dir_;
  std::string job_;
  std::string damaged_;
  std::string out_;
};

constexpr const char* kTitles =
    "Schicht\tZ (mm)\tBelichtung alt (s)\tOff (s)\tPWM\tBelichtung neu (s)\n";

TEST_F(CliAreaCurve, LayersShowTheCurve) {
  // With the areas 8, 40, 20, 28 and 0 and the range 0..40, layer 1 gets 10 - 8 x 0.2 = 8.40 and
  // layer 4 gets 10 - 8 x 0.7 = 4.40.
  ProcessResult r =
      cli({"layers", job_, "--curve", "area", "--start", "10", "--end", "2", "--area-of", "this"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, std::string(kTitles) +
                       "1\t0.050\t2.50\t1.00\t255\t8.40\n"
                       "2\t0.100\t2.50\t1.00\t255\t2.00\n"
                       "3\t0.150\t2.50\t1.00\t255\t6.00\n"
                       "4\t0.200\t2.50\t1.00\t255\t4.40\n"
                       "5\t0.250\t2.50\t1.00\t255\t10.00\n");

  // --area adds the areas the curve followed; the default source is the larger area.
  ProcessResult with_area = cli({"layers", job_, "--curve", "area", "--start", "10", "--end", "2",
                                 "--area-min", "0", "--area"});
  EXPECT_EQ(with_area.exit_code, 0) << with_area.err;
  // The titles line is skipped. The two added columns show each layer's own area and its lit
  // pixels (8.00 and 2 for layer 1), while the values follow the larger areas 8, 40, 40, 28 and
  // 28.
  EXPECT_EQ(with_area.out.substr(with_area.out.find('\n') + 1),
            "1\t0.050\t2.50\t1.00\t255\t8.40\t8.00\t2\n"
            "2\t0.100\t2.50\t1.00\t255\t2.00\t40.00\t10\n"
            "3\t0.150\t2.50\t1.00\t255\t2.00\t20.00\t5\n"
            "4\t0.200\t2.50\t1.00\t255\t4.40\t28.00\t7\n"
            "5\t0.250\t2.50\t1.00\t255\t4.40\t0.00\t0\n");
}

TEST_F(CliAreaCurve, LayersMarkUnknownAreasInTheRange) {
  const ProcessResult check = cli({"check", damaged_});
  // The first line of the check's output names layer 2's fault; the listing must print that same
  // line on stderr.
  const std::string problem = check.out.substr(0, check.out.find('\n') + 1);
  ASSERT_EQ(problem.rfind("Schicht 2: ", 0), 0u) << check.out;
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int exit_code;
    std::string err;
    std::string lines;  // after the titles
  };
  // In the range, the known areas 8, 20, 28 and 0 give 0..28: layer 1 gets 10 - 8 x 8/28 = 7.71
  // and the unknown layer prints "-" with exit code 1. Below the range, layer 3 follows the
  // unknown layer 2, and layers 4 and 5 follow 20 and 28.
  const Case cases[] = {
      {"in the range",
       {"--area-of", "this"},
       1,
       problem,
       "1\t0.050\t2.50\t1.00\t255\t7.71\n"
       "2\t0.100\t2.50\t1.00\t255\t-\n"
       "3\t0.150\t2.50\t1.00\t255\t4.29\n"
       "4\t0.200\t2.50\t1.00\t255\t2.00\n"
       "5\t0.250\t2.50\t1.00\t255\t10.00\n"},
      {"outside the range",
       {"--area-of", "this", "--from", "3"},
       0,
       "",
       "1\t0.050\t2.50\t1.00\t255\t2.50\n"
       "2\t0.100\t2.50\t1.00\t255\t2.50\n"
       "3\t0.150\t2.50\t1.00\t255\t4.29\n"
       "4\t0.200\t2.50\t1.00\t255\t2.00\n"
       "5\t0.250\t2.50\t1.00\t255\t10.00\n"},
      {"below the range",
       {"--area-of", "previous", "--from", "3"},
       1,
       problem,
       "1\t0.050\t2.50\t1.00\t255\t2.50\n"
       "2\t0.100\t2.50\t1.00\t255\t2.50\n"
       "3\t0.150\t2.50\t1.00\t255\t-\n"
       "4\t0.200\t2.50\t1.00\t255\t10.00\n"
       "5\t0.250\t2.50\t1.00\t255\t2.00\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"layers",  damaged_, "--curve", "area",
                                     "--start", "10",     "--end",   "2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult r = cli(args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, std::string(kTitles) + c.lines);
  }
}

TEST_F(CliAreaCurve, PatchAndPlotRefuseAnUnknownAreaBeforeWriting) {
  const Bytes before = testing::read_file(damaged_);
  const std::string svg = dir_.file("chart.svg");
  const std::vector<std::vector<std::string>> runs = {
      {"patch", damaged_, "--curve", "area", "--output-dir", out_, "--yes"},
      {"plot", damaged_, "--curve", "area", "--output", svg},
  };
  // Both commands must fail with code 1 before writing: stdout stays empty, the job is unchanged,
  // the output folder stays empty and no chart file exists.
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0]);
    const ProcessResult r = cli(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Hinweis: Flaeche der Schicht 2 ist unbekannt: "), std::string::npos)
        << r.err;
    EXPECT_TRUE(testing::read_file(damaged_) == before);
    EXPECT_TRUE(output_empty());
    EXPECT_FALSE(std::filesystem::exists(svg));
  }
}

TEST_F(CliAreaCurve, PatchWritesTheFieldAndReadsBack) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::int64_t offset;
    std::vector<float> want;  // per layer, as stored
  };
  // larger: source areas 8, 40, 40, 28, 28; with --area-min 2: r = (s - 2) / 38.
  const Case cases[] = {
      {"lift speed, smallest area given",
       {"--field", "lift-speed", "--start", "180", "--end", "60", "--area-min", "2"},
       goo::kLayerLiftSpeed,
       {at(180, 60, 6.0 / 38), 60, 60, at(180, 60, 26.0 / 38), at(180, 60, 26.0 / 38)}},
      // this: r = area / 40; 150.5 rounds away from zero.
      {"PWM rounded",
       {"--field", "pwm", "--start", "100", "--end", "201", "--area-of", "this"},
       goo::kLayerPwm,
       {120, 201, 151, 171, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Patch writes into the job itself, so each case starts again from the unpatched bytes.
    testing::write_file(job_, area_job().bytes());
    std::vector<std::string> args = {"patch", job_, "--curve", "area", "--output-dir", out_};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult r = cli(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Bytes after = testing::read_file(job_);
    for (std::size_t layer = 1; layer <= c.want.size(); ++layer) {
      SCOPED_TRACE("layer " + std::to_string(layer));
      if (c.offset == goo::kLayerPwm) {
        const std::size_t at_pwm =
            static_cast<std::size_t>(area_job().record_offset(layer - 1) + c.offset);
        // PWM is read as a two-byte big-endian number at the field's offset.
        EXPECT_EQ(after[at_pwm] * 256 + after[at_pwm + 1], static_cast<int>(c.want[layer - 1]));
      } else {
        EXPECT_EQ(field_at(after, layer, c.offset), c.want[layer - 1]);
      }
    }
    // The backup holds the job as it was.
    EXPECT_TRUE(testing::read_file(r.out.substr(0, r.out.size() - 1)) == area_job().bytes());
  }
}

// The chart file shows the areas the curve followed beside the values, as the window's chart
// does; without the area curve no image is read and the chart stays as it was.
TEST_F(CliAreaCurve, PlotShowsTheAreas) {
  struct Case {
    const char* name;
    std::vector<std::string> curve;
    bool areas;
  };
  const Case cases[] = {
      {"area curve", {"--curve", "area"}, true},
      {"linear curve", {"--curve", "linear"}, false},
      {"no curve", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = dir_.file(std::string(c.name) + ".svg");
    std::vector<std::string> args = {"plot", job_, "--output", svg};
    args.insert(args.end(), c.curve.begin(), c.curve.end());
    const ProcessResult r = cli(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Bytes bytes = testing::read_file(svg);
    const std::string text(bytes.begin(), bytes.end());
    // The area column's title is the only mark that areas were read and drawn.
    EXPECT_EQ(text.find("Flaeche (mm2)") != std::string::npos, c.areas);
  }
}

// A speed whose end is 0 reaches 0 at the largest area: the field's own rule refuses it.
TEST_F(CliAreaCurve, SpeedThatWouldEndAt0IsRefused) {
  // By default the larger area is used, and layer 2's 40 mm2 is the largest, so the speed there
  // would be exactly 0.
  const ProcessResult r = cli({"patch", job_, "--field", "lift-speed", "--curve", "area", "--start",
                               "100", "--end", "0", "--output-dir", out_});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Die Vorschau enthaelt ungueltige Werte (Schicht 2: 0.00)."),
            std::string::npos)
      << r.err;
  // The refusal leaves the job unchanged and writes no backup.
  EXPECT_TRUE(testing::read_file(job_) == area_job().bytes());
  EXPECT_TRUE(output_empty());
}

TEST_F(CliAreaCurve, WrongOptions) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int exit_code;
    std::string err_start;
  };
  // Errors in the options' form exit with 2 and a "lumaskop-cli:" line; values that are well
  // formed but not accepted exit with 1 and the window's "Hinweis" text.
  const Case cases[] = {
      {"unknown source",
       {"--curve", "area", "--area-of", "below"},
       2,
       "lumaskop-cli: --area-of must be this, previous or larger\n"},
      {"area option with another curve",
       {"--curve", "linear", "--area-max", "3"},
       2,
       "lumaskop-cli: --area-of, --area-min and --area-max go with --curve area\n"},
      {"missing value",
       {"--curve", "area", "--area-min", "--area"},
       2,
       "lumaskop-cli: --area-min needs a value\n"},
      {"not a number",
       {"--curve", "area", "--area-min", "viel"},
       1,
       "Hinweis: Ungueltige Eingabe im Feld \"Flaeche von (mm2)\" (--area-min): \"viel\"\n"},
      {"largest not above smallest",
       {"--curve", "area", "--area-min", "5", "--area-max", "2"},
       1,
       "Hinweis: Ungueltige Eingabe im Feld \"bis (mm2)\" (--area-max): \"2\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"layers", job_};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult r = cli(args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // Only the start of stderr is compared, and nothing may reach stdout.
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace lumaskop
