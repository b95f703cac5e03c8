// The window's way back through the backups, driven through the command loop: the two buttons
// wait for a backup of the loaded job, the changes show as a list, and a restore asks, puts
// the backup back and shows the job as it is then.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands.h"
#include "gui_helpers.h"
#include "model/app_state.h"
#include "slice/goo_layout.h"
#include "support/env_guard.h"
#include "support/goo_builder.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

using gui_testing::active_modal;
using gui_testing::control;
using gui_testing::StepDriver;

// Finds the control with the given id; the cast yields null if that control is not a push button.
QPushButton* button(MainWindow& w, int id) { return qobject_cast<QPushButton*>(control(w, id)); }

// Returns a step that reports false, so the driver tries again, while a modal is open or the
// button is still disabled; this lets it wait until the buttons have noticed the backup.
StepDriver::Step click(MainWindow& w, int id) {
  return [&w, id] {
    if (QApplication::activeModalWidget() != nullptr || !button(w, id)->isEnabled()) return false;
    button(w, id)->click();
    return true;
  };
}

// Answers the next message box with `which` after recording its text.
StepDriver::Step answer(QMessageBox::StandardButton which, std::string* text = nullptr) {
  // Returns a step that waits for a visible message box. It records the text before clicking,
  // because the click closes the box.
  return [which, text] {
    QMessageBox* box = active_modal<QMessageBox>();
    if (box == nullptr || !box->isVisible()) return false;
    if (text != nullptr) *text = box->text().toStdString();
    box->button(which)->click();
    return true;
  };
}

// Reads the text shown in column 2 of the given row of the layer list.
std::string exposure_cell(MainWindow& w, int row) {
  QAbstractItemModel* model = qobject_cast<QTableView*>(control(w, kLayerListId))->model();
  return model->data(model->index(row, 2)).toString().toStdString();
}

// USERPROFILE is pointed at the temporary folder, so the backups are looked for in its Downloads
// folder. The job file holds the patched bytes, with layer 1 at 7.0 s, while the backup holds the
// original bytes, with every layer at 2.5 s.
TEST(BackupWindow, ShowsAndRestoresTheNewestBackupOnlyWhenThereIsOne) {
  testing::TempDir dir;
  testing::EnvGuard env;
  env.set("USERPROFILE", dir.path());
  const std::string downloads = dir.file("Downloads");
  std::filesystem::create_directory(downloads);
  testing::GooFixture f;
  f.layers = testing::uniform_layers(3, 2.5f);
  const testing::Bytes original = f.bytes();
  f.layers[1].exposure = 7.0f;
  const testing::Bytes patched = f.bytes();
  const std::string job = dir.file("job.goo");
  testing::write_file(job, patched);

  MainWindow w;
  w.show();
  AppState state;
  ASSERT_TRUE(open_slice_path(state, w, job).done);

  QString tooltip_before;
  bool enabled_before = true;
  std::string changes_heading;
  std::string changes;
  std::string question;
  std::string done;
  std::string cell_after;
  const std::vector<StepDriver::Step> steps = {
      [&] {
        // The loop waits for the first event: the buttons know there is no backup yet.
        if (QApplication::activeModalWidget() != nullptr) return false;
        // The buttons' state is taken before any backup exists; the backup is then written while
        // the loop runs, and the buttons learn of it only at the end of the next command.
        enabled_before = button(w, kShowChangesButtonId)->isEnabled() ||
                         button(w, kRestoreButtonId)->isEnabled();
        tooltip_before = button(w, kRestoreButtonId)->toolTip();
        testing::write_file(downloads + "/job_backup_1.goo", original);
        return true;
      },
      // Any command ends with the buttons brought up to date.
      click(w, kReportButtonId),
      answer(QMessageBox::Ok),
      click(w, kShowChangesButtonId),
      [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The changes dialog is recognised by its object name and is skipped until it is the
        // active modal.
        if (dialog == nullptr || dialog->objectName() != "LinesDialog") return false;
        changes = dialog->findChild<QPlainTextEdit*>("LinesList")->toPlainText().toStdString();
        // The text of every label is joined, so the heading is found without knowing which label
        // holds it.
        for (QLabel* l : dialog->findChildren<QLabel*>())
          changes_heading += l->text().toStdString();
        dialog->reject();
        return true;
      },
      click(w, kRestoreButtonId),
      answer(QMessageBox::Yes, &question),
      answer(QMessageBox::Ok, &done),
      [&] {
        // The list is read only after the done message has closed; closing the window ends the
        // command loop.
        if (QApplication::activeModalWidget() != nullptr) return false;
        cell_after = exposure_cell(w, 1);
        w.close();
        return true;
      },
  };
  StepDriver driver(steps, &w, 30000);
  EXPECT_EQ(run_command_loop(state, w), 0);
  EXPECT_TRUE(driver.finished());

  // Both buttons were disabled while no backup existed.
  EXPECT_FALSE(enabled_before);
  EXPECT_EQ(tooltip_before.toStdString(), "Keine Sicherung von job gefunden in " + downloads + "/");
  // The one changed layer, index 1, is listed as "Schicht 2", its 1-based number.
  EXPECT_EQ(changes, "Schicht 2: Belichtung (s): 2.50 -> 7.00\n");
  EXPECT_NE(changes_heading.find("1 Unterschied (Header: 0, Schichten: 1, Bilder: 0)."),
            std::string::npos)
      << changes_heading;
  EXPECT_NE(question.find("Schicht 2: Belichtung (s): 2.50 -> 7.00"), std::string::npos)
      << question;
  EXPECT_EQ(done.rfind("Die Sicherung wurde in die Datei zurueckgespielt:", 0), 0u) << done;
  EXPECT_EQ(testing::read_file(job), original);
  // The restore first keeps the patched job as the next-numbered backup, then writes the original
  // bytes back into the job.
  EXPECT_EQ(testing::read_file(downloads + "/job_backup_2.goo"), patched);
  EXPECT_EQ(cell_after, "2.50");
}

}  // namespace
}  // namespace lumaskop
