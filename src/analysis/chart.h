#pragma once
// The chart of the chosen field's values as drawing primitives in pixels: the plot area, the
// axes' ticks and titles, a legend, and one line per value series (stored and new), reduced to
// the plot's pixel columns.
// The window paints it and the command line writes it as SVG; both draw what this computes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/view_data.h"

namespace lumaskop {

struct ChartColor {
  std::uint8_t r = 0, g = 0, b = 0;
};

// A position in pixels; y grows downwards.
struct ChartPoint {
  double x = 0, y = 0;
};

// A tick on an axis: its pixel position along the axis and its label.
struct ChartTick {
  double pos = 0;
  std::string label;
};

// One data series: connected lines, broken where a value is not finite.
struct ChartSeries {
  std::string name;
  ChartColor color;
  std::vector<std::vector<ChartPoint>> lines;
};

// A legend line: a short stroke from `at` in the series' colour, the name behind it.
struct ChartLegendEntry {
  ChartPoint at;
  std::string name;
  ChartColor color;
};

// The cured area beside the exposures: its own axis at the right of the plot area, ticks in
// mm2 from 0 at the bottom edge, and its line, broken where the area is not known.
struct ChartAreaAxis {
  double y_min = 0, y_max = 1;   // mm2 at the bottom and top edge
  std::vector<ChartTick> ticks;  // pos: pixel y
  std::string title;
  ChartSeries series;
};

struct ChartDrawing {
  double width = 0, height = 0;                     // the whole picture
  double left = 0, top = 0, right = 0, bottom = 0;  // the plot area
  double x_min = 0, x_max = 1;                      // layer numbers at the left and right edge
  double y_min = 0, y_max = 1;                      // seconds at the bottom and top edge
  std::vector<ChartTick> x_ticks;                   // pos: pixel x
  std::vector<ChartTick> y_ticks;                   // pos: pixel y
  std::string x_title;
  std::string y_title;
  std::vector<ChartSeries> series;
  std::vector<ChartLegendEntry> legend;
  std::optional<ChartAreaAxis> area;  // only while some layer's area is known
};

// The cured area of the row at an index in mm2; not finite while it is not known.
using ChartAreaOf = std::function<double(std::size_t row)>;

// Font size in pixels that the layout leaves room for.
inline constexpr double kChartFontSize = 12;
// Length of a legend entry's stroke in pixels.
inline constexpr double kChartLegendStroke = 24;

// The chart of the rows' stored exposures and, when the preview is valid, the new ones, for
// a picture of width x height pixels. Runs in time linear in the rows; draws in time linear
// in the width, however many layers there are. With area_of and at least one known area the
// chart gets the area axis too, and its plot area leaves room at the right for that axis;
// otherwise the drawing is the same as without area_of.
ChartDrawing layout_chart(const LayerListSnapshot& data, double width, double height,
                          const ChartAreaOf& area_of = {});

// The pixel x of a layer number on the drawing's x axis.
double chart_x(const ChartDrawing& chart, double layer_number);
// The pixel y of a value in seconds on the drawing's y axis.
double chart_y(const ChartDrawing& chart, double seconds);
// The pixel y of an area in mm2 on the drawing's area axis; only with one.
double chart_area_y(const ChartDrawing& chart, double mm2);

// Index of the row nearest to pixel x, or nullopt when x lies outside the plot area or there
// are no rows.
std::optional<std::size_t> chart_row_at(const ChartDrawing& chart, const LayerListSnapshot& data,
                                        double x);

// What the chart shows for a row under the mouse: the layer number and both times as the
// list shows them.
std::string chart_row_text(const LayerListSnapshot& data, std::size_t row);

// The drawing as a standalone SVG document (without the area axis, which the command line's
// chart never has).
std::string chart_svg(const ChartDrawing& chart);

}  // namespace lumaskop
