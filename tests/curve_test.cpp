// The compute command's linear and gamma curves: the field texts it reads, the clamps, the ramp
// values as 32-bit floats, and what it shows and refreshes.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/curve.h"
#include "app/commands.h"
#include "model/app_state.h"
#include "support/float_expect.h"
#include "support/goo_builder.h"
#include "support/scripted_window.h"

namespace lumaskop {
namespace {

using testing::expect_same_floats;

using testing::ScriptedWindow;

// A NaN exposure, placed in a layer before the ramp to show that such layers are copied exactly as
// stored.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kStale = 99.0f;  // what an earlier curve left in the preview

// A loaded state whose layers hold the given exposures and whose preview holds an older curve.
AppState loaded_state(const std::vector<float>& exposures) {
  AppState s;
  s.path = "/tmp/job.goo";
  // layer_count is set apart from the layers vector; some tests later overwrite it with 0 or a
  // negative number while the four layers stay in place.
  s.layer_count = static_cast<std::int32_t>(exposures.size());
  for (std::size_t i = 0; i < exposures.size(); ++i) {
    LayerInfo layer;
    // Layer numbers start at 1, the same numbering the from and to fields use, so field "2" is
    // layers[1].
    layer.layer_number = static_cast<std::int32_t>(i + 1);
    layer.z = 0.05f * static_cast<float>(i + 1);
    layer.exposure = exposures[i];
    layer.off_time = 1.0f;
    layer.pwm = 255;
    s.layers.push_back(layer);
  }
  // Every preview slot starts at kStale, so a test can tell whether the command overwrote a slot
  // or left it alone.
  s.preview.assign(exposures.size(), kStale);
  // Makes the exposure column the chosen one, so ComputeCurve shapes exposures.
  s.chosen = exposure_column(s.layers, s.header);
  return s;
}

// Prints through %.7g via double, so a test can check the value as a person reads it to seven
// significant digits rather than by its exact bits. For example, 4.11969137f prints as "4.119691".
std::string seven_digits(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return buf;
}

// One ramp case: curve, the five field texts and the expected preview for all eight layers.
struct RampCase {
  const char* name;
  CurveType curve;
  CurveFieldTexts fields;  // start, end, from, to, gamma
  std::vector<float> want;
};

// Eight layers at 7.5 s.
const std::vector<RampCase> kEightLayerCases = {
    {"linear ramp", CurveType::Linear, {"10", "2", "2", "6", "1.0"}, {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"gamma 2", CurveType::Gamma, {"10", "2", "2", "6", "2"}, {7.5f, 10, 9.5f, 8, 5.5f, 2, 2, 2}},
    {"linear ignores gamma",
     CurveType::Linear,
     {"10", "2", "2", "6", "2"},
     {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"gamma 1 is linear",
     CurveType::Gamma,
     {"10", "2", "2", "6", "1"},
     {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"gamma 0 is linear",
     CurveType::Gamma,
     {"10", "2", "2", "6", "0"},
     {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"negative gamma is linear",
     CurveType::Gamma,
     {"10", "2", "2", "6", "-3.5"},
     {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"linear ignores an invalid gamma",
     CurveType::Linear,
     {"10", "2", "2", "6", "abc"},
     {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"negative gamma with a decimal comma is linear",
     CurveType::Gamma,
     {"10", "2", "2", "6", "-0,5"},
     {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"gamma 0.5",
     CurveType::Gamma,
     {"10", "2", "2", "6", "0.5"},
     {7.5f, 10, 6, 4.3431458f, 3.0717967f, 2, 2, 2}},
    // Fractions that a float cannot hold: the ramp fraction is narrowed before it is shaped.
    {"linear sixths",
     CurveType::Linear,
     {"10", "2", "2", "8", "1.0"},
     {7.5f, 10, 8.66666698f, 7.33333302f, 6, 4.66666651f, 3.33333349f, 2}},
    {"gamma 1.5 over sixths",
     CurveType::Gamma,
     {"10", "2", "2", "8", "1.5"},
     {7.5f, 10, 9.45566845f, 8.46039963f, 7.17157269f, 5.64535141f, 3.91419411f, 2}},
    {"linear sevenths",
     CurveType::Linear,
     {"10", "2", "1", "8", "1.0"},
     {10, 8.85714245f, 7.71428585f, 6.5714283f, 5.42857122f, 4.28571415f, 3.14285707f, 2}},
    {"from equals to, linear",
     CurveType::Linear,
     {"10", "2", "3", "3", "1.0"},
     {7.5f, 7.5f, 10, 2, 2, 2, 2, 2}},
    {"from equals to, gamma",
     CurveType::Gamma,
     {"10", "2", "3", "3", "2"},
     {7.5f, 7.5f, 10, 2, 2, 2, 2, 2}},
    {"from after to, linear",
     CurveType::Linear,
     {"10", "2", "6", "2", "1.0"},
     {7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 2, 2, 2}},
    {"from after to, gamma",
     CurveType::Gamma,
     {"10", "2", "6", "2", "2"},
     {7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 2, 2, 2}},
    {"to 0 means the last layer",
     CurveType::Linear,
     {"10", "2", "4", "0", "1.0"},
     {7.5f, 7.5f, 7.5f, 10, 8, 6, 4, 2}},
    {"negative to means the last layer",
     CurveType::Linear,
     {"10", "2", "4", "-3", "1.0"},
     {7.5f, 7.5f, 7.5f, 10, 8, 6, 4, 2}},
    {"to above the count means the last layer",
     CurveType::Linear,
     {"10", "2", "4", "9", "1.0"},
     {7.5f, 7.5f, 7.5f, 10, 8, 6, 4, 2}},
    {"from 0 means layer 1",
     CurveType::Linear,
     {"10", "2", "0", "5", "1.0"},
     {10, 8, 6, 4, 2, 2, 2, 2}},
    {"negative from means layer 1",
     CurveType::Linear,
     {"10", "2", "-7", "5", "1.0"},
     {10, 8, 6, 4, 2, 2, 2, 2}},
    {"from above the count keeps every layer",
     CurveType::Linear,
     {"10", "2", "9", "8", "1.0"},
     std::vector<float>(8, 7.5f)},
    {"decimal comma in start",
     CurveType::Linear,
     {"12,5", "2", "2", "6", "1.0"},
     {7.5f, 12.5f, 9.875f, 7.25f, 4.625f, 2, 2, 2}},
    {"zero start and end",
     CurveType::Linear,
     {"0", "-0", "2", "6", "1.0"},
     {7.5f, 0, 0, 0, 0, 0, 0, 0}},
    {"rising ramp",
     CurveType::Linear,
     {"1", "9", "4", "8", "1.0"},
     {7.5f, 7.5f, 7.5f, 1, 3, 5, 7, 9}},
    {"spaces and exponent",
     CurveType::Linear,
     {"  1e1", " 2.0e0 ", " 2", "  6", "1.0"},
     {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"hex and binary layers",
     CurveType::Linear,
     {"10", "2", "$2", "%110", "1.0"},
     {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"layers keep their low 32 bits",
     CurveType::Linear,
     {"10", "2", "4294967298", "4294967302", "1.0"},
     {7.5f, 10, 8, 6, 4, 2, 2, 2}},
    {"to of 2^31 wraps negative and means the last layer",
     CurveType::Linear,
     {"10", "2", "4", "2147483648", "1.0"},
     {7.5f, 7.5f, 7.5f, 10, 8, 6, 4, 2}},
    {"largest float time",
     CurveType::Linear,
     {"0", "3.4028234e38", "7", "8", "1.0"},
     {7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 0, 3.4028234e38f}},
};

TEST(ComputeCurveRamp, EightLayerCases) {
  for (const RampCase& c : kEightLayerCases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each case, so no case starts from the preview of the one before.
    AppState state = loaded_state(std::vector<float>(8, 7.5f));
    ScriptedWindow window;
    window.inputs.curve = c.curve;
    window.inputs.texts = c.fields;
    // The field inputs are passed separately from the window that records what the command shows.
    CommandOutcome outcome = ComputeCurve(state, window, window.inputs);
    EXPECT_TRUE(outcome.done);
    EXPECT_TRUE(state.preview_valid);
    expect_same_floats(state.preview, c.want);
  }
}

// The layers before the ramp take their own stored time, not the older preview or a shared one.
TEST(ComputeCurveRamp, LayersBeforeTheRampKeepTheirOwnExposure) {
  // Layer 4's NaN and the three distinct times before it must reach the preview unchanged. Only
  // layers 5..6 ramp, from 8 to 4, so layer 6 is 4.
  AppState state = loaded_state({1.5f, 2.5f, 3.25f, kNaN, 8, 8});
  ScriptedWindow window;
  window.inputs.texts = {"8", "4", "5", "6", "1.0"};
  ComputeCurve(state, window, window.inputs);
  expect_same_floats(state.preview, {1.5f, 2.5f, 3.25f, kNaN, 8, 4});
}

// The first gamma curve overwrites all eight preview slots. The second, linear curve must still
// give layer 1 its stored 7.5 rather than the first curve's 10, and it must match a fresh run
// exactly.
TEST(ComputeCurveRamp, SecondCurveDoesNotBuildOnTheFirst) {
  AppState state = loaded_state(std::vector<float>(8, 7.5f));
  ScriptedWindow window;
  window.inputs.texts = {"10", "2", "1", "8", "2"};
  window.inputs.curve = CurveType::Gamma;
  ComputeCurve(state, window, window.inputs);
  window.inputs.texts = {"10", "2", "2", "6", "1.0"};
  window.inputs.curve = CurveType::Linear;
  ComputeCurve(state, window, window.inputs);
  expect_same_floats(state.preview, {7.5f, 10, 8, 6, 4, 2, 2, 2});
}

// 35 to 4 over layers 1..260 is 259 steps of 31/259 ≈ 0.1196911. That gives layer 2 = 35 -
// 0.1196911 = 34.88031 and layer 259 = 4 + 0.1196911 ≈ 4.119691.
TEST(ComputeCurveRamp, DefaultsOver260Layers) {
  AppState state = loaded_state(std::vector<float>(260, 2.5f));
  ScriptedWindow window;
  window.inputs.texts = {"35.00", "4.00", "1", "260", "1.0"};
  ComputeCurve(state, window, window.inputs);
  ASSERT_EQ(state.preview.size(), 260u);
  // The ends are exact: the first layer is the start time and the last is the end time, with no
  // rounding drift.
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
  // Builds a real slice file with 260 layers, whose header gives 35 s bottom and 4 s normal
  // exposure.
  testing::TempDir dir;
  testing::GooFixture goo;
  goo.bottom_exposure = 35.0f;
  goo.normal_exposure = 4.0f;
  goo.layers = testing::uniform_layers(260, 4.0f);
  const std::string path = dir.file("job.goo");
  testing::write_file(path, goo.bytes());

  AppState state;
  ScriptedWindow window;
  // Opening fills the window's field inputs; the to field must name the last layer, 260.
  ASSERT_TRUE(open_slice_path(state, window, path).done);
  ASSERT_EQ(window.inputs.texts[3], "260");
  // Drops the record of the open, so the column read below comes from the command alone.
  window.clear_record();

  // The same values as DefaultsOver260Layers, so the opened fields amount to start 35, end 4, over
  // layers 1..260.
  EXPECT_TRUE(ComputeCurve(state, window, window.inputs).done);
  ASSERT_EQ(state.preview.size(), 260u);
  EXPECT_EQ(state.preview[1], 34.88031f);
  EXPECT_EQ(state.preview[258], 4.11969137f);
  // Column 5 shows the preview rounded to two decimals, for example 34.88031 shown as "34.88" and
  // 4.119691 as "4.12".
  const std::vector<std::string> shown = window.column(5);
  ASSERT_EQ(shown.size(), 260u);
  EXPECT_EQ(shown[0], "35.00");
  EXPECT_EQ(shown[1], "34.88");
  EXPECT_EQ(shown[258], "4.12");
  EXPECT_EQ(shown[259], "4.00");
}

// The field readers: what a German user types is read, everything else refused.
TEST(CurveFields, DecimalFields) {
  // Decimal fields accept one comma or point as the separator, a sign, spaces around the number
  // and an exponent. They refuse tabs, a second separator, a unit, hex, NaN, infinities and
  // anything beyond float range. A value too small for a float, such as 1e-50, reads as 0 instead
  // of being refused.
  struct Case {
    const char* text;
    std::optional<float> want;
  };
  const Case cases[] = {
      {"12,5", 12.5f},
      {"0,35", 0.35f},
      {" 7 ", 7.0f},
      {"+3", 3.0f},
      {"-2,5", -2.5f},
      {"5.", 5.0f},
      {",5", 0.5f},
      {"1e3", 1000.0f},
      {"1E-2", 0.01f},
      {"2,5e1", 25.0f},
      {"3.4028234e38", 3.4028234e38f},
      {"1e-50", 0.0f},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"12 s", std::nullopt},
      {"1.2.3", std::nullopt},
      {"12,5,1", std::nullopt},
      {"1,2.5", std::nullopt},
      {"abc", std::nullopt},
      {"nan", std::nullopt},
      {"NaN", std::nullopt},
      {"inf", std::nullopt},
      {"-Infinity", std::nullopt},
      {"+Infinity", std::nullopt},
      {"1e40", std::nullopt},
      {"-1e40", std::nullopt},
      {"1e", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"\t2", std::nullopt},
      {"0x10", std::nullopt},
      {"1 000", std::nullopt},
      {"- 5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    std::optional<float> got = read_decimal_field(c.text);
    // Presence is compared first, and with ASSERT, so a wrong nullopt stops the case before
    // *c.want or *got is read.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      // Exact equality: the text must give the same float its literal rounds to, for example
      // 0.35f.
      EXPECT_EQ(*got, *c.want);
    }
  }
}

// Layer fields take whole numbers only: decimal, $ for hex and % for binary, with a sign allowed
// before the $. Wider values keep their low 32 bits, so 4294967298 = 2^32 + 2 reads as 2 and
// 2147483648 wraps to INT32_MIN.
TEST(CurveFields, LayerFields) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> want;
  };
  const Case cases[] = {
      {"12", 12},
      {" 7 ", 7},
      {"-3", -3},
      {"+4", 4},
      {"$1F", 31},
      {"-$10", -16},
      {"%101", 5},
      {"4294967298", 2},
      {"2147483648", INT32_MIN},
      {"", std::nullopt},
      {"12,5", std::nullopt},
      {"abc", std::nullopt},
      {"1.0", std::nullopt},
      {"$", std::nullopt},
      {"%102", std::nullopt},
      {"12 ab", std::nullopt},
      {"\t3", std::nullopt},
      {"1e2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // The optionals are compared whole, so a nullopt must match a nullopt.
    EXPECT_EQ(read_layer_field(c.text), c.want);
  }
}

// A refused field: one hint naming the first bad field the curve uses, and nothing else.
TEST(ComputeCurveCommand, InvalidFieldIsRefusedBeforeAnyComputation) {
  // Fields are checked in the order start, end, from, to, gamma, and only the first bad one is
  // named. The hint quotes the text exactly as typed, spaces included. A negative start is refused
  // here although the decimal reader accepts "-2,5", while "-0" passes.
  struct Case {
    const char* name;
    CurveType curve;
    CurveFieldTexts fields;  // start, end, from, to, gamma
    std::string want;
  };
  const Case cases[] = {
      {"empty start",
       CurveType::Linear,
       {"", "2", "1", "8", "1.0"},
       R"x(Ungueltige Eingabe im Feld "Startzeit (s)": "")x"},
      {"unit after the start",
       CurveType::Linear,
       {"12 s", "2", "1", "8", "1.0"},
       R"x(Ungueltige Eingabe im Feld "Startzeit (s)": "12 s")x"},
      {"negative start",
       CurveType::Gamma,
       {"-4", "2", "1", "8", "1.0"},
       R"x(Ungueltige Eingabe im Feld "Startzeit (s)": "-4")x"},
      {"start shown as typed",
       CurveType::Linear,
       {"  abc ", "x", "1", "8", "1.0"},
       R"x(Ungueltige Eingabe im Feld "Startzeit (s)": "  abc ")x"},
      {"NaN end",
       CurveType::Linear,
       {"10", "NaN", "1", "8", "1.0"},
       R"x(Ungueltige Eingabe im Feld "Endzeit (s)": "NaN")x"},
      {"end beyond float",
       CurveType::Linear,
       {"10", "1e40", "1", "8", "1.0"},
       R"x(Ungueltige Eingabe im Feld "Endzeit (s)": "1e40")x"},
      {"end with a tab",
       CurveType::Linear,
       {"10", "\t2", "1", "8", "1.0"},
       "Ungueltige Eingabe im Feld \"Endzeit (s)\": \"\t2\""},
      {"from with a decimal comma",
       CurveType::Linear,
       {"10", "2", "12,5", "8", "1.0"},
       R"x(Ungueltige Eingabe im Feld "Von Schicht": "12,5")x"},
      {"empty from",
       CurveType::Linear,
       {"10", "2", "", "8", "1.0"},
       R"x(Ungueltige Eingabe im Feld "Von Schicht": "")x"},
      {"text in to",
       CurveType::Gamma,
       {"10", "2", "1", "last", "x"},
       R"x(Ungueltige Eingabe im Feld "Bis Schicht": "last")x"},
      {"empty gamma",
       CurveType::Gamma,
       {"10", "2", "1", "8", ""},
       R"x(Ungueltige Eingabe im Feld "Gamma": "")x"},
      {"infinite gamma",
       CurveType::Gamma,
       {"10", "2", "1", "8", "inf"},
       R"x(Ungueltige Eingabe im Feld "Gamma": "inf")x"},
  };
  for (const Case& c : cases) {
    // Each case runs with and without an earlier curve, to show that a refusal changes neither
    // preview_valid nor the preview.
    for (bool earlier_curve : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (earlier_curve ? ", after a curve" : ""));
      AppState state = loaded_state(std::vector<float>(8, 7.5f));
      state.preview_valid = earlier_curve;
      ScriptedWindow window;
      window.inputs.curve = c.curve;
      window.inputs.texts = c.fields;
      EXPECT_FALSE(ComputeCurve(state, window, window.inputs).done);
      ASSERT_EQ(window.messages.size(), 1u);
      EXPECT_EQ(window.messages[0].title, "Hinweis");
      EXPECT_EQ(window.messages[0].text, c.want);
      // The only recorded event is the hint: no list refresh follows the refusal.
      EXPECT_EQ(window.log, std::vector<std::string>{"message:Hinweis"});
      EXPECT_EQ(state.preview_valid, earlier_curve);
      expect_same_floats(state.preview, std::vector<float>(8, kStale));
    }
  }
}

// "-0" is a time of 0 and is stored as +0, never as a negative zero.
TEST(ComputeCurveCommand, NegativeZeroTimeIsStoredAsZero) {
  // "-0" and "-0,0" are accepted as times. The bit pattern of +0.0f is 0, while -0.0f would
  // compare equal under == but give 0x80000000, hence the bit_cast.
  AppState state = loaded_state(std::vector<float>(3, 7.5f));
  ScriptedWindow window;
  window.inputs.texts = {"-0", "-0,0", "1", "3", "1.0"};
  ASSERT_TRUE(ComputeCurve(state, window, window.inputs).done);
  for (float v : state.preview) EXPECT_EQ(std::bit_cast<std::uint32_t>(v), 0u);
}

// What the command shows and refreshes on each path.
TEST(ComputeCurveCommand, RampRefreshesTheListOnceWithoutAMessage) {
  // Both ramp kinds must refresh the list exactly once and show no message.
  for (CurveType curve : {CurveType::Linear, CurveType::Gamma}) {
    SCOPED_TRACE(static_cast<int>(curve));
    AppState state = loaded_state(std::vector<float>(8, 7.5f));
    ScriptedWindow window;
    window.inputs.curve = curve;
    window.inputs.texts = {"10", "2", "2", "6", "2"};
    ComputeCurve(state, window, window.inputs);
    EXPECT_EQ(window.log, std::vector<std::string>{"rows"});
    // The refreshed rows carry the new preview and the valid flag, so the list shows the curve and
    // not the stale values.
    EXPECT_TRUE(window.rows.preview_valid);
    ASSERT_EQ(window.rows.rows.size(), 8u);
    EXPECT_EQ(window.rows.rows[2].preview, state.preview[2]);
    EXPECT_TRUE(window.dialog_titles.empty());
  }
}

// A layer count of 0 or below counts as no file loaded, even though the state still holds four
// layers. The text-file curve is used, and a file answer is queued, to show that the check comes
// before the file dialog: the log has no choose_file.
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
    window.inputs.curve = CurveType::FromTextFile;
    window.file_answers.push_back("/tmp/curve.txt");
    CommandOutcome outcome = ComputeCurve(state, window, window.inputs);
    EXPECT_FALSE(outcome.done);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].title, "Hinweis");
    EXPECT_EQ(window.messages[0].text, "Bitte zuerst eine .goo-Datei laden.");
    EXPECT_EQ(window.log, std::vector<std::string>{"message:Hinweis"});
    EXPECT_FALSE(state.preview_valid);
    expect_same_floats(state.preview, std::vector<float>(4, kStale));
  }
}

// Values 5 and -1 are outside the enum. The command refreshes the list and reports not done, and
// leaves the flag and preview as they were.
TEST(ComputeCurveCommand, UnknownCurveTypeOnlyRefreshesTheList) {
  for (bool valid : {false, true}) {
    for (int curve : {5, -1}) {
      SCOPED_TRACE(std::to_string(curve) + (valid ? " after a curve" : " without a curve"));
      AppState state = loaded_state(std::vector<float>(4, 7.5f));
      state.preview_valid = valid;
      ScriptedWindow window;
      window.inputs.curve = static_cast<CurveType>(curve);
      CommandOutcome outcome = ComputeCurve(state, window, window.inputs);
      EXPECT_FALSE(outcome.done);
      EXPECT_EQ(window.log, std::vector<std::string>{"rows"});
      EXPECT_EQ(state.preview_valid, valid);
      expect_same_floats(state.preview, std::vector<float>(4, kStale));
    }
  }
}

// The to and gamma fields hold texts the ramp curves would refuse, yet the command succeeds, so
// this curve type never reads the fields. The file line "2,3" gives layer 2 a time of 3 s; the
// other layers keep their stored 7.5.
TEST(ComputeCurveCommand, TextFileTypeIgnoresTheFields) {
  testing::TempDir dir;
  const std::string path = dir.file("curve.txt");
  testing::write_file(path, {'2', ',', '3', '\n'});
  AppState state = loaded_state(std::vector<float>(4, 7.5f));
  ScriptedWindow window;
  window.inputs.curve = CurveType::FromTextFile;
  window.inputs.texts = {"10", "2", "3", "x", "-1"};
  window.file_answers.push_back(path);
  CommandOutcome outcome = ComputeCurve(state, window, window.inputs);
  EXPECT_TRUE(outcome.done);
  EXPECT_TRUE(state.preview_valid);
  expect_same_floats(state.preview, {7.5f, 3, 7.5f, 7.5f});
  // The order is file dialog, then the loaded message, then one list refresh.
  EXPECT_EQ(window.log, (std::vector<std::string>{"choose_file", "message:Kurve geladen", "rows"}));
}

}  // namespace
}  // namespace lumaskop
