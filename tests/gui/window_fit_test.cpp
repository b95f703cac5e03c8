// The layer window and the chart window open inside the screen's available area, frame
// included, can be made as small as 640x480 with every control still reachable, and larger
// freely. The same tests run on the offscreen platform's own screen and, as
// gui_windows_on_800x600 and gui_windows_scaled, on an 800x600 screen and on a 1280x800 screen
// at QT_SCALE_FACTOR=2.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <string>
#include <vector>

#include "app/commands.h"
#include "gui/gui_helpers.h"
#include "model/app_state.h"
#include "support/goo_builder.h"
#include "ui/chart_window.h"
#include "ui/layer_window.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

using gui_testing::control;
using gui_testing::send_key;
using gui_testing::wait_until;

// The whole of widget lies within window's client area.
bool inside(const QWidget* widget, const QWidget* window) {
  const QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
  return window->rect().contains(r);
}

std::string text_of(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

class WindowsFitTheScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // A wide job whose third layer is damaged: the panel's text differs from layer to layer.
    testing::GooFixture goo;
    goo.width = 400;
    goo.height = 100;
    goo.layers = testing::uniform_layers(4, 2.5f);
    for (std::size_t k = 0; k < goo.layers.size(); ++k)
      goo.layers[k].runs =
          testing::encode_runs(k == 2 ? std::vector<testing::ImageRun>{{10, 255}}
                                      : std::vector<testing::ImageRun>{{40000, 255}});
    path_ = dir_.file("wide.goo");
    testing::write_file(path_, goo.bytes());
    ASSERT_TRUE(open_slice_path(state_, w_, path_).done);
    ASSERT_TRUE(wait_until([&] { return w_.areas_done(); }));
    w_.show();
    ASSERT_TRUE(wait_until([&] { return w_.isVisible(); }));
    area_ = w_.screen()->availableGeometry();
  }

  // Shows window and lets it settle where it wants to be once shown.
  void show_and_settle(QWidget* window) {
    ASSERT_TRUE(wait_until([&] { return window->isVisible(); }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // The frame lies inside the available area; the window can be made as small as 640x480 (or
  // what of it the screen has room for) and larger freely.
  void expect_fits(QWidget* window) {
    EXPECT_TRUE(area_.contains(window->frameGeometry()))
        << "frame " << text_of(window->frameGeometry()) << " area " << text_of(area_);
    const QSize extra = window->frameGeometry().size() - window->size();
    EXPECT_LE(window->minimumWidth(), std::min(640, area_.width() - extra.width()));
    EXPECT_LE(window->minimumHeight(), std::min(480, area_.height() - extra.height()));
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  }

  // The smallest size the tests make the windows: 640x480 where the screen has room.
  QSize small_size(QWidget* window) const {
    const QSize extra = window->frameGeometry().size() - window->size();
    return QSize(640, 480).boundedTo(area_.size() - extra).expandedTo(window->minimumSize());
  }

  testing::TempDir dir_;
  std::string path_;
  MainWindow w_;
  AppState state_;
  QRect area_;
};

TEST_F(WindowsFitTheScreen, LayerWindowOpensInsideAndKeepsEveryControlReachable) {
  w_.show_layer_window();
  LayerWindow* lw = w_.layer_window();
  ASSERT_NE(lw, nullptr);
  show_and_settle(lw);
  expect_fits(lw);
  // Where the screen has room, it opens at its size.
  if (area_.width() >= 1100 && area_.height() >= 800) {
    EXPECT_EQ(lw->size(), QSize(w_.scaled(980), w_.scaled(620)));
  }

  lw->resize(small_size(lw));
  ASSERT_TRUE(wait_until([&] { return lw->size() == small_size(lw); }));
  QCoreApplication::processEvents();
  QScrollArea* panel = lw->panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(inside(panel, lw));
  EXPECT_TRUE(inside(lw->tabs()->tabBar(), lw));
  EXPECT_GE(lw->image_view()->width(), 160);
  // Each control of the panel can be scrolled into sight within the window.
  for (const char* name : {"LayerInfo", "FitButton", "ActualSizeButton"}) {
    SCOPED_TRACE(name);
    QWidget* widget = lw->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(widget, nullptr);
    panel->ensureWidgetVisible(widget, 0, 0);
    QCoreApplication::processEvents();
    const QRect in_viewport(widget->mapTo(panel->viewport(), QPoint(0, 0)), widget->size());
    if (widget->height() <= panel->viewport()->height()) {
      EXPECT_TRUE(panel->viewport()->rect().contains(in_viewport)) << text_of(in_viewport);
    }
    EXPECT_TRUE(panel->viewport()->rect().intersects(in_viewport));
    EXPECT_LE(widget->mapTo(lw, QPoint(widget->width(), 0)).x(), lw->width());
  }
  // No sideways scrolling in the panel: its width is fixed.
  EXPECT_EQ(panel->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// The picture keeps its width however long the panel's lines for a layer or a field are.
TEST_F(WindowsFitTheScreen, PictureKeepsItsWidthFromLayerToLayer) {
  w_.show_layer_window();
  LayerWindow* lw = w_.layer_window();
  show_and_settle(lw);
  const int width = lw->image_view()->width();
  const int panel = lw->panel()->width();
  ASSERT_GT(width, 0);
  for (LayerField field : {LayerField::exposure, LayerField::retract_speed_2, LayerField::pwm,
                           LayerField::wait_after_retract}) {
    SCOPED_TRACE(static_cast<int>(field));
    ASSERT_TRUE(choose_field(state_, w_, field).done);
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Home}) {
      send_key(lw->image_view(), key);
      QCoreApplication::processEvents();
      EXPECT_EQ(lw->image_view()->width(), width) << "row " << lw->row();
      EXPECT_EQ(lw->panel()->width(), panel);
    }
  }
}

TEST_F(WindowsFitTheScreen, ChartWindowOpensInsideResizesAndEscapeClosesIt) {
  control(w_, kChartButtonId)->setFocus();
  qobject_cast<QPushButton*>(control(w_, kChartButtonId))->click();
  auto* chart = w_.findChild<ChartWindow*>();
  ASSERT_NE(chart, nullptr);
  show_and_settle(chart);
  expect_fits(chart);
  if (area_.width() >= 900 && area_.height() >= 600) {
    EXPECT_EQ(chart->size(), QSize(w_.scaled(820), w_.scaled(460)));
  }
  // Smaller, the whole plot and its right axis stay in the window.
  chart->resize(small_size(chart));
  ASSERT_TRUE(wait_until([&] { return chart->size() == small_size(chart); }));
  EXPECT_LE(chart->drawing().right, chart->width());
  EXPECT_LE(chart->drawing().bottom, chart->height());

  chart->activateWindow();
  send_key(chart, Qt::Key_Escape);
  EXPECT_FALSE(chart->isVisible());
  // It opens again from the button, where the user left it.
  qobject_cast<QPushButton*>(control(w_, kChartButtonId))->click();
  EXPECT_TRUE(chart->isVisible());
}

// The main window, for comparison: inside the area as well.
TEST_F(WindowsFitTheScreen, MainWindowOpensInside) {
  QCoreApplication::processEvents();
  EXPECT_TRUE(area_.contains(w_.frameGeometry()))
      << "frame " << text_of(w_.frameGeometry()) << " area " << text_of(area_);
}

}  // namespace
}  // namespace lumaskop
