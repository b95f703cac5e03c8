// Feedback while a command works: the busy cursor, a window that takes no input but keeps
// drawing, and the progress dialog that can stop the work while it may still stop.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <filesystem>
#include <string>

#include "app/commands.h"
#include "gui_helpers.h"
#include "model/app_state.h"
#include "platform/faults.h"
#include "support/env_guard.h"
#include "support/goo_builder.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

using gui_testing::active_modal;
using gui_testing::control;
using gui_testing::StepDriver;
using gui_testing::wait_until;

Qt::CursorShape override_shape() {
  const QCursor* c = QApplication::overrideCursor();
  return c == nullptr ? Qt::ArrowCursor : c->shape();
}

QDialog* work_dialog(MainWindow& w) { return w.findChild<QDialog*>(QStringLiteral("WorkDialog")); }

QPushButton* cancel_button(QDialog* dialog) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Abbrechen")) return b;
  return nullptr;
}

// Starts a command the way the loop does: a button press, taken by wait_event.
void start_command(MainWindow& w, int id) {
  qobject_cast<QPushButton*>(control(w, id))->click();
  ASSERT_EQ(w.wait_event().control, id);
}

// Reports progress like a long walk would until it is told to stop or the driver is done.
// Returns whether the work was told to stop.
bool work_until(MainWindow& w, const StepDriver& driver, std::int64_t total) {
  for (std::int64_t done = 0; !driver.finished(); done = (done + 1) % total) {
    if (!w.work_progress(done)) return true;
    QThread::msleep(2);
  }
  return false;
}

