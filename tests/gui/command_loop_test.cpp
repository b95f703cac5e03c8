// The real window driven through the command loop: open a slice file through the dialog, ask
// for a patch without a curve, cancel a second open, and close the window.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <string>
#include <vector>

#include "app/commands.h"
#include "gui_helpers.h"
#include "model/app_state.h"
#include "support/goo_builder.h"
#include "support/sample_job.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

using gui_testing::active_modal;
using gui_testing::control;
using gui_testing::make_active;
using gui_testing::StepDriver;

// What the window showed at one moment.
struct Shown {
  // Set from the window's title bar when the window is looked at.
  std::string title;
  // Stays at -1 until `look` has counted the rows.
  int rows = -1;
  std::vector<std::string> row_cells;  // the cells of the row looked at
  std::vector<std::string> fields;     // start, end, from, to, gamma
  std::string summary;
};

// Takes a snapshot of the window; row cells are collected only when `row` exists. The controls
// with ids 6 to 10 are the five input fields, read in the order listed in `fields`.
Shown look(MainWindow& w, int row) {
  Shown s;
  s.title = w.windowTitle().toStdString();
  QAbstractItemModel* model = qobject_cast<QTableView*>(control(w, kLayerListId))->model();
  s.rows = model->rowCount();
  if (row < s.rows)
    for (int column = 0; column < model->columnCount(); ++column)
      s.row_cells.push_back(model->data(model->index(row, column)).toString().toStdString());
  for (int id = 6; id <= 10; ++id)
    s.fields.push_back(qobject_cast<QLineEdit*>(control(w, id))->text().toStdString());
  s.summary =
      qobject_cast<QPlainTextEdit*>(control(w, kSummaryPanelId))->toPlainText().toStdString();
  return s;
}

// Collects what the steps see while the loop runs, so the checks can run after the loop has
// returned.
struct Run {
  int exit_code = -1;
  bool finished = false;
  std::string dialog_title;
  QStringList dialog_filters;
  Shown after_open;
  std::string message_title;
  std::string message_text;
  Shown after_cancel;
};

// Returns a step that waits until no modal is open, then clicks the button with the given id.
StepDriver::Step click(MainWindow& w, int id) {
  return [&w, id] {
    if (QApplication::activeModalWidget() != nullptr) return false;
    qobject_cast<QPushButton*>(control(w, id))->click();
    return true;
  };
}

// Opens path through the dialog, presses the patch button (no curve yet), starts a second
// open and cancels it, then closes the window; `row` is the list row to record.
Run open_through_window(const std::string& path, int row) {
  Run run;
  MainWindow w;
  w.show();
  AppState state;
  // The gamma field is set before the open; the expected fields keep "1.7", so an open leaves this
  // field alone.
  auto* gamma = qobject_cast<QLineEdit*>(control(w, 10));
  gamma->setText(QStringLiteral("1.7"));

  const std::vector<StepDriver::Step> steps = {
      click(w, kOpenButtonId),
      [&] {
        QFileDialog* dialog = active_modal<QFileDialog>();
        // Waits until the dialog can be made active before typing the path into it.
        if (dialog == nullptr || !make_active(dialog)) return false;
        run.dialog_title = dialog->windowTitle().toStdString();
        run.dialog_filters = dialog->nameFilters();
        gui_testing::type_and_accept(dialog, QString::fromStdString(path));
        return true;
      },
      [&] {
        // Recorded once the areas are known, which the window learns in the background.
        if (QApplication::activeModalWidget() != nullptr || w.windowTitle() == "Lumaskop v6" ||
            !w.areas_done())
          return false;
        run.after_open = look(w, row);
        return true;
      },
      click(w, kPatchButtonId),
      [&] {
        QMessageBox* box = active_modal<QMessageBox>();
        if (box == nullptr || !box->isVisible()) return false;
        run.message_title = box->windowTitle().toStdString();
        run.message_text = box->text().toStdString();
        box->button(QMessageBox::Ok)->click();
        return true;
      },
      click(w, kOpenButtonId),
      [&] {
        QFileDialog* dialog = active_modal<QFileDialog>();
        if (dialog == nullptr || !make_active(dialog)) return false;
        // Rejecting the dialog is the cancelled second open, which must leave the loaded job as it
        // was.
        dialog->reject();
        return true;
      },
      [&] {
        if (QApplication::activeModalWidget() != nullptr) return false;
        run.after_cancel = look(w, row);
        w.close();
        return true;
      },
  };
  // The driver feeds the steps to the window one at a time, and the command loop runs until the
  // last step closes the window.
  StepDriver driver(steps, &w, 30000);
  run.exit_code = run_command_loop(state, w);
  run.finished = driver.finished();
  return run;
}

