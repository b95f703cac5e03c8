// The chart window: the "Diagramm..." button opens it beside the main window, it follows
// every list refresh and shows the layer under the mouse.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <string>

#include "app/commands.h"
#include "gui/gui_helpers.h"
#include "model/app_state.h"
#include "support/goo_builder.h"
#include "ui/chart_window.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

void move_mouse(QWidget* target, QPointF at) {
  QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(target, &move);
}

TEST(ChartGui, ButtonOpensAChartThatFollowsACompute) {
  testing::TempDir dir;
  testing::GooFixture goo;
  goo.layers = testing::uniform_layers(8, 7.5f);
  goo.layers[0].exposure = 35;
  const std::string path = dir.file("job.goo");
  testing::write_file(path, goo.bytes());

  MainWindow window;
  window.show();
  AppState state;
  ASSERT_TRUE(open_slice_path(state, window, path).done);

  auto* button = window.findChild<QPushButton*>(QStringLiteral("ChartButton"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text().toStdString(), "Diagramm...");
  EXPECT_EQ(window.findChild<ChartWindow*>(), nullptr);
  button->click();
  auto* chart = window.findChild<ChartWindow*>();
  ASSERT_NE(chart, nullptr);
  ASSERT_TRUE(gui_testing::wait_until([&] { return chart->isVisible(); }));
  EXPECT_TRUE(chart->isWindow());
  EXPECT_EQ(chart->windowModality(), Qt::NonModal);
  EXPECT_LT(chart->minimumWidth(), chart->maximumWidth());  // the user may resize it
  ASSERT_EQ(chart->drawing().series.size(), 1u);
  EXPECT_GE(chart->drawing().y_max, 35.0);

  // The chart stays open while the main window runs a compute, and then shows the new times.
  auto* compute = window.findChild<QPushButton*>(QStringLiteral("ComputeButton"));
  ASSERT_NE(compute, nullptr);
  gui_testing::StepDriver driver(
      {[&] {
         compute->click();
         return true;
       },
       [&] {
         if (chart->drawing().series.size() != 2) return false;
         window.close();
         return true;
       }},
      &window);
  EXPECT_EQ(run_command_loop(state, window), 0);
  EXPECT_TRUE(driver.finished());
  EXPECT_TRUE(chart->isVisible());
  EXPECT_EQ(chart->drawing().legend[1].name, "Belichtung neu (s)");

  // Under the mouse: the layer number and both of its times.
  const ChartDrawing& d = chart->drawing();
  move_mouse(chart, QPointF(chart_x(d, 2), (d.top + d.bottom) / 2));
  EXPECT_EQ(chart->hover_text().toStdString(),
            "Schicht 2   Belichtung alt (s): 7.50   Belichtung neu (s): 30.36");
  move_mouse(chart, QPointF(d.left - 10, d.top));
  EXPECT_EQ(chart->hover_text().toStdString(), "");

  // The button brings the same window back instead of opening a second one.
  chart->hide();
  button->click();
  EXPECT_TRUE(chart->isVisible());
  EXPECT_EQ(window.findChildren<ChartWindow*>().size(), 1);
}

}  // namespace
}  // namespace lumaskop
