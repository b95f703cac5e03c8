#pragma once
// The chart of the chosen field's values in a window of its own: it paints what layout_chart
// gives for its size and shows the layer under the mouse with both of its values and, once
// known, its area.

#include <QWidget>
#include <optional>

#include "analysis/chart.h"
#include "app/window_port.h"

namespace lumaskop {

class ChartWindow final : public QWidget {
  Q_OBJECT

 public:
  // A window over data, which its owner keeps alive and current; parent owns the window.
  ChartWindow(const LayerListSnapshot& data, double layout_scale, QWidget* parent);

  // Draws the data again after its owner replaced it or learnt more areas.
  void data_changed();
  // Where the chart learns each row's cured area (not finite while unknown); the area axis
  // shows once one is known.
  void set_area_source(ChartAreaOf area_of);
  // Names the job in the title as the main window's title (main_title) does.
  void set_job_title(const QString& main_title);
  // The text shown for the layer under the mouse; empty when the mouse is not over the plot.
  QString hover_text() const;
  // The chart as last drawn.
  const ChartDrawing& drawing() const { return drawing_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void relayout();
  void hover_at(std::optional<double> x);

  const LayerListSnapshot& data_;
  ChartAreaOf area_of_;
  ChartDrawing drawing_;
  std::optional<double> mouse_x_;
  std::optional<std::size_t> hover_row_;
  QSize least_;          // the smallest size the user may make it
  bool placed_ = false;  // brought inside the screen once its frame was known
};

}  // namespace lumaskop
