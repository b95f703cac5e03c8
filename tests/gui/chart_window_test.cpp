// The chart window: the "Diagramm..." button opens it beside the main window, it follows
// every list refresh and shows the layer under the mouse.

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <string>
#include <vector>

#include "analysis/areas.h"
#include "app/commands.h"
#include "common/text.h"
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
  gui_testing::StepDriver driver({[&] {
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

TEST(ChartGui, AreaAxisFollowsTheWalkAndLeavesAGapForAnUnreadableLayer) {
  testing::TempDir dir;
  // 10 x 4 pixels: lit, half lit with a grey edge, damaged (too few pixels), lit, black.
  testing::GooFixture goo;
  goo.width = 10;
  goo.height = 4;
  goo.layers = testing::uniform_layers(5, 7.5f);
  const std::vector<std::vector<testing::ImageRun>> images = {
      {{40, 255}}, {{18, 0}, {2, 128}, {20, 255}}, {{1, 255}}, {{40, 255}}, {{40, 0}}};
  for (std::size_t i = 0; i < images.size(); ++i)
    goo.layers[i].runs = testing::encode_runs(images[i]);
  const std::string path = dir.file("areas.goo");
  testing::write_file(path, goo.bytes());

  MainWindow window;
  window.show();
  // Opened before any job: nothing known, no area axis.
  window.findChild<QPushButton*>(QStringLiteral("ChartButton"))->click();
  auto* chart = window.findChild<ChartWindow*>();
  ASSERT_NE(chart, nullptr);
  EXPECT_FALSE(chart->drawing().area.has_value());

  AppState state;
  ASSERT_TRUE(open_slice_path(state, window, path).done);
  ASSERT_TRUE(gui_testing::wait_until([&] { return window.areas_done(); }));
  const ChartDrawing& d = chart->drawing();
  ASSERT_TRUE(d.area.has_value());
  EXPECT_EQ(d.area->title, "Flaeche (mm2)");
  ASSERT_EQ(d.series.size(), 1u) << "the exposures keep their own series";
  const double full = layer_area_mm2(40 * 255, state.header);
  EXPECT_GE(d.area->y_max, full);
  // Layers 1-2 and 4-5, broken at the damaged layer 3.
  ASSERT_EQ(d.area->series.lines.size(), 2u);
  EXPECT_DOUBLE_EQ(d.area->series.lines[0].front().y, chart_area_y(d, full));
  EXPECT_DOUBLE_EQ(d.area->series.lines[1].front().x, chart_x(d, 4));

  // Under the mouse: the layer's area with its times; none for the damaged layer.
  move_mouse(chart, QPointF(chart_x(d, 2), (d.top + d.bottom) / 2));
  EXPECT_EQ(
      chart->hover_text().toStdString(),
      "Schicht 2   Belichtung alt (s): 7.50   Belichtung neu (s): -   Flaeche (mm2): " +
          format_decimal(static_cast<float>(layer_area_mm2(2 * 128 + 20 * 255, state.header)), 2));
  move_mouse(chart, QPointF(chart_x(d, 3), (d.top + d.bottom) / 2));
  EXPECT_EQ(chart->hover_text().toStdString().find("Flaeche"), std::string::npos);
  // The area's line is painted in its own colour.
  const QImage shot = chart->grab().toImage();
  const ChartColor green = d.area->series.color;
  int painted = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      painted += shot.pixelColor(x, y) == QColor(green.r, green.g, green.b) ? 1 : 0;
  EXPECT_GT(painted, 20);
}

}  // namespace
}  // namespace lumaskop
