// The per-layer values besides the exposure: reading a chosen field, computing its curve with
// the field's header defaults, and writing it in place with its header values, print time and
// delay mode.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/views.h"
#include "app/commands.h"
#include "model/layer_fields.h"
#include "output/patch.h"
#include "support/env_guard.h"
#include "support/float_expect.h"
#include "support/goo_builder.h"
#include "support/run_process.h"
#include "support/sample_job.h"
#include "support/scripted_window.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::GooFixture;
using testing::ProcessResult;
using testing::ScriptedWindow;
using testing::TempDir;

// Number of layers in every fixture job built by field_job; each per-layer expectation in the
// cases below lists exactly this many values.
constexpr std::size_t kLayers = 5;

std::size_t index_of(LayerField f) { return static_cast<std::size_t>(f); }

// The value layer k holds for field f in the fixture: times 1 + index + k / 4, speeds
// 60 + 10 k, PWM 200 + k, distances 6 mm.
float stored_value(LayerField f, std::size_t k) {
  // Chosen by the field's kind, not by the field itself, so all speeds share one sequence.
  // Example: off_time (index 1) at layer k = 3 is 1 + 1 + 0.75 = 2.75; every speed at k = 2 is 80;
  // PWM at k = 4 is 204.
  switch (field_info(f).kind) {
    case FieldKind::time:
      return 1.0f + static_cast<float>(index_of(f)) + 0.25f * static_cast<float>(k);
    case FieldKind::speed: return 60.0f + 10.0f * static_cast<float>(k);
    case FieldKind::pwm: return 200.0f + static_cast<float>(k);
    case FieldKind::distance: return 6.0f;
  }
  // Reached only for a kind outside the four cases above, which then reads as 0.
  return 0;
}

// Two-byte fields (PWM) are written as a big-endian unsigned 16-bit integer from the float
// truncated toward zero; all others as a big-endian 32-bit float. The tests use this both to build
// jobs and to build the bytes they expect after a patch.
void put_value(Bytes& b, std::int64_t pos, LayerField f, float v) {
  const auto at = static_cast<std::size_t>(pos);
  if (field_info(f).size == 2) {
    testing::put_u16_be(b, at, static_cast<std::uint16_t>(v));
  } else {
    testing::put_f32_be(b, at, v);
  }
}

// Five layers, two of them bottom layers, every field filled with stored_value, and header
// values 7.5 + index (bottom) and 3.5 + index (normal); PWM 250 and 240.
struct FieldJob {
  // Layout of the job: layer count, bottom layer count and delay mode, plus record_offset(k) for
  // finding each layer's record.
  GooFixture fixture;
  // The serialised file with every non-exposure field overwritten in place by field_job.
  Bytes bytes;
};

// delay_mode is stored in the header and decides which fields need a question before a patch: wait
// fields act only in mode 1, the off time only in mode 0.
FieldJob field_job(std::int8_t delay_mode) {
  FieldJob job;
  GooFixture& f = job.fixture;
  // Every layer gets the same 2.5; exposure is the one field the loop below leaves untouched, so
  // that value stays.
  f.layers = testing::uniform_layers(kLayers, 2.5f);
  f.dynamic_exposure_delay = delay_mode;
  f.bottom_layer_count = 2;
  // The fixture is serialised before the field loop; anything changed on the fixture after this
  // line would not reach bytes.
  job.bytes = f.bytes();
  for (const LayerFieldInfo& info : kLayerFields) {
    // The exposure keeps what the fixture wrote, so the exposure path is tested against the same
    // bytes as elsewhere.
    if (info.field == LayerField::exposure) continue;
    for (std::size_t k = 0; k < kLayers; ++k) {
      // A layer's value sits at that layer's record start plus the field's fixed offset inside the
      // record.
      put_value(job.bytes, f.record_offset(k) + info.record_offset, info.field,
                stored_value(info.field, k));
    }
    const float i = static_cast<float>(index_of(info.field));
    const bool pwm = info.kind == FieldKind::pwm;
    // A negative header_bottom means the field has no bottom header value (the off time has only
    // one), so nothing is written for it.
    if (info.header_bottom >= 0)
      put_value(job.bytes, info.header_bottom, info.field, pwm ? 250 : 7.5f + i);
    // Every field has a normal header value. Example: wait_before_lift (index 2) gets 9.5 as its
    // bottom value and 5.5 as its normal value, the curve defaults the first test expects.
    put_value(job.bytes, info.header_normal, info.field, pwm ? 240 : 3.5f + i);
  }
  return job;
}

// Fixture for the GUI-side commands. Each test works on dir_/model.goo, and backups land under the
// profile directory that USERPROFILE points to.
class LayerFields : public ::testing::Test {
 protected:
  void SetUp() override {
    // The profile directory must exist before any command that makes a backup runs.
    ASSERT_TRUE(testing::make_dir(dir_.file("profile")));
    // Redirects the backup location into the temporary directory; env_ restores the variable when
    // the test ends.
    env_.set("USERPROFILE", dir_.file("profile"));
  }

  // Writes job as model.goo, opens it and chooses field.
  void load(const FieldJob& job, LayerField field) {
    // Kept so that tests can compare the file after a write against the exact bytes that went in.
    job_ = job;
    path_ = dir_.file("model.goo");
    testing::write_file(path_, job.bytes);
    // A fresh AppState per load, so no chosen field, curve or header from an earlier case carries
    // over.
    state_ = AppState{};
    // As an ASSERT inside a void helper, a failure only returns from load; the calling test goes
    // on unless it checks HasFatalFailure.
    ASSERT_TRUE(open_slice_path(state_, window_, path_).done);
    ASSERT_TRUE(choose_field(state_, window_, field).done);
  }

