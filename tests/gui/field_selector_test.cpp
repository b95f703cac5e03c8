// The value selector of the real window: choosing a field makes the list's old and new
// columns, the curve's start and end and the summary follow it, and writing a field whose delay
// mode does not fit asks first.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <string>
#include <vector>

#include "app/commands.h"
#include "gui/gui_helpers.h"
#include "model/app_state.h"
#include "support/env_guard.h"
#include "support/goo_builder.h"
#include "support/system.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

using gui_testing::active_modal;
using gui_testing::send_key;

// Returns the horizontal header text of the given column of the list.
std::string header_text(QTableView* list, int column) {
  return list->model()->headerData(column, Qt::Horizontal).toString().toStdString();
}

// Returns the displayed text of one column, row by row from the top.
std::vector<std::string> column_texts(QTableView* list, int column) {
  std::vector<std::string> out;
  const QAbstractItemModel* model = list->model();
  for (int row = 0; row < model->rowCount(); ++row)
    out.push_back(model->data(model->index(row, column)).toString().toStdString());
  return out;
}

// Four layers whose wait before lift is 1, 2, 3, 4 s (header: 8 s bottom, 3 s normal), in
// delay mode 0, where the waits do not act.
testing::Bytes waits_job() {
  testing::GooFixture goo;
  goo.layers = testing::uniform_layers(4, 2.5f);
  goo.dynamic_exposure_delay = 0;
  // The layout is built first, then single values are overwritten at their byte offsets as
  // big-endian floats. Layer k gets k + 1 s, so the four layers hold 1, 2, 3 and 4, which sum to
  // 10.
  testing::Bytes bytes = goo.bytes();
  for (std::size_t k = 0; k < 4; ++k) {
    testing::put_f32_be(bytes,
                        static_cast<std::size_t>(goo.record_offset(k) + goo::kLayerWaitBeforeLift),
                        static_cast<float>(k + 1));
  }
  testing::put_f32_be(bytes, goo::kBottomWaitBeforeLift, 8.0f);
  testing::put_f32_be(bytes, goo::kWaitBeforeLift, 3.0f);
  return bytes;
}

class FieldSelector : public ::testing::TestWithParam<Answer> {};

TEST_P(FieldSelector, ChosenFieldFollowsListCurveAndDelayModeQuestion) {
  const bool yes = GetParam() == Answer::yes;
  testing::TempDir dir;
  ASSERT_TRUE(testing::make_dir(dir.file("profile")));
  // For this test, USERPROFILE points at an empty "profile" folder created inside dir.
  testing::EnvGuard env;
  env.set("USERPROFILE", dir.file("profile"));
  const std::string path = dir.file("job.goo");
  // The original bytes are kept so the No answer can be checked as leaving the file untouched.
  const testing::Bytes original = waits_job();
  testing::write_file(path, original);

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
  auto* summary = window.findChild<QPlainTextEdit*>(QStringLiteral("SummaryPanel"));
  ASSERT_TRUE(list && box && start && end && compute && patch && summary);
  ASSERT_EQ(box->count(), static_cast<int>(kLayerFieldCount));
  EXPECT_EQ(box->currentText().toStdString(), "Belichtung (s)");
  EXPECT_EQ(header_text(list, 2), "Belichtung alt (s)");
  // The exposure column is saved so it can be compared after switching back to the exposure.
  const std::vector<std::string> exposures = column_texts(list, 2);

  std::string question;
  // The steps run in order. Each one returns false to be tried again until the window has reached
  // the state it waits for.
  gui_testing::StepDriver driver(
      {[&] {
         // The user picks "Warten vor Anheben (s)" with the keyboard: two entries down.
         box->setFocus();
         send_key(box, Qt::Key_Down);
         send_key(box, Qt::Key_Down);
         return true;
       },
       [&] {
         if (header_text(list, 2) != "Warten vor Anheben (s) alt") return false;
         EXPECT_EQ(header_text(list, 5), "Warten vor Anheben (s) neu");
         EXPECT_EQ(column_texts(list, 2),
                   (std::vector<std::string>{"1.00", "2.00", "3.00", "4.00"}));
         // Start and end come from the header's bottom and normal waits, 8 and 3. The summary adds
         // up the four layers: 1 + 2 + 3 + 4 = 10.
         EXPECT_EQ(start->text().toStdString(), "8.00");
         EXPECT_EQ(end->text().toStdString(), "3.00");
         EXPECT_TRUE(
             summary->toPlainText().contains(QStringLiteral("Summe Warten vor Anheben (s): 10.0")));
         start->setText(QStringLiteral("2"));
         end->setText(QStringLiteral("5"));
         // A linear curve from 2 to 5 over four layers gives 2 + 3k / 3 for k = 0 to 3, that is 2,
         // 3, 4 and 5.
         compute->click();
         return true;
       },
       [&] {
         if (column_texts(list, 5) != std::vector<std::string>{"2.00", "3.00", "4.00", "5.00"})
           return false;
         // The file is in delay mode 0, so writing first brings up the question box.
         patch->click();
         return true;
       },
       [&] {
         QMessageBox* ask = active_modal<QMessageBox>();
         // Requiring a Yes button tells the question apart from any other box.
         if (ask == nullptr || ask->button(QMessageBox::Yes) == nullptr) return false;
         question = ask->text().toStdString();
         ask->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
         return true;
       },
       [&] {
         // Only after Yes does a "Fertig" box follow the write. After No this step has nothing to
         // wait for.
         if (yes) {
           QMessageBox* done = active_modal<QMessageBox>();
           if (done == nullptr || done->windowTitle() != QStringLiteral("Fertig")) return false;
           done->button(QMessageBox::Ok)->click();
         }
         return true;
       },
       [&] {
         // The step waits until every box is gone before switching back.
         if (active_modal<QMessageBox>() != nullptr) return false;
         // Back to the exposure: its column and curve inputs are as they were.
         box->setFocus();
         // Home selects the first entry, the exposure.
         send_key(box, Qt::Key_Home);
         return true;
       },
       [&] {
         if (header_text(list, 2) != "Belichtung alt (s)") return false;
         EXPECT_EQ(column_texts(list, 2), exposures);
         // No exposure curve was computed, so every new value shows "-".
         EXPECT_EQ(column_texts(list, 5), std::vector<std::string>(4, "-"));
         // Closing the window ends run_command_loop below.
         window.close();
         return true;
       }},
      &window);
  EXPECT_EQ(run_command_loop(state, window), 0);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(question,
            "Die Datei steht auf Verzoegerungsmodus 0; diese Werte wirken nur mit Modus 1. "
            "Modus auf 1 umstellen und schreiben?");

  const testing::Bytes after = testing::read_file(path);
  if (!yes) {
    // After No, the file must be byte-for-byte the original.
    EXPECT_TRUE(after == original);
    return;
  }
  EXPECT_EQ(after[goo::kDelayMode], 1);
  // A second fixture with the same layers yields the same record offsets. The last layer must then
  // hold the curve's end value 5.
  testing::GooFixture layout;
  layout.layers = testing::uniform_layers(4, 2.5f);
  EXPECT_EQ(testing::get_f32_be(after, static_cast<std::size_t>(layout.record_offset(3) +
                                                                goo::kLayerWaitBeforeLift)),
            5.0f);
}

// The name suffix turns the Answer into "Yes" or "No" in the test's name.
INSTANTIATE_TEST_SUITE_P(Answers, FieldSelector, ::testing::Values(Answer::yes, Answer::no),
                         [](const auto& info) {
                           return std::string(info.param == Answer::yes ? "Yes" : "No");
                         });

}  // namespace
}  // namespace lumaskop
