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

std::vector<std::string> column_texts(QTableView* list, int column) {
  std::vector<std::string> out;
  const QAbstractItemModel* model = list->model();
  for (int row = 0; row < model->rowCount(); ++row)
    out.push_back(model->data(model->index(row, column)).toString().toStdString());
  return out;
}

std::string header_text(QTableView* list, int column) {
  return list->model()->headerData(column, Qt::Horizontal).toString().toStdString();
}

// The user picks a field in the selector.
void choose(QComboBox* box, LayerField field) {
  box->setCurrentIndex(static_cast<int>(field));
  Q_EMIT box->activated(static_cast<int>(field));
}

TEST(RecipeInTheWindow, WritesEveryComputedFieldUnderOneBackup) {
  testing::TempDir dir;
  ASSERT_TRUE(testing::make_dir(dir.file("profile")));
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
  EXPECT_EQ(pending->text().toStdString(), "");

  const std::vector<std::string> exposure_curve = {"30.00", "21.00", "12.00", "3.00"};
  std::string both_pending;
  std::string question;
  std::string done;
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
         if (header_text(list, 2) != "Licht-PWM alt") return false;
         start->setText(QStringLiteral("200"));
         end->setText(QStringLiteral("100"));
         compute->click();
         return true;
       },
       [&] {
         if (column_texts(list, 5) != std::vector<std::string>{"200", "167", "133", "100"})
           return false;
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
         if (active_modal<QMessageBox>() != nullptr) return false;
         window.close();
         return true;
       }},
      &window);
  EXPECT_EQ(run_command_loop(state, window), 0);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(both_pending, "Berechnete Vorschau zum Schreiben: \"Belichtung (s)\", \"Licht-PWM\"");
  EXPECT_EQ(question,
            "Diese Werte werden mit einem Backup in die Datei geschrieben:\n"
            "\"Belichtung (s)\"\n\"Licht-PWM\"\n\nJetzt schreiben?");
  EXPECT_NE(done.find("\"Belichtung (s)\", \"Licht-PWM\""), std::string::npos) << done;

  // One backup, and both fields in the file.
  const std::string downloads = dir.file("profile/Downloads");
  EXPECT_TRUE(std::filesystem::exists(downloads + "/job_backup_1.goo"));
  EXPECT_FALSE(std::filesystem::exists(downloads + "/job_backup_2.goo"));
  const testing::Bytes after = testing::read_file(path);
  const auto last = static_cast<std::size_t>(goo.record_offset(3));
  EXPECT_EQ(testing::get_f32_be(after, last + static_cast<std::size_t>(goo::kLayerExposure)), 3.0f);
  EXPECT_EQ(after[last + static_cast<std::size_t>(goo::kLayerPwm) + 1], 100);
}

}  // namespace
}  // namespace lumaskop