  // Computes a linear curve from start to end over every layer.
  void compute(const std::string& start, const std::string& end) {
    // Texts are start value, end value, then the first and last layer of the range (1 to 5 here);
    // the fifth text is left as given.
    window_.inputs.curve = CurveType::Linear;
    window_.inputs.texts = {start, end, "1", "5", "1.0"};
    // The resulting curve lands in state_.preview for the chosen field.
    ASSERT_TRUE(ComputeCurve(state_, window_, window_.inputs).done);
    // Clears what ComputeCurve put into the window's record, so later counts of window_.messages
    // see only what WritePatch shows.
    window_.clear_record();
  }

  // Path of the first backup a patch of model.goo makes under the profile set in SetUp; the CLI
  // test prints the same path.
  bool backup_made() const {
    return std::filesystem::exists(dir_.file("profile/Downloads/model_backup_1.goo"));
  }

  // Declared before env_, so it is destroyed after env_ has restored USERPROFILE.
  TempDir dir_;
  testing::EnvGuard env_;
  FieldJob job_;
  std::string path_;
  // Replaced by load; tests that call choose_field or compute directly keep working on it.
  AppState state_;
  // Records messages, table rows and input texts, and answers yes/no questions from
  // yes_no_answers.
  ScriptedWindow window_;
};

TEST_F(LayerFields, ChosenFieldShowsItsStoredValuesAndHeaderDefaults) {
  struct Case {
    LayerField field;
    std::string start, end;  // the curve fields after choosing
    std::string title_old, first_old;
  };
  // Start and end are the bottom and normal header values, e.g. lift_speed (index 5) shows 12.50
  // and 8.50, and its first layer's old value is 60.00. The off time shows its single header value
  // 4.50 twice, and PWM shows 250 and 240 without decimals.
  const Case cases[] = {
      {LayerField::off_time, "4.50", "4.50", "Licht aus (s) alt", "2.00"},
      {LayerField::wait_before_lift, "9.50", "5.50", "Warten vor Anheben (s) alt", "3.00"},
      {LayerField::wait_after_retract, "11.50", "7.50", "Warten nach Absenken (s) alt", "5.00"},
      {LayerField::lift_speed, "12.50", "8.50", "Hubgeschwindigkeit (mm/min) alt", "60.00"},
      {LayerField::retract_speed_2, "15.50", "11.50", "Absenkgeschwindigkeit 2 (mm/min) alt",
       "60.00"},
      {LayerField::pwm, "250", "240", "Licht-PWM alt", "200"},
      {LayerField::retract_distance_2, "20.50", "16.50", "Absenkweg 2 (mm) alt", "6.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(field_info(c.field).cli_name);
    // The window is reset per case; load resets only the state.
    window_ = ScriptedWindow{};
    // Delay mode 0 is fine here, since choosing a field never asks about the mode.
    load(field_job(0), c.field);
    std::vector<float> want;
    for (std::size_t k = 0; k < kLayers; ++k) want.push_back(stored_value(c.field, k));
    // The chosen values are every layer's stored value, in layer order.
    testing::expect_same_floats(state_.chosen.values, want);
    EXPECT_EQ(window_.inputs.texts[0], c.start);
    EXPECT_EQ(window_.inputs.texts[1], c.end);
    // The table rows are rebuilt for the newly chosen field.
    EXPECT_EQ(window_.rows.field, c.field);
    // Column 2 of the table takes the chosen field's label followed by "alt".
    EXPECT_EQ(layer_column_title(2, c.field), c.title_old);
    // Times, speeds and distances are formatted with two decimals, PWM as an integer.
    EXPECT_EQ(layer_cell_text(window_.rows.rows[0], 2, false, c.field), c.first_old);
    // Column 5 reads "-" while no curve has been computed for the field.
    EXPECT_EQ(layer_cell_text(window_.rows.rows[0], 5, false, c.field), "-");
    // The exposure column is the field's now; the off time column stays the off time.
    EXPECT_EQ(window_.rows.rows[0].off_time, stored_value(LayerField::off_time, 0));
  }
}

TEST_F(LayerFields, PatchWritesOnlyTheFieldItsHeaderValuesAndPrintTime) {
  // The job has delay mode 1, so no field needs a question but the off time.
  struct Case {
    // The field the case loads and patches.
    LayerField field;
    // Curve start and end passed to compute.
    std::string start, end;
    // Integer-valued, so the float in the file matches exactly; PWM shows rounding, with 100 to
    // 140.6 going up in steps of 10.15 and rounding to 100, 110, 120, 130, 141.
    std::vector<float> written;  // per layer as the file then holds it
    // Print time the header must hold after the patch; wait_after_retract (index 4) sums 27.5, so
    // -7.5 rounds to -8 and gives 3992.
    std::int32_t print_time;
  };
  // Times: old sums 5 (1 + index) + 2.5, new 2+3+4+5+6 = 20. Speeds: 360 x (5/120 - sum 1/old)
  // is -8.24; PWM does not change it.
  const Case cases[] = {
      {LayerField::wait_before_lift, "2", "6", {2, 3, 4, 5, 6}, 4003},
      {LayerField::wait_after_lift, "2", "6", {2, 3, 4, 5, 6}, 3997},
      {LayerField::wait_after_retract, "2", "6", {2, 3, 4, 5, 6}, 3992},
      {LayerField::lift_speed, "120", "120", {120, 120, 120, 120, 120}, 3992},
      {LayerField::lift_speed_2, "120", "120", {120, 120, 120, 120, 120}, 3992},
      {LayerField::retract_speed, "120", "120", {120, 120, 120, 120, 120}, 3992},
      {LayerField::retract_speed_2, "120", "120", {120, 120, 120, 120, 120}, 3992},
      {LayerField::pwm, "100", "140.6", {100, 110, 120, 130, 141}, 4000},
  };
  // Each case runs against a fresh file and a fresh profile, so every backup is the first one in
  // its own folder.
  for (const Case& c : cases) {
    const LayerFieldInfo& info = field_info(c.field);
    SCOPED_TRACE(info.cli_name);
    // Local profile per case overrides the fixture's profile for this iteration only; env restores
    // the previous value at the end of each pass.
    TempDir profile;
    testing::EnvGuard env;
    env.set("USERPROFILE", profile.path());
    window_ = ScriptedWindow{};
    // Delay mode 1 suits every field in the cases, so WritePatch asks nothing.
    load(field_job(1), c.field);
    compute(c.start, c.end);

    // Writes the file in place; out.written_path is the backup, which must still hold the bytes as
    // loaded.
    CommandOutcome out = WritePatch(state_, window_);
    ASSERT_TRUE(out.done);
    EXPECT_EQ(testing::read_file(out.written_path), job_.bytes);
    // Exactly one message: the closing "Fertig" with no question before it.
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].title, "Fertig");

    // Expected result: the untouched job with only the field's bytes, its header values, print
    // time and advance mode replaced.
    Bytes want = job_.bytes;
    for (std::size_t k = 0; k < kLayers; ++k) {
      // Each layer's record gets the value written for that layer, through the same encoder as
      // field_job.
      put_value(want, job_.fixture.record_offset(k) + info.record_offset, c.field, c.written[k]);
    }
    // Bottom value from layer 2 (two bottom layers), normal value from the last layer.
    put_value(want, info.header_bottom, c.field, c.written[1]);
    // The normal header value comes from layer 5, the last layer.
    put_value(want, info.header_normal, c.field, c.written[4]);
    // Print time is a big-endian 32-bit unsigned integer in the header.
    testing::put_u32_be(want, goo::kPrintTime, static_cast<std::uint32_t>(c.print_time));
    // Every patch here also sets the advance-mode byte to 1, whatever the field.
    testing::put_u8(want, goo::kAdvanceMode, 1);
    // Compared with == inside EXPECT_TRUE, so a failure doesn't print the whole byte buffer.
    EXPECT_TRUE(testing::read_file(path_) == want);

    // The state follows the file: a fresh load of the field shows what was written.
    AppState fresh;
    ScriptedWindow w;
    ASSERT_TRUE(open_slice_path(fresh, w, path_).done);
    ASSERT_TRUE(choose_field(fresh, w, c.field).done);
    EXPECT_EQ(fresh.chosen.values, state_.chosen.values);
    EXPECT_EQ(fresh.header.print_time, state_.header.print_time);
    EXPECT_EQ(fresh.chosen.header_bottom, state_.chosen.header_bottom);
    EXPECT_EQ(fresh.chosen.header_normal, state_.chosen.header_normal);
    // The fixture's transition layer count of 5 survives these field patches.
    EXPECT_EQ(fresh.header.transition_layer_count, 5);  // only the exposure patch clears it
  }
}

