// The real window with curves of two fields: each field's preview stays when another is
// chosen, the line above the buttons names both, and the write button writes both under one
// backup after a question that lists them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cmd_recipe.h"
#include "app/commands.h"
#include "gui/gui_helpers.h"
#include "model/app_state.h"
#include "slice/goo_layout.h"
#include "support/env_guard.h"
#include "support/goo_builder.h"
#include "support/system.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

using gui_testing::active_modal;

// Collects the display text of every row in one column of the layer list, top to bottom, so a
// whole preview curve can be compared in one expression.
std::vector<std::string> column_texts(QTableView* list, int column) {
  std::vector<std::string> out;
  const QAbstractItemModel* model = list->model();
  for (int row = 0; row < model->rowCount(); ++row)
    out.push_back(model->data(model->index(row, column)).toString().toStdString());
  return out;
}

// Reads the horizontal header of a column; the test uses column 2's header to tell which field the
// list currently shows.
std::string header_text(QTableView* list, int column) {
  return list->model()->headerData(column, Qt::Horizontal).toString().toStdString();
}

// The user picks a field in the selector.
void choose(QComboBox* box, LayerField field) {
  // Setting the index alone does not emit activated, which Qt sends only for user picks, so the
  // signal is emitted by hand; the index equals the enum value, so the selector's order must
  // follow LayerField.
  box->setCurrentIndex(static_cast<int>(field));
  Q_EMIT box->activated(static_cast<int>(field));
}

TEST(RecipeInTheWindow, WritesEveryComputedFieldUnderOneBackup) {
  testing::TempDir dir;
  ASSERT_TRUE(testing::make_dir(dir.file("profile")));
  // Points the profile at the temp dir, so the Downloads folder checked for backups at the end
  // lies inside it.
  testing::EnvGuard env;
  env.set("USERPROFILE", dir.file("profile"));
  const std::string path = dir.file("job.goo");
  testing::GooFixture goo;
  goo.layers = testing::uniform_layers(4, 2.5f);
  testing::write_file(path, goo.bytes());

  MainWindow window;
  window.show();
  AppState state;
  ASSERT_TRUE(open_slice_path(state, window, path).done);
  auto* list = window.findChild<QTableView*>(QStringLiteral("LayerList"));
  auto* box = window.findChild<QComboBox*>(QStringLiteral("ValueFieldBox"));
  auto* start = window.findChild<QLineEdit*>(QStringLiteral("StartTimeField"));
  auto* end = window.findChild<QLineEdit*>(QStringLiteral("EndTimeField"));
  auto* compute = window.findChild<QPushButton*>(QStringLiteral("ComputeButton"));
  auto* patch = window.findChild<QPushButton*>(QStringLiteral("PatchButton"));
  auto* pending = window.findChild<QLabel*>(QStringLiteral("PendingText"));
  ASSERT_TRUE(list && box && start && end && compute && patch && pending);
  // Nothing is pending before any curve is computed.
  EXPECT_EQ(pending->text().toStdString(), "");

  // The exposure curve from 30 to 3 over 4 layers falls by (3 - 30) / 3 = -9 per layer: 30, 21,
  // 12, 3.
  const std::vector<std::string> exposure_curve = {"30.00", "21.00", "12.00", "3.00"};
  std::string both_pending;
  std::string question;
  std::string done;
  // Each step first checks that the window reached the state the previous step asked for and
  // returns false while it has not; only then does it act and return true.
  gui_testing::StepDriver driver(
      {[&] {
         start->setText(QStringLiteral("30"));
         end->setText(QStringLiteral("3"));
         compute->click();
         return true;
       },
       [&] {
         if (column_texts(list, 5) != exposure_curve) return false;
         choose(box, LayerField::pwm);
         return true;
       },
       [&] {
         // The old-value column now names the PWM field, so the switch happened before the second
         // curve is entered.
         if (header_text(list, 2) != "Licht-PWM alt") return false;
         start->setText(QStringLiteral("200"));
         end->setText(QStringLiteral("100"));
         compute->click();
         return true;
       },
       [&] {
         // PWM from 200 to 100 over 4 layers falls by 33.33 per layer, shown rounded: 200, 166.67
         // as 167, 133.33 as 133, 100.
         if (column_texts(list, 5) != std::vector<std::string>{"200", "167", "133", "100"})
           return false;
         // Captured while both curves are pending, before switching back to exposure.
         both_pending = pending->text().toStdString();
         choose(box, LayerField::exposure);
         return true;
       },
       [&] {
         if (header_text(list, 2) != "Belichtung alt (s)") return false;
         // The exposure's curve came back with its field.
         EXPECT_EQ(column_texts(list, 5), exposure_curve);
         patch->click();
         return true;
       },
       [&] {
         QMessageBox* ask = active_modal<QMessageBox>();
         // Waits until the confirmation box with a Yes button is the active modal.
         if (ask == nullptr || ask->button(QMessageBox::Yes) == nullptr) return false;
         question = ask->text().toStdString();
         ask->button(QMessageBox::Yes)->click();
         return true;
       },
       [&] {
         QMessageBox* box_done = active_modal<QMessageBox>();
         if (box_done == nullptr || box_done->windowTitle() != QStringLiteral("Fertig"))
           return false;
         done = box_done->text().toStdString();
         box_done->button(QMessageBox::Ok)->click();
         return true;
       },
       [&] {
         // The done box must be gone before closing, so no modal is left over when the loop ends.
         if (active_modal<QMessageBox>() != nullptr) return false;
         window.close();
         return true;
       }},
      &window);
  // The command loop runs until the last step closes the window.
  EXPECT_EQ(run_command_loop(state, window), 0);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(both_pending, "Berechnete Vorschau zum Schreiben: \"Belichtung (s)\", \"Licht-PWM\"");
  EXPECT_EQ(question,
            "Diese Werte werden mit einem Backup in die Datei geschrieben:\n"
            "\"Belichtung (s)\"\n\"Licht-PWM\"\n\nJetzt schreiben?");
  // The fields one per line: in one line they would outgrow the message box.
  EXPECT_EQ(done.rfind("Die Werte\n\"Belichtung (s)\",\n\"Licht-PWM\"\nwurden in die Datei", 0), 0u)
      << done;

  // One backup, and both fields in the file.
  const std::string downloads = dir.file("profile/Downloads");
  // Backups are numbered from 1; the missing second backup shows that writing two fields made a
  // single backup.
  EXPECT_TRUE(std::filesystem::exists(downloads + "/job_backup_1.goo"));
  EXPECT_FALSE(std::filesystem::exists(downloads + "/job_backup_2.goo"));
  const testing::Bytes after = testing::read_file(path);
  // The record of layer index 3, the last of the four layers, carries each curve's end value.
  const auto last = static_cast<std::size_t>(goo.record_offset(3));
  // Exposure is read as a big-endian float at its offset in the record and must equal the curve's
  // end, 3.
  EXPECT_EQ(testing::get_f32_be(after, last + static_cast<std::size_t>(goo::kLayerExposure)), 3.0f);
  // The byte after the PWM offset must hold 100, the end of the PWM curve.
  EXPECT_EQ(after[last + static_cast<std::size_t>(goo::kLayerPwm) + 1], 100);
}