TEST(WorkFeedback, BusyWindowTakesNoInputShowsProgressAndStopsOnlyWhileItMay) {
  MainWindow w;
  w.show();
  w.activateWindow();
  ASSERT_TRUE(wait_until([&] { return w.isActiveWindow(); }));
  w.set_progress_delay(0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  start_command(w, kPatchButtonId);
  EXPECT_EQ(override_shape(), Qt::WaitCursor);

  // A piece of work that may stop: the dialog shows, the window ignores clicks and keys,
  // Escape asks to stop.
  w.begin_work("Backup wird angelegt...", 1000, true);
  std::string shown_text;
  bool had_cancel = false;
  bool modal = false;
  StepDriver stoppable({[&] {
                         QDialog* d = work_dialog(w);
                         if (d == nullptr || !d->isVisible()) return false;
                         shown_text = d->findChild<QLabel*>()->text().toStdString();
                         had_cancel = cancel_button(d) != nullptr && cancel_button(d)->isVisible();
                         // Not modal: a modal dialog would make the system drop a close of the main
                         // window.
                         modal = d->isModal() || d->windowModality() != Qt::NonModal ||
                                 QGuiApplication::modalWindow() != nullptr;
                         QWidget* report = control(w, kReportButtonId);
                         QTest::mouseClick(report, Qt::LeftButton);
                         QTest::mouseClick(control(w, kChartButtonId), Qt::LeftButton);
                         QTest::keyClick(control(w, 6), Qt::Key_Return);
                         QTest::keyClick(control(w, 6), Qt::Key_O, Qt::ControlModifier);
                         QTest::keyClick(d, Qt::Key_Escape);
                         return true;
                       }},
                       &w);
  EXPECT_TRUE(work_until(w, stoppable, 1000)) << "Escape stopped the work";
  EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("ChartWindow")), nullptr)
      << "the chart button took no click";
  EXPECT_EQ(shown_text, "Backup wird angelegt...");
  EXPECT_TRUE(had_cancel);
  EXPECT_FALSE(modal);

  // Work that can no longer stop: no "Abbrechen", and Escape or closing does nothing.
  w.begin_work("Belichtungszeiten werden geschrieben...", 50, false);
  bool cancel_hidden = false;
  StepDriver unstoppable({[&] {
                            QDialog* d = work_dialog(w);
                            if (d == nullptr || !d->isVisible()) return false;
                            if (d->findChild<QLabel*>()->text() !=
                                QStringLiteral("Belichtungszeiten werden geschrieben..."))
                              return false;
                            cancel_hidden =
                                cancel_button(d) == nullptr || !cancel_button(d)->isVisible();
                            QTest::keyClick(d, Qt::Key_Escape);
                            d->close();
                            return true;
                          },
                          [&] { return work_dialog(w)->isVisible(); }},
                         &w);
  EXPECT_FALSE(work_until(w, unstoppable, 50));
  EXPECT_TRUE(cancel_hidden);

  // A message of the command hides the progress and shows the normal cursor.
  w.end_work();
  EXPECT_FALSE(work_dialog(w)->isVisible());
  Qt::CursorShape in_box = Qt::WaitCursor;
  StepDriver answer({[&] {
                      QMessageBox* box = active_modal<QMessageBox>();
                      if (box == nullptr || !box->isVisible()) return false;
                      in_box = override_shape();
                      box->button(QMessageBox::Ok)->click();
                      return true;
                    }},
                    &w);
  w.show_message("Fertig", "Geschrieben.", MessageButtons::ok);
  EXPECT_EQ(in_box, Qt::ArrowCursor);
  EXPECT_EQ(override_shape(), Qt::WaitCursor);

  // The command ends when the loop waits again: normal cursor, and nothing typed or clicked
  // meanwhile was kept for later.
  QTimer::singleShot(0, &w, [&w] { w.close(); });
  EXPECT_EQ(w.wait_event().kind, EventKind::close_requested);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(WorkFeedback, LongOpenThroughTheLoopShowsItsProgressAndEndsIdle) {
  testing::TempDir dir;
  testing::GooFixture goo;
  goo.layers = testing::uniform_layers(3 * kLayerProgressStep);
  const std::string path = dir.file("big.goo");
  testing::write_file(path, goo.bytes());

  MainWindow w;
  w.show();
  w.set_progress_delay(0);
  AppState state;
  StepDriver driver({gui_testing::answer_file_dialog(QString::fromStdString(path)),
                     [&] {
                       if (w.windowTitle() != QStringLiteral("Lumaskop v6 - big.goo")) return false;
                       w.close();
                       return true;
                     }},
                    &w, 30000);
  qobject_cast<QPushButton*>(control(w, kOpenButtonId))->click();
  EXPECT_EQ(run_command_loop(state, w), 0);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(state.layer_count, 3 * kLayerProgressStep);
  ASSERT_NE(work_dialog(w), nullptr) << "the progress was shown";
  EXPECT_FALSE(work_dialog(w)->isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Presses the patch button and runs the command loop until command_over is set and the
// command has ended, pressing OK in any message box on the way; returns the box's title, or
// "" when none came.
QString patch_through_the_loop(MainWindow& w, AppState& state, bool& command_over) {
  QString title;
  StepDriver driver({[&] {
                      if (auto* box = active_modal<QMessageBox>()) {
                        title = box->windowTitle();
                        box->button(QMessageBox::Ok)->click();
                      }
                      if (!command_over || QApplication::overrideCursor() != nullptr) return false;
                      w.close();
                      return true;
                    }},
                    &w, 30000);
  qobject_cast<QPushButton*>(control(w, kPatchButtonId))->click();
  EXPECT_EQ(run_command_loop(state, w), 0);
  EXPECT_TRUE(driver.finished());
  return title;
}

// A 100-layer job in a folder of its own that is also the output folder's home.
struct PatchJob {
  testing::TempDir dir;
  testing::EnvGuard env;
  std::string path = dir.file("job.goo");
  testing::Bytes original;
  std::string downloads = dir.file("Downloads");

  PatchJob() {
    env.set("USERPROFILE", dir.path());
    testing::GooFixture goo;
    goo.layers = testing::uniform_layers(100);
    original = goo.bytes();
    testing::write_file(path, original);
  }
};

TEST(WorkFeedback, PatchCanBeStoppedDuringItsBackupButNotOnceItWrites) {
  using platform::faults::Op;
  const PatchJob job;
  const std::string& path = job.path;
  const testing::Bytes& original = job.original;
  const std::string& downloads = job.downloads;

  MainWindow w;
  w.show();
  w.set_progress_delay(0);
  AppState state;
  ASSERT_TRUE(open_slice_path(state, w, path).done);
  state.preview.assign(state.preview.size(), 7.5f);
  state.preview_valid = true;

  // "Abbrechen" pressed while the backup is flushed: no message, no backup, no byte written.
  bool stopped = false;
  platform::faults::run_before(Op::sync_dir, 1, [&] {
    QDialog* d = work_dialog(w);
    ASSERT_TRUE(d != nullptr && d->isVisible());
    ASSERT_TRUE(cancel_button(d)->isVisible());
    cancel_button(d)->click();
    stopped = true;
  });
  EXPECT_EQ(patch_through_the_loop(w, state, stopped), QString());
  platform::faults::reset();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(testing::read_file(path), original);
  EXPECT_TRUE(std::filesystem::is_empty(downloads));
  EXPECT_EQ(state.layers[0].exposure, 2.5f);

  // Once the first byte goes into the job, the dialog offers no way to stop, and Escape or
  // closing it does not stop the patch.
  bool writing = false;
  QString text;
  bool cancel_shown = true;
  platform::faults::run_before(Op::write, 1, [&] {
    QDialog* d = work_dialog(w);
    ASSERT_TRUE(d != nullptr && d->isVisible());
    text = d->findChild<QLabel*>()->text();
    cancel_shown = cancel_button(d)->isVisible();
    QTest::keyClick(d, Qt::Key_Escape);
    d->close();
    writing = true;
  });
  EXPECT_EQ(patch_through_the_loop(w, state, writing), QStringLiteral("Fertig"));
  platform::faults::reset();
  EXPECT_EQ(text, QStringLiteral("Belichtungszeiten werden geschrieben..."));
  EXPECT_FALSE(cancel_shown);
  EXPECT_EQ(testing::read_file(downloads + "/job_backup_1.goo"), original);
  EXPECT_NE(testing::read_file(path), original);
  EXPECT_EQ(state.layers[0].exposure, 7.5f);
  EXPECT_FALSE(work_dialog(w)->isVisible());
}

// A close asked for while a command works is kept: work that may stop stops, work that may
// not runs to its end, and the loop ends as soon as the command has, with nothing more asked.
TEST(WorkFeedback, CloseDuringWorkEndsTheProgramOnceTheWorkEndedSafely) {
  using platform::faults::Op;
  const PatchJob job;
  const std::string& path = job.path;
  const testing::Bytes& original = job.original;

  struct Case {
    const char* name;
    Op op;                // where the close comes
    bool patched;         // whether the job was written
    const char* message;  // the message the command still shows, or ""
  };
  const Case cases[] = {
      {"during the backup: stops, nothing written", Op::sync_dir, false, ""},
      {"while writing: runs to its end", Op::write, true, "Fertig"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_file(path, original);
    MainWindow w;
    w.show();
    w.set_progress_delay(0);
    AppState state;
    ASSERT_TRUE(open_slice_path(state, w, path).done);
    state.preview.assign(state.preview.size(), 7.5f);
    state.preview_valid = true;

    bool closed = false;
    platform::faults::run_before(c.op, 1, [&] {
      ASSERT_NE(QApplication::overrideCursor(), nullptr) << "the command works";
      EXPECT_EQ(QGuiApplication::modalWindow(), nullptr) << "nothing blocks the close";
      w.close();
      closed = true;
    });
    QString title;
    StepDriver driver({[&] {
                        if (auto* box = active_modal<QMessageBox>()) {
                          title = box->windowTitle();
                          box->button(QMessageBox::Ok)->click();
                        }
                        return false;  // only answers; the loop must end by itself
                      }},
                      nullptr, 5000);
    qobject_cast<QPushButton*>(control(w, kPatchButtonId))->click();
    EXPECT_EQ(run_command_loop(state, w), 0);
    platform::faults::reset();
    EXPECT_TRUE(closed);
    EXPECT_EQ(title, QString::fromLatin1(c.message));
    EXPECT_EQ(testing::read_file(path) != original, c.patched);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

// The progress of an open names the file it reads, not the job loaded before.
TEST(WorkFeedback, OpenProgressNamesTheFileBeingOpened) {
  testing::TempDir dir;
  testing::GooFixture goo;
  goo.layers = testing::uniform_layers(3);
  const std::string first = dir.file("first.goo");
  testing::write_file(first, goo.bytes());
  goo.layers = testing::uniform_layers(3 * kLayerProgressStep);
  const std::string second = dir.file("second.goo");
  testing::write_file(second, goo.bytes());

  MainWindow w;
  w.show();
  AppState state;
  ASSERT_TRUE(open_slice_path(state, w, first).done);
  w.set_progress_delay(0);
  ASSERT_TRUE(open_slice_path(state, w, second).done);
  QDialog* d = work_dialog(w);
  ASSERT_NE(d, nullptr) << "the progress was shown";
  const QString text = d->findChild<QLabel*>()->text();
  const QString title = d->windowTitle();
  EXPECT_TRUE(text.contains(QString::fromStdString(second))) << text.toStdString();
  EXPECT_FALSE(title.contains(QStringLiteral("first.goo"))) << title.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("first.goo")));
}

}  // namespace
}  // namespace lumaskop