// PWM bytes with the top bit set, as damaged or odd slicer output holds them: read as the
// signed 16-bit number the list and the header summary show.
FieldJob negative_pwm_job() {
  FieldJob job = field_job(1);
  testing::put_u16_be(
      job.bytes, static_cast<std::size_t>(job.fixture.record_offset(2) + goo::kLayerPwm), 0x9C40);
  testing::put_u16_be(job.bytes, goo::kBottomPwm, 0x9C40);
  testing::put_u16_be(job.bytes, goo::kPwm, 0xFFFF);
  return job;
}

TEST_F(LayerFields, PwmIsReadSignedLikeTheListAndThePatchMatchesItsBytes) {
  // Loaded with delay mode 1, so the later patch asks no question.
  const FieldJob job = negative_pwm_job();
  load(job, LayerField::pwm);
  // The other layers keep stored_value: 200 + k.
  testing::expect_same_floats(state_.chosen.values, {200, 201, -25536, 203, 204});
  EXPECT_EQ(state_.chosen.header_bottom, -25536.0f);
  EXPECT_EQ(state_.chosen.header_normal, -1.0f);
  // The curve's defaults are the header values as read.
  EXPECT_EQ(window_.inputs.texts[0], "-25536");
  EXPECT_EQ(window_.inputs.texts[1], "-1");
  // The chosen-field column says what the list's own PWM column says.
  EXPECT_EQ(layer_cell_text(window_.rows.rows[2], 2, false, LayerField::pwm), "-25536");
  // The list's own PWM column (column 4) formats the same raw value the same way.
  EXPECT_EQ(layer_cell_text(window_.rows.rows[2], 4, false), "-25536");

  // The plan's old bytes are the file's bytes, byte for byte, so the patch goes ahead.
  compute("100", "140.6");
  // The plan is built directly so its per-position old bytes can be checked. The arguments are the
  // field, its old values, the new curve, its distances and both header values as read.
  const PatchPlan plan = make_patch_plan(
      state_.layers,
      FieldChange{LayerField::pwm, state_.chosen.values, state_.preview, state_.chosen.distances,
                  state_.chosen.header_bottom, state_.chosen.header_normal},
      state_.header);
  std::set<std::int64_t> pwm_places;
  // Each planned field carries the bytes it expects to overwrite; they must equal the file, since
  // the signed reading has to round-trip to the same two bytes.
  for (std::size_t k = 0; k < plan.size(); ++k) {
    const PatchField f = plan.field(k);
    SCOPED_TRACE(f.pos);
    for (std::size_t i = 0; i < f.size; ++i)
      EXPECT_EQ(std::to_integer<unsigned>(f.old_bytes[i]),
                unsigned{job.bytes[static_cast<std::size_t>(f.pos) + i]});
    // Only PWM positions are two bytes wide; print time and other header values are wider.
    if (f.size == 2) pwm_places.insert(f.pos);
  }
  // Five layer records plus the bottom and normal header values: 7 distinct positions.
  EXPECT_EQ(pwm_places.size(), kLayers + 2);  // every layer and both header values

  CommandOutcome out = WritePatch(state_, window_);
  ASSERT_TRUE(out.done);
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(window_.messages[0].title, "Fertig");
  // The backup holds the damaged-looking bytes as loaded.
  EXPECT_TRUE(testing::read_file(out.written_path) == job.bytes);
  Bytes want = job.bytes;
  // Linear 100 to 140.6 over five layers, rounded: 100, 110.15, 120.3, 130.45 and 140.6 become
  // these values.
  const std::uint16_t written[kLayers] = {100, 110, 120, 130, 141};
  for (std::size_t k = 0; k < kLayers; ++k)
    testing::put_u16_be(
        want, static_cast<std::size_t>(job.fixture.record_offset(k) + goo::kLayerPwm), written[k]);
  // Two bottom layers, so the bottom header takes layer 2's new value and the normal header the
  // last layer's.
  testing::put_u16_be(want, goo::kBottomPwm, 110);
  testing::put_u16_be(want, goo::kPwm, 141);
  testing::put_u8(want, goo::kAdvanceMode, 1);
  EXPECT_TRUE(testing::read_file(path_) == want);
}