// After a recipe is loaded, the curve controls show what the chosen field's curve was computed
// from: the last step's at once, each other step's when its field is chosen.
TEST(RecipeInTheWindow, ChosenFieldShowsTheInputsOfItsCurve) {
  testing::TempDir dir;
  const std::string path = dir.file("job.goo");
  testing::GooFixture goo;
  goo.width = 20;
  goo.height = 10;
  // Six layers give six areas for the area step to scale between.
  goo.layers = testing::uniform_layers(6, 2.5f);
  // Sound images, so that the area step has every area: layer k lights 20 k pixels.
  for (std::uint64_t k = 1; k <= 6; ++k)
    goo.layers[k - 1].runs = testing::encode_runs({{20 * k, 255}, {200 - 20 * k, 0}});
  testing::write_file(path, goo.bytes());
  const std::string recipe = dir.file("r.txt");
  const std::string text =
      "exposure gamma start=30 end=3 from=2 to=5 gamma=2.0\n"
      "pwm steps start=200 end=100 steps=3\n"
      "lift-speed area start=180 end=60 area-of=previous area-max=5000\n";
  testing::write_file(recipe, testing::Bytes(text.begin(), text.end()));

  MainWindow window;
  window.show();
  AppState state;
  ASSERT_TRUE(open_slice_path(state, window, path).done);
  // The area step needs the layer areas, so the test waits up to 15000 ms for them before loading
  // the recipe.
  ASSERT_TRUE(gui_testing::wait_until([&] { return window.areas_done(); }, 15000));
  ASSERT_TRUE(LoadRecipe(state, window, recipe).done);

  struct Case {
    LayerField field;
    CurveType curve;
    CurveFieldTexts texts;
    std::string steps;
    AreaSource area_of;
    std::string area_max;
  };
  // Keys a step leaves out are the job's defaults (layers 1 to 6, gamma 1.0, 5 steps, larger).
  const Case cases[] = {
      {LayerField::lift_speed,
       CurveType::Area,
       {"180", "60", "1", "6", "1.0"},
       "5",
       AreaSource::previous,
       "5000"},
      {LayerField::exposure,
       CurveType::Gamma,
       {"30", "3", "2", "5", "2.0"},
       "5",
       AreaSource::larger,
       ""},
      {LayerField::pwm,
       CurveType::Steps,
       {"200", "100", "1", "6", "1.0"},
       "3",
       AreaSource::larger,
       ""},
  };
  // Lift speed is the recipe's last step and comes first, so its curve must already be shown right
  // after loading, without a choice.
  for (const Case& c : cases) {
    SCOPED_TRACE(field_info(c.field).label);
    // Choosing is skipped for the field already chosen, so the first case checks the state just as
    // loading left it.
    if (c.field != state.chosen.field) {
      ASSERT_TRUE(choose_field(state, window, c.field).done);
    }
    const CommandInputs shown = window.inputs();
    EXPECT_EQ(shown.field, c.field);
    EXPECT_EQ(shown.curve, c.curve);
    EXPECT_EQ(shown.texts, c.texts);
    EXPECT_EQ(shown.steps, c.steps);
    EXPECT_EQ(shown.area_of, c.area_of);
    EXPECT_EQ(shown.area_max, c.area_max);
    // No step in the recipe sets a minimum area, so this stays empty for every field.
    EXPECT_EQ(shown.area_min, "");
  }
}

}  // namespace
}  // namespace lumaskop
