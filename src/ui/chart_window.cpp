/*
 * Draws a snapshot of the layer list as a chart in its own window. relayout hands data_, the
 * window's size and the optional area function to layout_chart, and paintEvent draws the resulting
 * ChartDrawing: grid and axes, then the series, then the marks and text box of the layer under the
 * mouse. hover_at keeps the last mouse x, so a resize or new data can find the hovered row again
 * against the new drawing. set_area_source supplies the area per row, and a non-finite area leaves
 * that row's area out.
 */
#include "ui/chart_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "analysis/areas.h"
#include "common/text.h"
#include "common/version.h"
#include "ui/screen_fit.h"

namespace lumaskop {
namespace {

// Sizes in unscaled pixels that the constructor multiplies by layout_scale; at 1.5 the window asks
// for 1230 by 690 and shrinks to no less than 480 by 300.
constexpr int kInitialWidth = 820;
constexpr int kInitialHeight = 460;
constexpr int kMinimumWidth = 320;
constexpr int kMinimumHeight = 200;

QColor to_qcolor(ChartColor c) { return QColor(c.r, c.g, c.b); }

QString to_qstring(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void draw_axes(QPainter& p, const ChartDrawing& c) {
  const QRectF plot(QPointF(c.left, c.top), QPointF(c.right, c.bottom));
  // Grid lines go first in light grey, so the black frame and the tick marks are drawn over them.
  p.setPen(QPen(QColor(224, 224, 224), 1));
  for (const ChartTick& t : c.x_ticks) p.drawLine(QPointF(t.pos, c.top), QPointF(t.pos, c.bottom));
  for (const ChartTick& t : c.y_ticks) p.drawLine(QPointF(c.left, t.pos), QPointF(c.right, t.pos));
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(plot);
  const double line = kChartFontSize + 4;
  for (const ChartTick& t : c.x_ticks) {
    p.drawLine(QPointF(t.pos, c.bottom), QPointF(t.pos, c.bottom + 5));
    // Centred under its tick, but kept inside the window: the last layer's number sits at the
    // right edge of the plot, closer to the window's edge than half its width.
    const QString label = to_qstring(t.label);
    const double width = p.fontMetrics().horizontalAdvance(label) + 2.0;
    // For example a label 40 wide at tick 810 in an 820-wide window starts at clamp(790, 0, 780),
    // that is 780.
    const double left = std::clamp(t.pos - width / 2, 0.0, std::max(0.0, c.width - width));
    p.drawText(QRectF(left, c.bottom + 7, width, line), Qt::AlignHCenter | Qt::AlignTop, label);
  }
  for (const ChartTick& t : c.y_ticks) {
    p.drawLine(QPointF(c.left - 5, t.pos), QPointF(c.left, t.pos));
    // The y labels are right-aligned in the strip left of the plot, 8 pixels clear of the frame.
    p.drawText(QRectF(0, t.pos - line / 2, c.left - 8, line), Qt::AlignRight | Qt::AlignVCenter,
               to_qstring(t.label));
  }
  p.drawText(QRectF(c.left, c.height - line - 4, c.right - c.left, line), Qt::AlignCenter,
             to_qstring(c.x_title));
  p.save();
  // The y title is turned a quarter left about a point 16 pixels from the window's left edge,
  // level with the plot's middle, and centred on that point.
  p.translate(16, (c.top + c.bottom) / 2);
  p.rotate(-90);
  p.drawText(QRectF(-(c.bottom - c.top) / 2, -line / 2, c.bottom - c.top, line), Qt::AlignCenter,
             to_qstring(c.y_title));
  p.restore();
  if (!c.area) return;
  // The area axis along the plot's right edge, in the area's colour so that it reads as the
  // green line's.
  const ChartAreaAxis& a = *c.area;
  // darker(130) makes the axis and its labels a shade darker than the area's line.
  p.setPen(QPen(to_qcolor(a.series.color).darker(130), 1));
  for (const ChartTick& t : a.ticks) {
    p.drawLine(QPointF(c.right, t.pos), QPointF(c.right + 5, t.pos));
    p.drawText(QRectF(c.right + 8, t.pos - line / 2, std::max(0.0, c.width - c.right - 8), line),
               Qt::AlignLeft | Qt::AlignVCenter, to_qstring(t.label));
  }
  p.save();
  // The area title turns the other way, about a point 12 pixels from the right edge.
  p.translate(c.width - 12, (c.top + c.bottom) / 2);
  p.rotate(90);
  p.drawText(QRectF(-(c.bottom - c.top) / 2, -line / 2, c.bottom - c.top, line), Qt::AlignCenter,
             to_qstring(a.title));
  p.restore();
}

void draw_series(QPainter& p, const ChartDrawing& c) {
  p.save();
  // The clip reaches 2 pixels beyond the plot so that 1.5-pixel lines along its edges are not cut;
  // the legend is drawn after restore, outside the clip.
  p.setClipRect(QRectF(QPointF(c.left - 2, c.top - 2), QPointF(c.right + 2, c.bottom + 2)));
  std::vector<QPointF> points;
  auto draw = [&](const ChartSeries& s) {
    p.setPen(QPen(to_qcolor(s.color), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Each entry of lines is its own polyline, so the series breaks between them.
    for (const auto& line : s.lines) {
      points.clear();
      for (const ChartPoint& pt : line) points.emplace_back(pt.x, pt.y);
      p.drawPolyline(points.data(), static_cast<int>(points.size()));
    }
  };
  // The area lies beneath the exposures, which stay on top as they always were.
  if (c.area) draw(c.area->series);
  for (const ChartSeries& s : c.series) draw(s);
  p.restore();
  for (const ChartLegendEntry& e : c.legend) {
    p.setPen(QPen(to_qcolor(e.color), 2));
    p.drawLine(QPointF(e.at.x, e.at.y), QPointF(e.at.x + kChartLegendStroke, e.at.y));
    p.setPen(Qt::black);
    // Lowering the text by a third of the font size sets the name about level with its stroke.
    p.drawText(QPointF(e.at.x + kChartLegendStroke + 6, e.at.y + kChartFontSize / 3),
               to_qstring(e.name));
  }
}

}  // namespace

ChartWindow::ChartWindow(const LayerListSnapshot& snapshot, double layout_scale, QWidget* parent)
    : QWidget(parent, Qt::Window), data_(snapshot) {
  setWindowTitle(QStringLiteral("Diagramm - ") + QString::fromUtf8(kProductTitle));
  setObjectName(QStringLiteral("ChartWindow"));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Opens at its size within the screen, frame included; it can be made as small as the
  // chart stays readable at and larger freely.
  least_ = QSize(static_cast<int>(kMinimumWidth * layout_scale),
                 static_cast<int>(kMinimumHeight * layout_scale));
  // The window opens on its parent's screen, or on the primary screen without a parent.
  const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  open_inside_screen(*this,
                     QSize(static_cast<int>(kInitialWidth * layout_scale),
                           static_cast<int>(kInitialHeight * layout_scale)),
                     least_, screen);
  QFont f = font();
  // The font takes kChartFontSize, the size from which draw_axes derives its line height.
  f.setPixelSize(static_cast<int>(kChartFontSize));
  setFont(f);
  relayout();
}

void ChartWindow::set_job_title(const QString& main_title) {
  setWindowTitle(QStringLiteral("Diagramm - ") + main_title);
}

void ChartWindow::set_area_source(ChartAreaOf area_of) {
  area_of_ = std::move(area_of);
  data_changed();
}

void ChartWindow::data_changed() {
  // relayout must come first: hover_at finds its row in the new drawing.
  relayout();
  hover_at(mouse_x_);
  update();
}

QString ChartWindow::hover_text() const {
  // No row, or a row past the end after the list shrank, gives empty text, and empty text also
  // keeps paintEvent from drawing any hover mark.
  if (!hover_row_ || *hover_row_ >= data_.rows.size()) return {};
  QString text = to_qstring(chart_row_text(data_, *hover_row_));
  // Without an area source the value is NaN, which adds no area part.
  const double area = area_of_ ? area_of_(*hover_row_) : std::nan("");
  if (std::isfinite(area))
    text += QStringLiteral("   Flaeche (mm2): ") + to_qstring(format_area(area));
  return text;
}

void ChartWindow::relayout() { drawing_ = layout_chart(data_, width(), height(), area_of_); }

void ChartWindow::hover_at(std::optional<double> x) {
  mouse_x_ = x;
  hover_row_ = x ? chart_row_at(drawing_, data_, *x) : std::nullopt;
}

void ChartWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
  hover_at(mouse_x_);
}

void ChartWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // placed_ lets the frame be checked on the first show only.
  if (placed_) return;
  placed_ = true;
  // The window manager frames the window after it is mapped.
  QTimer::singleShot(0, this, [this] { keep_frame_inside_screen(*this, least_); });
}

void ChartWindow::keyPressEvent(QKeyEvent* event) {
  // Escape closes the chart, as it closes the layer window.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ChartWindow::mouseMoveEvent(QMouseEvent* event) {
  const auto before = hover_row_;
  hover_at(event->position().x());
  // Repaints only when the mouse moves onto another row.
  if (hover_row_ != before) update();
}

void ChartWindow::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hover_at(std::nullopt);
  update();
}

void ChartWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Filling the whole window is needed because WA_OpaquePaintEvent tells Qt the widget paints all
  // of it.
  p.fillRect(rect(), Qt::white);
  p.setRenderHint(QPainter::Antialiasing, true);
  draw_axes(p, drawing_);
  draw_series(p, drawing_);
  const QString text = hover_text();
  if (text.isEmpty()) return;
  // The layer under the mouse: a dashed line through it, its values marked, its text boxed.
  const std::size_t row = *hover_row_;
  // Rows count from 0 and the x axis counts layers from 1, so row 0 is at layer 1.
  const double x = chart_x(drawing_, static_cast<double>(row + 1));
  p.setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
  p.drawLine(QPointF(x, drawing_.top), QPointF(x, drawing_.bottom));
  const LayerRow& r = data_.rows[row];
  for (std::size_t k = 0; k < drawing_.series.size(); ++k) {
    // The first series plots the row's value and every later one its preview; a non-finite value
    // gets no mark.
    const double v = k == 0 ? r.value : r.preview;
    if (!std::isfinite(v)) continue;
    p.setPen(QPen(to_qcolor(drawing_.series[k].color), 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(x, chart_y(drawing_, v)), 4, 4);
  }
  if (drawing_.area && area_of_) {
    const double area = area_of_(row);
    if (std::isfinite(area)) {
      p.setPen(QPen(to_qcolor(drawing_.area->series.color), 2));
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(x, chart_area_y(drawing_, area)), 4, 4);
    }
  }
  // The text is measured in a large rect and padded 6 by 3, then moved to the plot's top right
  // corner, 4 pixels in from its right and top edges.
  const QRectF box = p.boundingRect(QRectF(0, 0, 2000, 100), Qt::AlignLeft | Qt::AlignTop, text)
                         .adjusted(-6, -3, 6, 3);
  const QRectF placed =
      box.translated(drawing_.right - box.width() - 4 - box.left(), drawing_.top + 4 - box.top());
  p.setPen(QColor(120, 120, 120));
  p.setBrush(QColor(255, 255, 240));
  p.drawRect(placed);
  p.setPen(Qt::black);
  p.drawText(placed, Qt::AlignCenter, text);
}

}  // namespace lumaskop