// Delay mode 0 is the mode the off time acts in, so no question comes up; the off time has only
// the normal header value.
TEST_F(LayerFields, OffTimeHasOneHeaderValueAndActsInModeZero) {
  load(field_job(0), LayerField::off_time);
  compute("1", "3");
  ASSERT_TRUE(WritePatch(state_, window_).done);
  ASSERT_EQ(window_.messages.size(), 1u);  // no question asked
  EXPECT_EQ(window_.messages[0].title, "Fertig");
  const Bytes after = testing::read_file(path_);
  // The single header value takes the last layer's new value, 3.
  EXPECT_EQ(testing::get_f32_be(after, goo::kOffTime), 3.0f);
  // Old sum 5 x 2 + 2.5 = 12.5, new 1 + 1.5 + 2 + 2.5 + 3 = 10: 2.5 s less, rounded to 3.
  EXPECT_EQ(testing::get_u32_be(after, goo::kPrintTime), 3997u);
  // The list's own off time column follows.
  EXPECT_EQ(window_.rows.rows[4].off_time, 3.0f);
  // The loaded layer list in the state is updated as well, not only the table rows.
  EXPECT_EQ(state_.layers[4].off_time, 3.0f);
}

// A wait field in a mode-0 file and the off time in a mode-1 file each trigger one yes/no
// question. Yes switches the mode and writes; no writes nothing.
TEST_F(LayerFields, DelayModeThatIgnoresTheFieldIsAskedAbout) {
  struct Case {
    std::string name;
    LayerField field;
    std::int8_t file_mode;
    Answer answer;
    std::string question;
  };
  // The question text is compared only for the yes cases; the no cases check the outcome alone.
  const Case cases[] = {
      {"wait, yes", LayerField::wait_after_lift, 0, Answer::yes,
       "Die Datei steht auf Verzoegerungsmodus 0; diese Werte wirken nur mit Modus 1. Modus "
       "auf 1 umstellen und schreiben?"},
      {"wait, no", LayerField::wait_after_lift, 0, Answer::no, ""},
      {"off time, yes", LayerField::off_time, 1, Answer::yes,
       "Die Datei steht auf Verzoegerungsmodus 1; diese Werte wirken nur mit Modus 0. Modus "
       "auf 0 umstellen und schreiben?"},
      {"off time, no", LayerField::off_time, 1, Answer::no, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir profile;
    testing::EnvGuard env;
    env.set("USERPROFILE", profile.path());
    window_ = ScriptedWindow{};
    // The file's mode is the one the field does not act in.
    load(field_job(c.file_mode), c.field);
    compute("2", "6");
    // The scripted answer is consumed by the question WritePatch asks.
    window_.yes_no_answers = {c.answer};

    CommandOutcome out = WritePatch(state_, window_);

    ASSERT_FALSE(window_.messages.empty());
    EXPECT_EQ(window_.messages[0].buttons, MessageButtons::yes_no);
    EXPECT_EQ(window_.messages[0].title, "Verzoegerungsmodus");
    if (!c.question.empty()) {
      EXPECT_EQ(window_.messages[0].text, c.question);
    }
    const Bytes after = testing::read_file(path_);
    // Declining leaves the command not done, shows nothing after the question, leaves the file as
    // loaded and makes no backup in the per-case profile.
    if (c.answer == Answer::no) {
      EXPECT_FALSE(out.done);
      EXPECT_EQ(window_.messages.size(), 1u);
      EXPECT_TRUE(after == job_.bytes);
      EXPECT_TRUE(std::filesystem::is_empty(profile.path()));
      continue;
    }
    ASSERT_TRUE(out.done);
    // The mode is flipped to the one the field needs: 0 becomes 1 and 1 becomes 0.
    const auto mode = static_cast<std::uint8_t>(c.file_mode == 0 ? 1 : 0);
    EXPECT_EQ(after[goo::kDelayMode], mode);
    EXPECT_EQ(state_.header.dynamic_exposure_delay, mode);
    // Layer 5's record holds the curve's end value, 6, whichever field it was.
    const std::int64_t at = job_.fixture.record_offset(4) + field_info(c.field).record_offset;
    EXPECT_EQ(testing::get_f32_be(after, static_cast<std::size_t>(at)), 6.0f);
  }
}

// Every refusal shows a single message ending in the shared suffix, leaves the file byte-for-byte
// as loaded and creates no backup.
TEST_F(LayerFields, RefusalsWriteNothingAndMakeNoBackup) {
  struct Case {
    std::string name;
    LayerField field;
    std::string start, end;
    // Layer 3 of the preview is overwritten to reach values a linear curve would not produce.
    std::optional<float> layer_3;  // put into the preview after computing
    std::string want;              // the message text
  };
  // Appended to every refusal message in these cases.
  const std::string nothing = "\nEs wurde nichts geschrieben und kein Backup angelegt.";
  // "speed 0": the curve starts at 0, so layer 1 is refused. PWM: 100 to 255.5 puts 255.5 at layer
  // 5, which rounds past 255. Distances are refused whatever their values.
  const Case cases[] = {
      // Curves never give a negative time; a preview that holds one is refused all the same.
      {"negative time", LayerField::wait_before_lift, "2", "6", -1.0f,
       "Die Vorschau enthaelt ungueltige Werte (Schicht 3: -1.00)." + nothing},
      {"speed 0", LayerField::lift_speed, "0", "100", std::nullopt,
       "Die Vorschau enthaelt ungueltige Werte (Schicht 1: 0.00)." + nothing},
      {"speed not finite", LayerField::retract_speed, "60", "100",
       std::numeric_limits<float>::infinity(),
       "Die Vorschau enthaelt ungueltige Werte (Schicht 3: +Infinity)." + nothing},
      {"PWM above 255 once rounded", LayerField::pwm, "100", "255.5", std::nullopt,
       "Die Vorschau enthaelt ungueltige Werte (Schicht 5: 255.50)." + nothing},
      {"distance", LayerField::lift_distance, "5", "6", std::nullopt,
       "Hub- und Absenkwege werden nur angezeigt, nie geschrieben: passen Heben und Absenken\n"
       "nicht mehr zusammen, faehrt die Plattform in die Wanne." +
           nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_ = ScriptedWindow{};
    // Delay mode 1, so refusals are not mixed up with the delay-mode question.
    load(field_job(1), c.field);
    compute(c.start, c.end);
    // Index 2 is layer 3, the layer the messages name.
    if (c.layer_3) state_.preview[2] = *c.layer_3;

    EXPECT_FALSE(WritePatch(state_, window_).done);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, c.want);
    EXPECT_TRUE(testing::read_file(path_) == job_.bytes);
    EXPECT_FALSE(backup_made());
  }
}

// Each field keeps its own computed curve while others are chosen and patched, until the file is
// opened again.
TEST_F(LayerFields, EachFieldKeepsItsCurveUntilTheNextOpen) {
  load(field_job(1), LayerField::exposure);
  // Exposure curve 30 to 10 over all five layers.
  compute("30", "10");
  const PreviewValues exposure_curve = state_.preview;

  ASSERT_TRUE(choose_field(state_, window_, LayerField::wait_before_lift).done);
  // A field chosen for the first time has no curve yet, in the state and in the table rows.
  EXPECT_FALSE(state_.preview_valid);
  EXPECT_EQ(window_.rows.preview_valid, false);
  compute("1", "2");
  const PreviewValues wait_curve = state_.preview;

  ASSERT_TRUE(choose_field(state_, window_, LayerField::exposure).done);
  EXPECT_TRUE(state_.preview_valid);
  // The exposure's earlier curve comes back unchanged.
  EXPECT_EQ(state_.preview, exposure_curve);
  EXPECT_EQ(window_.inputs.texts[0], "35.00");  // the exposure's header defaults are back
  // Writes the exposure; the kept wait curve must survive this write.
  ASSERT_TRUE(WritePatch(state_, window_).done);

  // The waits' curve is still there and can be written right after.
  ASSERT_TRUE(choose_field(state_, window_, LayerField::wait_before_lift).done);
  EXPECT_TRUE(state_.preview_valid);
  EXPECT_EQ(state_.preview, wait_curve);
  ASSERT_TRUE(WritePatch(state_, window_).done);
  const Bytes after = testing::read_file(path_);
  // Layer 5's exposure is the exposure curve's end, 10.
  EXPECT_EQ(testing::get_f32_be(after, static_cast<std::size_t>(job_.fixture.record_offset(4) +
                                                                goo::kLayerExposure)),
            10.0f);
  // Layer 5's wait is the wait curve's end, 2, so the second write did not undo the first.
  EXPECT_EQ(testing::get_f32_be(after, static_cast<std::size_t>(job_.fixture.record_offset(4) +
                                                                goo::kLayerWaitBeforeLift)),
            2.0f);

  // A new open forgets every curve and shows the exposure.
  ASSERT_TRUE(choose_field(state_, window_, LayerField::lift_speed).done);
  // A lift-speed curve computed just before the reopen, to show it is dropped.
  compute("100", "100");
  // Reopening the already patched file resets the chosen field to the exposure and drops every
  // kept curve.
  ASSERT_TRUE(open_slice_path(state_, window_, path_).done);
  EXPECT_EQ(state_.chosen.field, LayerField::exposure);
  ASSERT_TRUE(choose_field(state_, window_, LayerField::lift_speed).done);
  EXPECT_FALSE(state_.preview_valid);
}

// A curve written through the exposure after visiting PWM must produce the same file as one
// written straight after opening.
TEST_F(LayerFields, ExposureChosenAgainPatchesByteForByteAsBefore) {
  // The same curve written once straight after the open and once after a trip through another
  // field gives the same file.
  const FieldJob job = field_job(0);
  // Delay mode 0; the exposure patch needs no question here.
  load(job, LayerField::exposure);
  compute("30", "10");
  ASSERT_TRUE(WritePatch(state_, window_).done);
  const Bytes straight = testing::read_file(path_);

  window_ = ScriptedWindow{};
  // load rewrites model.goo from the same job bytes, so both writes start from the same file.
  load(job, LayerField::pwm);
  ASSERT_TRUE(choose_field(state_, window_, LayerField::exposure).done);
  compute("30", "10");
  ASSERT_TRUE(WritePatch(state_, window_).done);
  EXPECT_TRUE(testing::read_file(path_) == straight);
}

// A plan of several fields writes exactly what patches of each field alone write one after the
// other: every layer's values, the header values of each, and the print time moved by both.
TEST_F(LayerFields, PlanOfTwoFieldsWritesWhatTheSinglePatchesWriteInTurn) {
  struct Case {
    const char* name;
    LayerField first;
    LayerField second;
  };
  // The first pair mixes an exposure with a speed, the second a PWM with a wait, so header,
  // per-layer and print-time changes all combine.
  const Case cases[] = {
      {"exposure and lift speed", LayerField::exposure, LayerField::lift_speed},
      {"PWM and wait after lift", LayerField::pwm, LayerField::wait_after_lift},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The single patches in turn, through the command, each with its own curve.
    const FieldJob job = field_job(1);
    // Delay mode 1, so the wait field needs no question.
    load(job, c.first);
    // 210 to 230 is within PWM range as well as valid for the exposure.
    compute("210", "230");
    const std::vector<float> first_new = state_.preview;
    ASSERT_TRUE(WritePatch(state_, window_).done);
    // Choosing the second field after the first write reads that field from the file as it now
    // stands.
    ASSERT_TRUE(choose_field(state_, window_, c.second).done);
    compute("90", "150");
    const std::vector<float> second_new = state_.preview;
    ASSERT_TRUE(WritePatch(state_, window_).done);
    // Reference bytes for both fields written one after the other.
    const Bytes in_turn = testing::read_file(path_);

    // One plan of both fields, written into the same job as loaded.
    const std::string path = dir_.file("both.goo");
    testing::write_file(path, job.bytes);
    AppState loaded;
    ScriptedWindow w;
    ASSERT_TRUE(open_slice_path(loaded, w, path).done);
    ASSERT_TRUE(choose_field(loaded, w, c.first).done);
    // Copied before choosing the second field, since choose_field replaces loaded.chosen.
    const ChosenField first_loaded = loaded.chosen;
    ASSERT_TRUE(choose_field(loaded, w, c.second).done);
    // A reference is enough here; no choose_field follows on this state.
    const ChosenField& second_loaded = loaded.chosen;
    // Old values and header values come from the untouched file; new values are the curves used
    // for the single patches.
    const FieldChange changes[] = {
        {c.first, first_loaded.values, first_new, first_loaded.distances,
         first_loaded.header_bottom, first_loaded.header_normal},
        {c.second, second_loaded.values, second_new, second_loaded.distances,
         second_loaded.header_bottom, second_loaded.header_normal},
    };
    // One plan for both fields, given the layers and header as loaded.
    const PatchPlan plan = make_patch_plan(loaded.layers, changes, loaded.header);
    // identity comes from the open and is handed to patch_file with the plan.
    ASSERT_EQ(patch_file(path, plan, loaded.identity).status, PatchStatus::written);

    const Bytes both = testing::read_file(path);
    // Guards against a write that changed nothing matching in_turn by accident.
    EXPECT_FALSE(both == job.bytes);
    EXPECT_TRUE(both == in_turn);
    // The state follows the header the plan wrote just as it follows the two patches.
    take_patched_header(plan, loaded.header);
    EXPECT_EQ(loaded.header.print_time, state_.header.print_time);
    EXPECT_EQ(loaded.header.bottom_exposure, state_.header.bottom_exposure);
    EXPECT_EQ(loaded.header.bottom_light_pwm, state_.header.bottom_light_pwm);
    EXPECT_EQ(loaded.header.transition_layer_count, state_.header.transition_layer_count);

    // The command that writes both: the same bytes under one backup of the job as loaded, and
    // the state follows the file.
    const std::string third = dir_.file("command.goo");
    testing::write_file(third, job.bytes);
    AppState fresh;
    ScriptedWindow fw;
    ASSERT_TRUE(open_slice_path(fresh, fw, third).done);
    CommandOptions options;
    // A backup folder per case name, so the count of one backup below is per case.
    options.output_dir = dir_.file(std::string("one_") + c.name);
    ASSERT_TRUE(
        WriteFieldValues(fresh, fw, options, {{c.first, first_new}, {c.second, second_new}}).done);
    EXPECT_TRUE(testing::read_file(third) == in_turn);
    const auto backups = std::vector<std::filesystem::directory_entry>(
        std::filesystem::directory_iterator(options.output_dir), {});
    // Both fields are written under exactly one backup.
    ASSERT_EQ(backups.size(), 1u);
    // That backup holds the job as loaded, not an intermediate state after the first field.
    EXPECT_TRUE(testing::read_file(backups[0].path().string()) == job.bytes);
    AppState reread;
    // Reopening confirms the command's in-memory state matches the written file.
    ASSERT_TRUE(open_slice_path(reread, fw, third).done);
    EXPECT_EQ(fresh.header.print_time, reread.header.print_time);
    for (std::size_t i = 0; i < reread.layers.size(); ++i) {
      EXPECT_EQ(fresh.layers[i].exposure, reread.layers[i].exposure);
      EXPECT_EQ(fresh.layers[i].pwm, reread.layers[i].pwm);
    }
    // Reset for the next case, since load does not reset the window.
    window_ = ScriptedWindow{};
  }
}

// Several fields in one write are refused as a whole before any backup.
TEST_F(LayerFields, FieldsThatCannotGoTogetherAreRefusedBeforeTheBackup) {
  struct Case {
    const char* name;
    std::vector<NewFieldValues> changes;
    std::string text;
  };
  const FieldJob job = field_job(0);
  const std::size_t n = 5;
  // 3.0 per layer, a value valid for every field named in the cases.
  const std::vector<float> ok(n, 3.0f);
  const std::string nothing = "\nEs wurde nichts geschrieben und kein Backup angelegt.";
  // Off time acts in mode 0 and the wait in mode 1, so they cannot share a write. In the third
  // case the negative layer is in the second field, and the whole write is still refused.
  const Case cases[] = {
      {"a field twice",
       {{LayerField::lift_speed, ok}, {LayerField::lift_speed, ok}},
       "Das Feld \"Hubgeschwindigkeit (mm/min)\" ist zweimal angegeben." + nothing},
      {"two delay modes",
       {{LayerField::off_time, ok}, {LayerField::wait_after_lift, ok}},
       "Diese Werte wirken in verschiedenen Verzoegerungsmodi und koennen nicht zusammen\n"
       "geschrieben werden." +
           nothing},
      {"a negative time",
       {{LayerField::exposure, ok}, {LayerField::off_time, {3, 3, -1, 3, 3}}},
       "Die Vorschau enthaelt ungueltige Werte (Schicht 3: -1.00)." + nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reloaded per case so each attempt starts from the same state.
    load(job, LayerField::exposure);
    ASSERT_EQ(state_.layers.size(), n);
    // Reset after load, so only WriteFieldValues' messages are counted.
    window_ = ScriptedWindow{};
    CommandOptions options;
    options.output_dir = dir_.file("refused");
    EXPECT_FALSE(WriteFieldValues(state_, window_, options, c.changes).done);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, c.text);
    EXPECT_TRUE(testing::read_file(path_) == job.bytes);
    // The output folder may exist, but it must hold nothing.
    EXPECT_FALSE(std::filesystem::exists(options.output_dir) &&
                 !std::filesystem::is_empty(options.output_dir));
  }
}

// An explicit delay mode in the options is written even for the exposure, which asks no question.
TEST_F(LayerFields, GivenDelayModeIsWrittenAlongWithAnyField) {
  load(field_job(0), LayerField::exposure);
  compute("30", "10");
  CommandOptions options;
  options.delay_mode = 1;
  ASSERT_TRUE(WritePatch(state_, window_, options).done);
  EXPECT_EQ(testing::read_file(path_)[goo::kDelayMode], 1);
  EXPECT_EQ(state_.header.dynamic_exposure_delay, 1);
}

// The CLI binary's path comes from the LUMASKOP_CLI_PATH macro and goes in front of the arguments;
// the map is the environment for the child process.
ProcessResult cli(std::vector<std::string> args, const std::map<std::string, std::string>& env) {
  args.insert(args.begin(), LUMASKOP_CLI_PATH);
  return testing::run_process(args, env);
}

// The command-line tool against the same mode-0 fixture: listing with a curve, refusals with their
// exit codes, then one patch.
TEST_F(LayerFields, CommandLineReadsPatchesAndRefusesByField) {
  path_ = dir_.file("model.goo");
  const FieldJob job = field_job(0);
  testing::write_file(path_, job.bytes);
  const std::map<std::string, std::string> env = {{"USERPROFILE", dir_.file("profile")}};

  // Layers are 0.05 mm apart; PWM old values are 200 + k and the new ones the rounded curve 100 to
  // 140.6.
  ProcessResult layers = cli(
      {"layers", path_, "--field", "pwm", "--curve", "linear", "--start", "100", "--end", "140.6"},
      env);
  EXPECT_EQ(layers.exit_code, 0) << layers.err;
  EXPECT_EQ(layers.out,
            "Schicht\tZ (mm)\tLicht-PWM alt\tLicht-PWM neu\n"
            "1\t0.050\t200\t100\n2\t0.100\t201\t110\n3\t0.150\t202\t120\n"
            "4\t0.200\t203\t130\n5\t0.250\t204\t141\n");
  ProcessResult plain = cli({"layers", path_}, env);
  // Naming the exposure gives the same listing as naming no field.
  EXPECT_EQ(cli({"layers", path_, "--field", "exposure"}, env).out, plain.out);

  struct Case {
    std::string name;
    std::vector<std::string> extra;
    int exit_code;
    std::string err_piece;
  };
  // Refusals about the file's values exit with 1; bad arguments exit with 2. Every case must write
  // nothing to stdout, leave the file as it was and create no Downloads folder.
  const Case refused[] = {
      {"wait in mode 0", {"--field", "wait-before-lift"}, 1, "Mit --delay-mode 1 wird der Modus"},
      {"wait with mode 0 given",
       {"--field", "wait-before-lift", "--delay-mode", "0"},
       1,
       "Verzoegerungsmodus 0 wurde angegeben; diese Werte wirken nur mit Modus 1."},
      {"distance", {"--field", "lift-distance"}, 1, "Wanne"},
      {"unknown field", {"--field", "speed"}, 2, "unknown field speed"},
      {"bad mode", {"--field", "pwm", "--delay-mode", "2"}, 2, "--delay-mode must be 0 or 1"},
      {"mode on layers", {"--delay-mode", "1"}, 2, "layers takes no --delay-mode"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // Only the "mode on layers" case uses the listing command; the rest try to patch.
    std::vector<std::string> args = {c.name == "mode on layers" ? "layers" : "patch", path_,
                                     "--curve", "linear"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ProcessResult r = cli(args, env);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_NE(r.err.find(c.err_piece), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(testing::read_file(path_) == job.bytes);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("profile/Downloads")));
  }

  // The wait is patched with --delay-mode 1, so the mode-0 file is switched without a question,
  // and the backup path goes to stdout.
  ProcessResult patched = cli({"patch", path_, "--field", "wait-before-lift", "--curve", "linear",
                               "--start", "2", "--end", "6", "--delay-mode", "1"},
                              env);
  EXPECT_EQ(patched.exit_code, 0) << patched.err;
  EXPECT_EQ(patched.out, dir_.file("profile/Downloads/model_backup_1.goo") + "\n");
  const Bytes after = testing::read_file(path_);
  EXPECT_EQ(after[goo::kDelayMode], 1);
  // Linear 2 to 6 over five layers gives 2, 3, 4, 5, 6, so layer 3 holds 4.
  EXPECT_EQ(testing::get_f32_be(after, static_cast<std::size_t>(job.fixture.record_offset(2) +
                                                                goo::kLayerWaitBeforeLift)),
            4.0f);
}

// The CLI formats the negative PWM with a sign both in the chosen-field column and in the plain
// listing.
TEST_F(LayerFields, CommandLineReadsPwmSignedInEveryColumn) {
  path_ = dir_.file("model.goo");
  testing::write_file(path_, negative_pwm_job().bytes);
  const std::map<std::string, std::string> env = {{"USERPROFILE", dir_.file("profile")}};
  ProcessResult field = cli({"layers", path_, "--field", "pwm"}, env);
  EXPECT_EQ(field.exit_code, 0) << field.err;
  // Layer 3's row: the signed old value, and "-" as the new value since no curve was given.
  EXPECT_NE(field.out.find("\n3\t0.150\t-25536\t-\n"), std::string::npos) << field.out;
  ProcessResult plain = cli({"layers", path_}, env);
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  // The plain listing's columns include exposure 2.50, off time 2.50 and the PWM column.
  EXPECT_NE(plain.out.find("\n3\t0.150\t2.50\t2.50\t-25536\t-\n"), std::string::npos) << plain.out;
}

// Runs only when a real sample job is available: every field must read what its bytes hold, and a
// wait patch may change only a known set of bytes.
TEST(SampleJobFields, EveryFieldReadsAndAWaitPatchTouchesOnlyItsBytes) {
  TempDir dir;
  const std::string path = testing::sample_job_copy(dir);
  if (path.empty()) GTEST_SKIP() << "no sample job";
  testing::EnvGuard env;
  ASSERT_TRUE(testing::make_dir(dir.file("profile")));
  env.set("USERPROFILE", dir.file("profile"));
  // Kept for comparing, byte for byte, with the file after the patch.
  const Bytes original = testing::read_file(path);

  AppState state;
  ScriptedWindow window;
  ASSERT_TRUE(open_slice_path(state, window, path).done);
  const std::size_t n = state.layers.size();
  for (const LayerFieldInfo& info : kLayerFields) {
    SCOPED_TRACE(info.cli_name);
    ASSERT_TRUE(choose_field(state, window, info.field).done);
    ASSERT_EQ(window.rows.rows.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      // The layer's record start is recovered from its exposure position, then the field's offset
      // is added.
      const auto pos = static_cast<std::size_t>(state.layers[i].exposure_pos - goo::kLayerExposure +
                                                info.record_offset);
      // Two-byte fields are read here as big-endian unsigned integers, four-byte ones as
      // big-endian floats.
      const float want = info.size == 2 ? static_cast<float>(original[pos] << 8 | original[pos + 1])
                                        : testing::get_f32_be(original, pos);
      ASSERT_EQ(old_value(state, i), want) << i;
    }
  }

  ASSERT_TRUE(choose_field(state, window, LayerField::wait_after_lift).done);
  window.inputs.curve = CurveType::Linear;
  window.inputs.texts = {"0.5", "2", "1", "100", "1.0"};
  ASSERT_TRUE(ComputeCurve(state, window, window.inputs).done);
  // Two questions at most are answered yes.
  window.yes_no_answers = {Answer::yes, Answer::yes};
  ASSERT_TRUE(WritePatch(state, window).done);

  // Every byte the wait patch may touch: the four-byte wait in each layer, both header waits and
  // the print time, plus the one-byte advance mode and delay mode.
  std::set<std::size_t> written;
  for (const LayerInfo& l : state.layers) {
    const auto at =
        static_cast<std::size_t>(l.exposure_pos - goo::kLayerExposure + goo::kLayerWaitAfterLift);
    for (std::size_t b = 0; b < 4; ++b) written.insert(at + b);
  }
  for (std::int64_t pos : {goo::kBottomWaitAfterLift, goo::kWaitAfterLift, goo::kPrintTime}) {
    for (std::size_t b = 0; b < 4; ++b) written.insert(static_cast<std::size_t>(pos) + b);
  }
  written.insert(goo::kAdvanceMode);
  written.insert(goo::kDelayMode);
  const Bytes after = testing::read_file(path);
  ASSERT_EQ(after.size(), original.size());
  // Counts differing bytes outside that set; the file size must not change either.
  std::size_t changed_outside = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] != original[i] && written.count(i) == 0) ++changed_outside;
  }
  EXPECT_EQ(changed_outside, 0u);
  EXPECT_EQ(after[goo::kDelayMode], 1);
  // The normal header wait takes the curve's end, 2.
  EXPECT_EQ(testing::get_f32_be(after, goo::kWaitAfterLift), 2.0f);
}

}  // namespace
}  // namespace lumaskop