void expect_run(const Run& run, const Shown& want) {
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.dialog_title, "GOO-Datei waehlen");
  EXPECT_EQ(run.dialog_filters.size(), 2);

  EXPECT_EQ(run.after_open.title, want.title);
  EXPECT_EQ(run.after_open.rows, want.rows);
  EXPECT_EQ(run.after_open.row_cells, want.row_cells);
  EXPECT_EQ(run.after_open.fields, want.fields);
  // Only the start of the summary is compared, because the lines after the file name depend on the
  // job.
  EXPECT_EQ(run.after_open.summary.rfind(want.summary, 0), 0u) << run.after_open.summary;

  EXPECT_EQ(run.message_title, "Hinweis");
  EXPECT_EQ(run.message_text, "Bitte zuerst eine Belichtungskurve berechnen/laden (Vorschau).");

  // The cancelled second open changed nothing.
  EXPECT_EQ(run.after_cancel.title, run.after_open.title);
  EXPECT_EQ(run.after_cancel.rows, run.after_open.rows);
  EXPECT_EQ(run.after_cancel.row_cells, run.after_open.row_cells);
  EXPECT_EQ(run.after_cancel.fields, run.after_open.fields);
  EXPECT_EQ(run.after_cancel.summary, run.after_open.summary);
}

// The fixture's layer 1 is made to differ: its exposure of 2.125 is shown as "2.12" and its pwm of
// 0xFFFF as "-1". Bottom and normal exposure fill the first two fields, and from/to span layers 1
// to 5.
TEST(CommandLoopWindow, OpensAFixtureThroughTheDialogAndEndsWithZero) {
  testing::TempDir dir;
  testing::GooFixture goo;
  goo.layers = testing::uniform_layers(5);
  goo.layers[1].exposure = 2.125f;
  goo.layers[1].pwm = 0xFFFF;
  goo.bottom_exposure = 35.0f;
  goo.normal_exposure = 2.5f;
  const std::string path = dir.file("model.goo");
  testing::write_file(path, goo.bytes());

  Shown want;
  want.title = "Lumaskop v6 - model.goo";
  want.rows = 5;
  // The fixture's layers hold no image, so their area and islands are unknown.
  want.row_cells = {"2", "0.100", "2.12", "1.00", "-1", "-", "-", "-"};
  want.fields = {"35.00", "2.50", "1", "5", "1.7"};
  want.summary = "Lumaskop v6\nDatei: model.goo\n";
  expect_run(open_through_window(path, 1), want);
}

TEST(CommandLoopWindow, OpensTheRealSample) {
  testing::TempDir dir;
  const std::string path = testing::sample_job_copy(dir);
  // The test is skipped when no copy of the sample job can be made.
  if (path.empty()) GTEST_SKIP() << "no sample job";

  Shown want;
  want.title = "Lumaskop v6 - Example_GOO.goo";
  want.rows = 426;
  want.row_cells = {"3", "0.150", "30.94", "0.00", "255", "-", "213.63", ""};
  want.fields = {"35.00", "2.50", "1", "426", "1.7"};
  want.summary = "Lumaskop v6\nDatei: Example_GOO.goo\n";
  expect_run(open_through_window(path, 2), want);
}

// An idle window closed at once still ends the loop with 0 and keeps the bare title.
TEST(CommandLoopWindow, ClosingAnIdleWindowEndsTheLoopWithZero) {
  MainWindow w;
  w.show();
  AppState state;
  StepDriver driver({[&] {
                      w.close();
                      return true;
                    }},
                    &w);
  EXPECT_EQ(run_command_loop(state, w), 0);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(w.windowTitle().toStdString(), "Lumaskop v6");
}

}  // namespace
}  // namespace lumaskop
