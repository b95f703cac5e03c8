/*
 * Lays out a line chart of one value per layer, in pixel space. layout_chart sets the margins and
 * axis ranges in a ChartDrawing and then builds ticks and series lines. Those steps map values
 * through chart_x, chart_y and chart_area_y, which read the ranges already stored in the drawing,
 * so each range must be set before its ticks or lines are made. series_lines reduces many rows to
 * at most four points per pixel column. chart_row_at inverts the x mapping for the mouse, and
 * chart_svg writes the finished drawing as SVG text.
 */
#include "analysis/chart.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "analysis/views.h"
#include "common/text.h"

namespace lumaskop {
namespace {

// Room around the plot area for tick labels, axis titles and the legend, in pixels.
constexpr double kMarginLeft = 76;
constexpr double kMarginRight = 24;
// The right margin when the area axis is drawn: room for its labels and its title.
constexpr double kMarginRightArea = 76;
constexpr double kMarginTop = 40;
constexpr double kMarginBottom = 52;
// Pixels between neighbouring ticks that the axes aim at.
constexpr double kTickSpacingX = 90;
constexpr double kTickSpacingY = 50;
// A rough width of one character of the chart's font, for placing the legend.
constexpr double kCharWidth = 7;

// The stored, new and area series each get one fixed colour here.
constexpr ChartColor kOldColor{31, 119, 180};
constexpr ChartColor kNewColor{214, 39, 40};
constexpr ChartColor kAreaColor{44, 160, 44};
// This text serves both as the area axis title and as the name of its series in the legend.
constexpr const char* kAreaTitle = "Flaeche (mm2)";

// A step of 1, 2 or 5 times a power of ten that splits span into about `parts` pieces.
double nice_step(double span, double parts) {
  // parts is floored at 1, so a very small plot cannot make the step larger than the span.
  const double raw = span / std::max(parts, 1.0);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / magnitude;
  // Example: span 99 and parts 5 give raw 19.8, magnitude 10 and f 1.98, which rounds up to 2, so
  // the step is 20.
  return (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * magnitude;
}

// Decimals a label needs so that ticks `step` apart read differently.
int decimals_for(double step) {
  // Example: a step of 0.5 gives 1 decimal, and a step of 20 gives -1, which is clamped to 0. The
  // 1e-9 lifts a log10 that lands just below a whole number back onto it.
  return std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 20);
}

// Ticks at every multiple of step within [lo, hi]; labels through `label`.
template <class Label>
std::vector<ChartTick> ticks(double lo, double hi, double step,
                             double (*to_pixel)(const ChartDrawing&, double),
                             const ChartDrawing& chart, Label label) {
  std::vector<ChartTick> out;
  // first is the smallest multiple of step at or above lo. The epsilon keeps a lo that is a
  // multiple, up to rounding, from being skipped.
  const double first = std::ceil(lo / step - 1e-9);
  // The count of 1000 bounds the loop whatever lo, hi and step are.
  for (int i = 0; i < 1000; ++i) {
    double v = (first + i) * step;
    if (v > hi + step * 1e-9) break;
    // Rounding residue near zero is snapped to 0, so that tick reads as a plain 0.
    if (std::abs(v) < step * 1e-9) v = 0;
    out.push_back({to_pixel(chart, v), label(v)});
  }
  return out;
}

// The values series k of the rows shows: 0 the stored exposure, 1 the new one.
double value_of(const LayerRow& row, int k) { return k == 0 ? row.value : row.preview; }

// The smallest and largest finite value the drawn series hold; nullopt when there is none.
std::optional<std::pair<double, double>> finite_range(const LayerListSnapshot& data, int series) {
  // lo starts at +infinity and hi at -infinity, so lo > hi afterwards exactly when no finite value
  // was seen.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  for (const LayerRow& row : data.rows) {
    for (int k = 0; k < series; ++k) {
      const double v = value_of(row, k);
      if (!std::isfinite(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  if (lo > hi) return std::nullopt;
  return std::pair{lo, hi};
}

// The line of series k: one point per row while the rows fit the plot's pixel columns,
// otherwise per column the first, smallest, largest and last value of its rows, so that the
// line keeps every spike. A row (or a column) without a finite value breaks the line.
// value(i) is row i's value, to_y maps it to a pixel y.
template <class Value>
std::vector<std::vector<ChartPoint>> series_lines(const ChartDrawing& chart, std::size_t n,
                                                  Value value,
                                                  double (*to_y)(const ChartDrawing&, double)) {
  std::vector<std::vector<ChartPoint>> lines(1);
  auto add = [&](double x, double v) { lines.back().push_back({x, to_y(chart, v)}); };
  auto gap = [&] {
    if (!lines.back().empty()) lines.emplace_back();
  };
  // The plot's pixel width is floored to whole columns, with at least one column.
  const auto columns =
      static_cast<std::size_t>(std::max(1.0, std::floor(chart.right - chart.left)));
  if (n <= columns) {
    for (std::size_t i = 0; i < n; ++i) {
      const double v = value(i);
      if (std::isfinite(v)) add(chart_x(chart, static_cast<double>(i + 1)), v);
      else gap();
    }
  } else {
    for (std::size_t c = 0; c < columns; ++c) {
      // Rows are split evenly over the columns. Example: 10 rows over 4 columns give the ranges
      // [0,2), [2,5), [5,7) and [7,10).
      const std::size_t begin = c * n / columns;
      const std::size_t end = (c + 1) * n / columns;
      std::array<std::size_t, 4> pick{};  // first, smallest, largest, last
      bool any = false;
      for (std::size_t i = begin; i < end; ++i) {
        const double v = value(i);
        if (!std::isfinite(v)) continue;
        // The first finite value in a column seeds all four picks.
        if (!any) pick = {i, i, i, i};
        if (v < value(pick[1])) pick[1] = i;
        if (v > value(pick[2])) pick[2] = i;
        pick[3] = i;
        any = true;
      }
      if (!any) {
        gap();
        continue;
      }
      // The smallest and largest values are emitted in row order, so the line passes through them
      // in the order they occur.
      if (pick[1] > pick[2]) std::swap(pick[1], pick[2]);  // in row order
      // x is the middle of the column's layer numbers. Example: begin 2 and end 5 cover layers 3
      // to 5, and (2 + 1 + 5) / 2 = 4.
      const double x = chart_x(chart, static_cast<double>(begin + 1 + end) / 2.0);
      for (std::size_t i : pick) add(x, value(i));
    }
  }
  // gap() never opens a second empty line, so at most one empty line is left at the end to drop.
  if (lines.back().empty()) lines.pop_back();
  // A lone value gets a short stroke of its own, or no painter would show it.
  for (auto& points : lines) {
    if (points.size() != 1) continue;
    const ChartPoint p = points[0];
    points = {{p.x - 2, p.y}, {p.x + 2, p.y}};
  }
  return lines;
}

std::string number(double v) {
  char buf[64];
  // The number is written in fixed notation with two decimals. If the buffer does not hold it, "0"
  // is written instead.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// These four characters would otherwise end a text node or an attribute value early.
std::string xml_text(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string hex_color(ChartColor c) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (std::uint8_t v : {c.r, c.g, c.b}) {
    // The high nibble is written first, then the low one; 31 becomes "1f".
    out += kDigits[v >> 4];
    out += kDigits[v & 15];
  }
  return out;
}

}  // namespace

double chart_x(const ChartDrawing& c, double layer_number) {
  // layout_chart always makes x_max larger than x_min, either 1..n or 0..2, so this division has a
  // non-zero divisor.
  return c.left + (layer_number - c.x_min) / (c.x_max - c.x_min) * (c.right - c.left);
}

double chart_y(const ChartDrawing& c, double seconds) {
  // The result is subtracted from bottom because pixel y grows downwards.
  return c.bottom - (seconds - c.y_min) / (c.y_max - c.y_min) * (c.bottom - c.top);
}

double chart_area_y(const ChartDrawing& c, double mm2) {
  // Without an area axis the mapping falls back to a range of 0..1.
  const double lo = c.area ? c.area->y_min : 0, hi = c.area ? c.area->y_max : 1;
  return c.bottom - (mm2 - lo) / (hi - lo) * (c.bottom - c.top);
}

ChartDrawing layout_chart(const LayerListSnapshot& data, double width, double height,
                          const ChartAreaOf& area_of) {
  // The largest known area; the area axis is drawn only when there is one.
  double area_max = -1;
  if (area_of) {
    for (std::size_t i = 0; i < data.rows.size(); ++i) {
      const double a = area_of(i);
      if (std::isfinite(a)) area_max = std::max(area_max, a);
    }
  }
  const bool with_area = area_max >= 0;
  ChartDrawing c;
  c.width = std::max(width, 1.0);
  c.height = std::max(height, 1.0);
  // The margins shrink on small pictures. right stays at least one pixel past left, and bottom at
  // least one pixel below top, so the plot area never collapses.
  c.left = std::min(kMarginLeft, c.width / 2);
  c.right = std::max(
      c.left + 1, c.width - (with_area ? std::min(kMarginRightArea, c.width / 4) : kMarginRight));
  c.top = std::min(kMarginTop, c.height / 2);
  c.bottom = std::max(c.top + 1, c.height - kMarginBottom);
  c.x_title = std::string(kLayerColumnTitles[0]);
  c.y_title = std::string(field_info(data.field).label);

  const auto n = static_cast<double>(data.rows.size());
  // With one row or none the axis spans 0..2, which puts a lone layer 1 in the middle.
  c.x_min = n > 1 ? 1 : 0;
  c.x_max = n > 1 ? n : 2;
  const double x_step =
      std::max(1.0, std::round(nice_step(c.x_max - c.x_min, (c.right - c.left) / kTickSpacingX)));
  c.x_ticks = ticks(c.x_min, c.x_max, x_step, chart_x, c,
                    [](double v) { return format_integer(static_cast<std::int64_t>(v)); });

  const int series = data.preview_valid ? 2 : 1;
  const auto range = finite_range(data, series);
  // The y range always includes 0. Example: values from 2 to 8 on a 250 px plot give parts 5 and
  // step 2, so the axis runs from 0 to 8.
  double lo = range ? std::min(0.0, range->first) : 0;
  double hi = range ? std::max(0.0, range->second) : 1;
  // With no finite value, or only zeros, the range becomes 0..1.
  if (!(hi > lo)) hi = lo + 1;
  const double y_step = nice_step(hi - lo, (c.bottom - c.top) / kTickSpacingY);
  c.y_min = std::floor(lo / y_step) * y_step;
  c.y_max = std::ceil(hi / y_step) * y_step;
  const int decimals = decimals_for(y_step);
  c.y_ticks = ticks(c.y_min, c.y_max, y_step, chart_y, c, [decimals](double v) {
    return format_decimal(static_cast<float>(v), decimals);
  });

  double legend_x = c.left;
  for (int k = 0; k < series; ++k) {
    ChartSeries s;
    // Series names are taken from the list's column titles 2 and 5, so the chart and the list
    // label them alike.
    s.name = layer_column_title(k == 0 ? 2 : 5, data.field);
    s.color = k == 0 ? kOldColor : kNewColor;
    s.lines = series_lines(
        c, data.rows.size(), [&data, k](std::size_t i) { return value_of(data.rows[i], k); },
        chart_y);
    c.legend.push_back({{legend_x, c.top / 2}, s.name, s.color});
    // The next legend entry starts after this entry's stroke, a 6 px gap, an estimate of its text
    // width, and 24 px of spacing.
    legend_x += kChartLegendStroke + 6 + kCharWidth * static_cast<double>(s.name.size()) + 24;
    c.series.push_back(std::move(s));
  }

  if (with_area) {
    ChartAreaAxis a;
    a.title = kAreaTitle;
    // An area_max of 0 is given a span of 1, so nice_step is not asked to split an empty range.
    const double a_step =
        nice_step(area_max > 0 ? area_max : 1, (c.bottom - c.top) / kTickSpacingY);
    a.y_min = 0;
    // The axis top is rounded up to a whole step and is at least one step.
    a.y_max = std::max(a_step, std::ceil(area_max / a_step) * a_step);
    // c.area must be set before the ticks and lines below, because chart_area_y reads its range.
    c.area = std::move(a);
    const int a_decimals = decimals_for(a_step);
    c.area->ticks = ticks(0, c.area->y_max, a_step, chart_area_y, c, [a_decimals](double v) {
      return format_decimal(static_cast<float>(v), a_decimals);
    });
    ChartSeries& s = c.area->series;
    s.name = kAreaTitle;
    s.color = kAreaColor;
    s.lines = series_lines(c, data.rows.size(), area_of, chart_area_y);
    c.legend.push_back({{legend_x, c.top / 2}, s.name, s.color});
  }
  return c;
}

std::optional<std::size_t> chart_row_at(const ChartDrawing& c, const LayerListSnapshot& data,
                                        double x) {
  if (data.rows.empty() || x < c.left || x > c.right) return std::nullopt;
  // This is the inverse of chart_x, rounded to the nearest layer and clamped to 1..rows. Example:
  // with a single row the axis spans 0..2, and every x clamps to row 0.
  const double layer = c.x_min + (x - c.left) / (c.right - c.left) * (c.x_max - c.x_min);
  const double last = static_cast<double>(data.rows.size());
  return static_cast<std::size_t>(std::clamp(std::round(layer), 1.0, last)) - 1;
}

std::string chart_row_text(const LayerListSnapshot& data, std::size_t row) {
  // at() throws std::out_of_range for a row past the end.
  const LayerRow& r = data.rows.at(row);
  const LayerField f = data.field;
  return std::string(kLayerColumnTitles[0]) + " " + layer_cell_text(r, 0, data.preview_valid) +
         "   " + layer_column_title(2, f) + ": " + layer_cell_text(r, 2, data.preview_valid, f) +
         "   " + layer_column_title(5, f) + ": " + layer_cell_text(r, 5, data.preview_valid, f);
}

std::string chart_svg(const ChartDrawing& c) {
  std::string s;
  // Width and height are formatted once and reused in both the size and the viewBox.
  const std::string w = number(c.width), h = number(c.height);
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" +
       h + "\" viewBox=\"0 0 " + w + " " + h +
       "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"" + number(kChartFontSize) +
       "\">\n";
  s += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
  auto line = [&](double x1, double y1, double x2, double y2, const std::string& color) {
    s += "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) +
         "\" y2=\"" + number(y2) + "\" stroke=\"" + color + "\" stroke-width=\"1\"/>\n";
  };
  auto text = [&](double x, double y, const std::string& anchor, const std::string& t,
                  const std::string& extra = {}) {
    s += "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" + anchor + "\"" +
         extra + ">" + xml_text(t) + "</text>\n";
  };
  // Each x tick gets a light grid line across the plot, a 5 px mark below it, and its label under
  // that mark.
  for (const ChartTick& t : c.x_ticks) {
    line(t.pos, c.top, t.pos, c.bottom, "#e0e0e0");
    line(t.pos, c.bottom, t.pos, c.bottom + 5, "#000000");
    text(t.pos, c.bottom + 8 + kChartFontSize, "middle", t.label);
  }
  for (const ChartTick& t : c.y_ticks) {
    line(c.left, t.pos, c.right, t.pos, "#e0e0e0");
    line(c.left - 5, t.pos, c.left, t.pos, "#000000");
    // The baseline is moved down by a third of the font size so that the label sits roughly
    // centred on its tick.
    text(c.left - 8, t.pos + kChartFontSize / 3, "end", t.label);
  }
  s += "<rect x=\"" + number(c.left) + "\" y=\"" + number(c.top) + "\" width=\"" +
       number(c.right - c.left) + "\" height=\"" + number(c.bottom - c.top) +
       "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
  text((c.left + c.right) / 2, c.height - 10, "middle", c.x_title);
  const double title_x = 16, title_y = (c.top + c.bottom) / 2;
  // The y title is rotated -90 degrees about its own anchor, so it reads from bottom to top.
  text(title_x, title_y, "middle", c.y_title,
       " transform=\"rotate(-90 " + number(title_x) + " " + number(title_y) + ")\"");
  // Only c.series is written here. Each broken piece of a series becomes its own polyline.
  for (const ChartSeries& series : c.series) {
    for (const auto& points : series.lines) {
      s += "<polyline fill=\"none\" stroke=\"" + hex_color(series.color) +
           "\" stroke-width=\"1.5\" stroke-linejoin=\"round\" points=\"";
      for (const ChartPoint& p : points) s += number(p.x) + "," + number(p.y) + " ";
      s += "\"/>\n";
    }
  }
  for (const ChartLegendEntry& e : c.legend) {
    s += "<line x1=\"" + number(e.at.x) + "\" y1=\"" + number(e.at.y) + "\" x2=\"" +
         number(e.at.x + kChartLegendStroke) + "\" y2=\"" + number(e.at.y) + "\" stroke=\"" +
         hex_color(e.color) + "\" stroke-width=\"2\"/>\n";
    // The name starts 6 px after the legend stroke, the same gap that layout_chart allows for it.
    text(e.at.x + kChartLegendStroke + 6, e.at.y + kChartFontSize / 3, "start", e.name);
  }
  s += "</svg>\n";
  return s;
}

}  // namespace lumaskop
