// What a patch says when it is done: the values written in the field's words, and a delay
// mode switched along; and the exposures the list rows carry beside another field.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/views.h"
#include "app/commands.h"
#include "model/layer_fields.h"
#include "slice/goo_layout.h"
#include "support/env_guard.h"
#include "support/goo_builder.h"
#include "support/scripted_window.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::ScriptedWindow;
using testing::TempDir;

// Four layers, exposure 2.5 s, every time field 1.5 s, speeds 60 mm/min, in delay mode `mode`.
Bytes job(std::int8_t mode) {
  // Builds the file first, then writes over fields inside each of the four layer records,
  // addressed as record_offset(k) plus the field's offset, as big-endian floats.
  testing::GooFixture goo;
  goo.layers = testing::uniform_layers(4, 2.5f);
  goo.dynamic_exposure_delay = mode;
  Bytes bytes = goo.bytes();
  for (std::size_t k = 0; k < 4; ++k) {
    for (std::int64_t at :
         {goo::kLayerWaitBeforeLift, goo::kLayerWaitAfterLift, goo::kLayerWaitAfterRetract}) {
      testing::put_f32_be(bytes, static_cast<std::size_t>(goo.record_offset(k) + at), 1.5f);
    }
    // Lift distance is set to 60 alongside lift speed.
    for (std::int64_t at : {goo::kLayerLiftSpeed, goo::kLayerLiftDistance}) {
      testing::put_f32_be(bytes, static_cast<std::size_t>(goo.record_offset(k) + at), 60.0f);
    }
  }
  return bytes;
}

class DoneMessage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each case in the body later points USERPROFILE at a profile directory of its own.
    ASSERT_TRUE(testing::make_dir(dir_.file("profile")));
    env_.set("USERPROFILE", dir_.file("profile"));
  }

  // Opens a fresh copy of job(mode), shows field and computes a curve from 2 to 3 for it.
  void load(std::int8_t mode, LayerField field) {
    // Every load writes the same path again and resets window and state, so no case sees an
    // earlier patch.
    path_ = dir_.file("model.goo");
    testing::write_file(path_, job(mode));
    window_ = ScriptedWindow{};
    state_ = AppState{};
    ASSERT_TRUE(open_slice_path(state_, window_, path_).done);
    ASSERT_TRUE(choose_field(state_, window_, field).done);
    window_.inputs.curve = CurveType::Linear;
    window_.inputs.texts = {"2", "3", "1", "4", "1.0"};
    // A linear curve from 2 to 3 across layers 1..4 in the chosen field.
    ASSERT_TRUE(ComputeCurve(state_, window_, window_.inputs).done);
    // Clears the record, so the checks see only what WritePatch shows.
    window_.clear_record();
  }

  TempDir dir_;
  testing::EnvGuard env_;
  std::string path_;
  AppState state_;
  ScriptedWindow window_;
};

