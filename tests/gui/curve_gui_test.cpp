// The curve inputs typed into the real window reach the compute command, and the list's last
// column shows the result.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QTableView>
#include <string>
#include <vector>

#include "app/commands.h"
#include "gui/gui_helpers.h"
#include "model/app_state.h"
#include "support/goo_builder.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

// Replaces the field's text key by key, as a user who selected it all and typed.
void type_into(QLineEdit* field, const QString& text) {
  // Focusing the field and selecting all of it lets the first key replace the whole text; the
  // characters then go through the field's own key handling instead of `setText`.
  field->setFocus();
  field->selectAll();
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(field, &release);
  }
}

// Collects the text of column 5 for every row, the column that shows the computed exposure.
std::vector<std::string> last_column(QTableView* list) {
  std::vector<std::string> out;
  const QAbstractItemModel* model = list->model();
  for (int row = 0; row < model->rowCount(); ++row)
    out.push_back(model->data(model->index(row, 5)).toString().toStdString());
  return out;
}

TEST(CurveGui, TypedInputsFillTheLastColumn) {
  testing::TempDir dir;
  testing::GooFixture goo;
  goo.layers = testing::uniform_layers(8, 7.5f);
  const std::string path = dir.file("job.goo");
  testing::write_file(path, goo.bytes());

  MainWindow window;
  window.show();
  AppState state;
  ASSERT_TRUE(open_slice_path(state, window, path).done);

  auto* list = window.findChild<QTableView*>(QStringLiteral("LayerList"));
  auto* box = window.findChild<QComboBox*>(QStringLiteral("CurveTypeBox"));
  auto* compute = window.findChild<QPushButton*>(QStringLiteral("ComputeButton"));
  ASSERT_NE(list, nullptr);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(compute, nullptr);
  // The gamma field takes input once the gamma curve is chosen.
  box->setCurrentIndex(static_cast<int>(CurveType::Gamma));
  const char* names[] = {"StartTimeField", "EndTimeField", "FromLayerField", "ToLayerField",
                         "GammaField"};
  const char* typed[] = {"10", "2", "2", "6", "2"};
  for (int i = 0; i < 5; ++i) {
    auto* field = window.findChild<QLineEdit*>(QString::fromLatin1(names[i]));
    ASSERT_NE(field, nullptr) << names[i];
    type_into(field, QString::fromLatin1(typed[i]));
    EXPECT_EQ(field->text().toStdString(), typed[i]);
  }
  // Before any compute, every row of the last column shows "-".
  ASSERT_EQ(last_column(list), std::vector<std::string>(8, "-"));

  // The expected cells follow start - (start - end) * t^gamma, with t = (layer - from) / (to -
  // from). For layer 4, t = 2/4 = 0.5, so 10 - 8 * 0.25 = 8.00. Layer 1 lies before the range and
  // keeps 7.50, and layers 7 and 8 stay at the end value, 2.00.
  const std::vector<std::string> want = {"7.50", "10.00", "9.50", "8.00",
                                         "5.50", "2.00",  "2.00", "2.00"};
  gui_testing::StepDriver driver({[&] {
                                    compute->click();
                                    return true;
                                  },
                                  [&] {
                                    // The step waits until the compute has refreshed the list,
                                    // then closes the window to end the loop.
                                    if (last_column(list) != want) return false;
                                    window.close();
                                    return true;
                                  }},
                                 &window);
  EXPECT_EQ(run_command_loop(state, window), 0);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(last_column(list), want);
  // A successful compute leaves the preview marked as valid.
  EXPECT_TRUE(state.preview_valid);
}

// The steps curve chosen in the box, its count typed into its field: the list shows the ladder
// and the summary lists its bands.
TEST(CurveGui, StepsCurveFillsTheListAndListsItsBands) {
  testing::TempDir dir;
  testing::GooFixture goo;
  goo.layers = testing::uniform_layers(6, 7.5f);
  const std::string path = dir.file("job.goo");
  testing::write_file(path, goo.bytes());

  MainWindow window;
  window.show();
  AppState state;
  ASSERT_TRUE(open_slice_path(state, window, path).done);
  auto* list = window.findChild<QTableView*>(QStringLiteral("LayerList"));
  auto* box = window.findChild<QComboBox*>(QStringLiteral("CurveTypeBox"));
  auto* steps = window.findChild<QLineEdit*>(QStringLiteral("StepsField"));
  auto* summary = window.findChild<QPlainTextEdit*>(QStringLiteral("SummaryPanel"));
  ASSERT_NE(list, nullptr);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(steps, nullptr);
  ASSERT_NE(summary, nullptr);
  // From/to are left at their defaults, so the three steps spread over all six layers: two layers
  // each at 3, 6 and 9 s.
  type_into(window.findChild<QLineEdit*>(QStringLiteral("StartTimeField")), QStringLiteral("3"));
  type_into(window.findChild<QLineEdit*>(QStringLiteral("EndTimeField")), QStringLiteral("9"));
  box->setCurrentIndex(static_cast<int>(CurveType::Steps));
  // The steps field must be enabled once the steps curve is chosen, before its count can be typed.
  ASSERT_TRUE(steps->isEnabled());
  type_into(steps, QStringLiteral("3"));

  // The compute command is called directly rather than through the command loop.
  ASSERT_TRUE(ComputeCurve(state, window, window.inputs()).done);
  EXPECT_EQ(last_column(list),
            (std::vector<std::string>{"3.00", "3.00", "6.00", "6.00", "9.00", "9.00"}));
  const std::string text = summary->toPlainText().toStdString();
  EXPECT_NE(text.find("\nStufen der Vorschau: 3\nStufe 1: Schichten 1-2, "), std::string::npos)
      << text;
  EXPECT_NE(text.find(", 9.00 s"), std::string::npos) << text;
}

TEST(CurveGui, ANewJobStartsAtItsFirstLayerARefreshKeepsThePlace) {
  testing::TempDir dir;
  testing::GooFixture goo;
  // 2000 layers make the list tall enough to scroll.
  goo.layers = testing::uniform_layers(2000, 7.5f);
  testing::write_file(dir.file("first.goo"), goo.bytes());
  goo.layers = testing::uniform_layers(1500, 3.0f);
  testing::write_file(dir.file("second.goo"), goo.bytes());

  MainWindow window;
  window.show();
  AppState state;
  ASSERT_TRUE(open_slice_path(state, window, dir.file("first.goo")).done);
  auto* list = window.findChild<QTableView*>(QStringLiteral("LayerList"));
  ASSERT_NE(list, nullptr);
  QScrollBar* bar = list->verticalScrollBar();
  list->scrollToBottom();
  // Pending events are processed so that the scroll bar reaches its final value before it is read.
  QApplication::processEvents();
  const int place = bar->value();
  ASSERT_GT(place, 0);

  // A compute on the same job refreshes the list and must keep the scroll place.
  ASSERT_TRUE(ComputeCurve(state, window, window.inputs()).done);  // the same job's list refreshed
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), place);

  // Opening another job must move the list back to its top, with row 0 visible in the first line.
  ASSERT_TRUE(open_slice_path(state, window, dir.file("second.goo")).done);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(list->indexAt(QPoint(1, 1)).row(), 0);
}

}  // namespace
}  // namespace lumaskop