// The exposure text mentions advance_mode. A delay mode given on the command line, or a switch
// after the yes answer for a wait or off-time field, adds a line naming the old and new mode. When
// the given mode equals the file's mode, or for a speed field, no switch line appears.
TEST_F(DoneMessage, NamesTheFieldInWordsAndASwitchedDelayMode) {
  const std::string exposure_done =
      "Belichtungszeiten wurden in die Datei geschrieben (inkl. Header-Abgleich).\n"
      "advance_mode wurde auf 1 gesetzt, damit der Drucker die Pro-Schicht-Werte\n"
      "tatsaechlich verwendet (statt sie aus Bottom/Common/Transition selbst zu berechnen).\n";
  const std::string field_done =
      "\" wurden in die Datei geschrieben (inkl. Header-Abgleich).\n"
      "Der Drucker verwendet jetzt die Werte jeder Schicht (Advance-Mode 1), statt sie aus\n"
      "den Header-Werten selbst zu berechnen.\n";
  const std::string to_waits =
      "Verzoegerungsmodus von 0 auf 1 umgestellt: der Drucker wartet jetzt\n"
      "die drei Wartezeiten je Schicht ab (statt der Zeit \"Licht aus\").\n";
  const std::string to_off_time =
      "Verzoegerungsmodus von 1 auf 0 umgestellt: der Drucker wartet jetzt\n"
      "die Zeit \"Licht aus\" je Schicht ab (statt der drei Wartezeiten).\n";
  struct Case {
    std::string name;
    LayerField field;
    std::int8_t file_mode;
    std::optional<std::uint8_t> given_mode;  // the command line's --delay-mode
    std::string want_before_backup;
  };
  const Case cases[] = {
      {"exposure as always", LayerField::exposure, 0, std::nullopt, exposure_done},
      {"exposure, mode given along", LayerField::exposure, 0, 1, exposure_done + to_waits},
      {"exposure, mode given as it is", LayerField::exposure, 1, 1, exposure_done},
      {"wait, switched after the question", LayerField::wait_after_lift, 0, std::nullopt,
       "Die Werte \"Warten nach Anheben (s)" + field_done + to_waits},
      {"off time, switched after the question", LayerField::off_time, 1, std::nullopt,
       "Die Werte \"Licht aus (s)" + field_done + to_off_time},
      {"speed, no switch", LayerField::lift_speed, 0, std::nullopt,
       "Die Werte \"Hubgeschwindigkeit (mm/min)" + field_done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir profile;
    testing::EnvGuard env;
    env.set("USERPROFILE", profile.path());
    load(c.file_mode, c.field);
    // One yes is queued for the question the patch may ask before switching the delay mode.
    window_.yes_no_answers = {Answer::yes};
    CommandOptions options;
    options.delay_mode = c.given_mode;
    const CommandOutcome out = WritePatch(state_, window_, options);
    ASSERT_TRUE(out.done);
    ASSERT_FALSE(window_.messages.empty());
    const auto& done = window_.messages.back();
    EXPECT_EQ(done.title, "Fertig");
    // The final message is the case text, then the backup heading, then the path the outcome
    // reports.
    EXPECT_EQ(done.text, c.want_before_backup + "\nBackup der Originaldatei:\n" + out.written_path);
  }
}

TEST_F(DoneMessage, RowsOfAnotherFieldCarryTheExposuresAndTheirCurve) {
  load(0, LayerField::exposure);  // an exposure curve from 2 s to 3 s
  ASSERT_TRUE(choose_field(state_, window_, LayerField::wait_before_lift).done);
  // The rows the choice shows, and the same rows built again later.
  for (const LayerListSnapshot& rows : {window_.rows, layer_list_snapshot(state_)}) {
    ASSERT_EQ(rows.rows.size(), 4u);
    EXPECT_EQ(rows.field, LayerField::wait_before_lift);
    EXPECT_FLOAT_EQ(rows.rows[0].value, 1.5f);  // the field's own values
    // The stored exposures, 2.5 s, travel beside the wait field's own 1.5 s values, and the
    // exposure curve's preview runs from 2 to 3.
    EXPECT_EQ(rows.exposures, (std::vector<float>{2.5f, 2.5f, 2.5f, 2.5f}));
    ASSERT_TRUE(rows.exposure_preview_valid);
    ASSERT_EQ(rows.exposure_preview.size(), 4u);
    EXPECT_FLOAT_EQ(rows.exposure_preview.front(), 2.0f);
    EXPECT_FLOAT_EQ(rows.exposure_preview.back(), 3.0f);
  }
  LayerListSnapshot rows;

  // Without an exposure curve there is no new exposure; the exposure's own rows need none.
  load(0, LayerField::lift_speed);
  rows = layer_list_snapshot(state_);
  EXPECT_EQ(rows.exposures.size(), 4u);
  EXPECT_FALSE(rows.exposure_preview_valid);
  // Once exposure itself is the field, the rows' values already are the exposures, so both extra
  // lists stay empty.
  ASSERT_TRUE(choose_field(state_, window_, LayerField::exposure).done);
  rows = layer_list_snapshot(state_);
  EXPECT_TRUE(rows.exposures.empty());
  EXPECT_TRUE(rows.exposure_preview.empty());
}

}  // namespace
}  // namespace lumaskop
