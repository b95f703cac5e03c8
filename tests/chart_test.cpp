// The exposure chart's layout: reduction to pixel columns, axes, broken lines for values
// that are not finite, the row under the mouse, and the SVG it is written as.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include "analysis/chart.h"
#include "support/goo_builder.h"
#include "support/run_process.h"

namespace lumaskop {
namespace {

// Stand for layers whose values are not finite: NaN, and (negated) infinities of either sign.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Numbers the rows from 1. When no preview is given, preview_valid is false and each row's preview
// copies its exposure. A non-empty preview must be at least as long as exposure, because it is
// indexed by the same i.
LayerListSnapshot rows_of(const std::vector<float>& exposure,
                          const std::vector<float>& preview = {}) {
  LayerListSnapshot s;
  s.preview_valid = !preview.empty();
  for (std::size_t i = 0; i < exposure.size(); ++i) {
    LayerRow r;
    r.layer_number = static_cast<std::int32_t>(i + 1);
    r.value = exposure[i];
    r.preview = s.preview_valid ? preview[i] : exposure[i];
    s.rows.push_back(r);
  }
  return s;
}

// Every point and tick lies in the plot area and every coordinate is a number.
void expect_inside(const ChartDrawing& c) {
  // Leaves room for floating-point rounding in the pixel coordinates.
  constexpr double kSlack = 1e-6;
  for (const ChartSeries& s : c.series) {
    for (const auto& line : s.lines) {
      EXPECT_GE(line.size(), 2u);
      for (const ChartPoint& p : line) {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_GE(p.x, c.left - 2 - kSlack);  // a lone value's stroke reaches 2 pixels out
        EXPECT_LE(p.x, c.right + 2 + kSlack);
        EXPECT_GE(p.y, c.top - kSlack);
        EXPECT_LE(p.y, c.bottom + kSlack);
      }
    }
  }
  for (const ChartTick& t : c.x_ticks)
    EXPECT_TRUE(t.pos >= c.left - kSlack && t.pos <= c.right + kSlack);
  for (const ChartTick& t : c.y_ticks)
    EXPECT_TRUE(t.pos >= c.top - kSlack && t.pos <= c.bottom + kSlack);
}

TEST(Chart, ReductionToPixelColumnsKeepsEveryExtreme) {
  std::vector<float> v(100'000, 2.5f);
  v[777] = 0.1f;
  v[54'321] = 40.0f;
  v[99'999] = 7.0f;
  // 100,000 layers on an 800-pixel-wide chart cannot each get a column, so the layout has to
  // reduce them to pixel columns.
  const ChartDrawing c = layout_chart(rows_of(v), 800, 400);
  ASSERT_EQ(c.series.size(), 1u);
  std::size_t points = 0;
  // Screen y grows downward, so the smallest y is the largest value. Starting top at the bottom
  // edge and low at the top edge lets any point replace them.
  double top = c.bottom, low = c.top;
  for (const auto& line : c.series[0].lines) {
    points += line.size();
    for (const ChartPoint& p : line) {
      top = std::min(top, p.y);
      low = std::max(low, p.y);
    }
  }
  // At most four points per pixel column. Across about 800 columns that is far fewer than 100,000,
  // yet the checks below need the single 40 and the single 0.1 still drawn.
  EXPECT_LE(points, 4 * static_cast<std::size_t>(c.right - c.left));
  EXPECT_DOUBLE_EQ(top, chart_y(c, 40.0));
  EXPECT_DOUBLE_EQ(low, chart_y(c, 0.1f));
  // The last layer's 7.0 must end the line, so the reduction does not drop the final column's last
  // value.
  EXPECT_DOUBLE_EQ(c.series[0].lines.back().back().y, chart_y(c, 7.0));
  expect_inside(c);
}

TEST(Chart, AxesCoverTheData) {
  struct Case {
    const char* name;
    std::vector<float> exposure;
    std::vector<float> preview;
  };
  // The cases cover the axis edge cases: a span of zero (one layer, all equal, all zero), negative
  // values, values too small to tell apart once rounded, and values close to the float maximum.
  const Case cases[] = {
      {"one layer", {2.5f}, {}},
      {"all equal", std::vector<float>(50, 8.0f), {}},
      {"bottom layers and a ramp", {35, 35, 30, 20, 10, 2.5f, 2.5f}, {35, 30, 25, 20, 15, 10, 5}},
      {"negative values", {-3, 1, 4}, {}},
      {"tiny values", {0.001f, 0.004f, 0.002f}, {}},
      {"huge values", {1e30f, 3e38f, 0}, {}},
      {"all zero", {0, 0, 0}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const LayerListSnapshot data = rows_of(k.exposure, k.preview);
    const ChartDrawing c = layout_chart(data, 640, 360);
    // The second series, and its legend entry, appear only when the rows carry a preview.
    EXPECT_EQ(c.series.size(), k.preview.empty() ? 1u : 2u);
    EXPECT_EQ(c.legend.size(), c.series.size());
    for (const LayerRow& r : data.rows) {
      EXPECT_LE(c.y_min, r.value);
      EXPECT_GE(c.y_max, r.value);
    }
    EXPECT_LE(c.x_min, 1);
    EXPECT_GE(c.x_max, static_cast<double>(data.rows.size()));
    ASSERT_GE(c.y_ticks.size(), 2u);
    ASSERT_GE(c.x_ticks.size(), 1u);
    EXPECT_LE(c.y_ticks.size(), 15u);
    // Neighbouring tick labels must differ. With tiny values, labels that are rounded too coarsely
    // could repeat.
    for (std::size_t i = 1; i < c.y_ticks.size(); ++i)
      EXPECT_NE(c.y_ticks[i].label, c.y_ticks[i - 1].label);
    expect_inside(c);
  }
  // A ramp that peaks at 35 gets a y axis from 0 to 40.
  const ChartDrawing ramp = layout_chart(rows_of({35, 35, 30, 20, 10, 2.5f, 2.5f}), 640, 360);
  EXPECT_EQ(ramp.y_ticks.front().label, "0");
  EXPECT_EQ(ramp.y_ticks.back().label, "40");
  EXPECT_EQ(ramp.x_title, "Schicht");
  EXPECT_EQ(ramp.y_title, "Belichtung (s)");
  EXPECT_EQ(ramp.legend[0].name, "Belichtung alt (s)");
}

TEST(Chart, ValuesThatAreNotFiniteBreakTheLineOnly) {
  // The NaN splits the data after 3, and the two infinities split it after 5, giving the lines
  // [2,3], [4,5] and [6,7]. The largest finite value is 7, so the top tick is 8.
  const LayerListSnapshot few = rows_of({2, 3, kNaN, 4, 5, kInf, -kInf, 6, 7});
  const ChartDrawing c = layout_chart(few, 640, 360);
  ASSERT_EQ(c.series[0].lines.size(), 3u);
  EXPECT_EQ(c.series[0].lines[0].size(), 2u);
  EXPECT_EQ(c.y_ticks.back().label, "8");
  expect_inside(c);

  // Almost all NaN, and too many layers for 640 pixels. This puts the reduced path through a lone
  // finite value, which the 2-pixel slack in expect_inside allows for, and through an infinity.
  std::vector<float> many(20'000, kNaN);
  many[10] = 3;
  many[15'000] = kInf;
  const ChartDrawing reduced = layout_chart(rows_of(many, many), 640, 360);
  expect_inside(reduced);
  const std::string svg = chart_svg(reduced);
  // A value that is not finite must never reach the SVG as text.
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);

  // With no finite value at all there is nothing to draw, yet the axes must still be sound.
  const ChartDrawing none = layout_chart(rows_of({kNaN, kInf}), 640, 360);
  EXPECT_TRUE(none.series[0].lines.empty());
  expect_inside(none);
}

// Area points lie in the plot area and on the area axis's scale.
void expect_area_inside(const ChartDrawing& c) {
  ASSERT_TRUE(c.area.has_value());
  for (const auto& line : c.area->series.lines) {
    EXPECT_GE(line.size(), 2u);
    for (const ChartPoint& p : line) {
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
      EXPECT_GE(p.x, c.left - 2 - 1e-6);
      EXPECT_LE(p.x, c.right + 2 + 1e-6);
      EXPECT_GE(p.y, c.top - 1e-6);
      EXPECT_LE(p.y, c.bottom + 1e-6);
    }
  }
  for (const ChartTick& t : c.area->ticks)
    EXPECT_TRUE(t.pos >= c.top - 1e-6 && t.pos <= c.bottom + 1e-6);
}

TEST(Chart, AreaAxisComesWithTheFirstKnownAreaAndLeavesTheExposuresAlone) {
  const LayerListSnapshot data = rows_of({35, 35, 20, 10, 2.5f, 2.5f}, {30, 25, 20, 15, 10, 5});
  const ChartDrawing plain = layout_chart(data, 640, 360);
  // NaN is how an area source marks a layer whose area is not known.
  const double kUnknown = std::nan("");

  // No source, or one that knows no area yet: the very same drawing, no area axis.
  for (const ChartAreaOf& none :
       {ChartAreaOf{}, ChartAreaOf([&](std::size_t) { return kUnknown; })}) {
    // An empty ChartAreaOf and a source with no known area must both give byte-identical SVG to
    // the call without one.
    const ChartDrawing c = layout_chart(data, 640, 360, none);
    EXPECT_FALSE(c.area.has_value());
    EXPECT_EQ(c.right, plain.right);
    EXPECT_EQ(c.legend.size(), 2u);
    EXPECT_EQ(chart_svg(c), chart_svg(plain));
  }

  // Layers 1-2 and 5-6 known (3 is damaged, 4 not read yet): two pieces of line, a gap between.
  const std::vector<double> areas = {120.5, 118.0, kUnknown, kUnknown, 0.0, 40.25};
  const ChartDrawing c = layout_chart(data, 640, 360, [&](std::size_t i) { return areas.at(i); });
  ASSERT_TRUE(c.area.has_value());
  expect_area_inside(c);
  EXPECT_EQ(c.area->title, "Flaeche (mm2)");
  ASSERT_EQ(c.area->series.lines.size(), 2u);
  EXPECT_EQ(c.area->series.lines[0].size(), 2u);
  EXPECT_DOUBLE_EQ(c.area->series.lines[0][0].x, chart_x(c, 1));
  EXPECT_DOUBLE_EQ(c.area->series.lines[0][0].y, chart_area_y(c, 120.5));
  EXPECT_DOUBLE_EQ(c.area->series.lines[1][0].x, chart_x(c, 5));
  EXPECT_DOUBLE_EQ(c.area->series.lines[1][0].y, c.bottom)
      << "an empty layer sits on the bottom edge";
  EXPECT_EQ(c.area->ticks.front().label, "0");
  EXPECT_GE(c.area->y_max, 120.5);
  // The area axis rounds up to a value that covers the largest area without reaching twice it.
  EXPECT_LT(c.area->y_max, 2 * 120.5);
  // The area has a colour and a legend entry of its own, after the exposures'.
  ASSERT_EQ(c.legend.size(), 3u);
  EXPECT_EQ(c.legend[2].name, "Flaeche (mm2)");
  // The area's colour is compared against every exposure series, so it cannot be mistaken for
  // either of them.
  for (const ChartSeries& s : c.series) {
    EXPECT_FALSE(s.color.r == c.area->series.color.r && s.color.g == c.area->series.color.g &&
                 s.color.b == c.area->series.color.b);
  }
  // The exposures keep their series, names, colours and scale; only the plot leaves room at
  // the right for the area's axis.
  ASSERT_EQ(c.series.size(), plain.series.size());
  for (std::size_t k = 0; k < c.series.size(); ++k) {
    EXPECT_EQ(c.series[k].name, plain.series[k].name);
    EXPECT_EQ(c.series[k].color.r, plain.series[k].color.r);
    EXPECT_EQ(c.series[k].lines.size(), plain.series[k].lines.size());
  }
  EXPECT_EQ(c.y_min, plain.y_min);
  EXPECT_EQ(c.y_max, plain.y_max);
  EXPECT_EQ(c.left, plain.left);
  EXPECT_LT(c.right, plain.right);
  // The plot narrows by at least 60 pixels at the right to make room for the area axis labels.
  EXPECT_GE(c.width - c.right, 60.0);

  // Every area alike, all zero, or many layers reduced to pixel columns: still a sound axis.
  struct Case {
    const char* name;
    std::size_t rows;
    std::function<double(std::size_t)> area;
    double max;
  };
  // In the spike case, 31,234 leaves remainder 1 when divided by 3, so the spike is never NaN.
  // Every third layer is NaN, which breaks the line many times over while 50,000 rows are reduced
  // to 800 pixels.
  const Case cases[] = {
      {"all zero", 6, [](std::size_t) { return 0.0; }, 0.0},
      {"all alike", 6, [](std::size_t) { return 2500.0; }, 2500.0},
      {"many layers, one spike", 50'000,
       [](std::size_t i) { return i == 31'234  ? 27'000.0
                                  : i % 3 == 0 ? std::nan("")
                                               : 80.0; },
       27'000.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const ChartDrawing d =
        layout_chart(rows_of(std::vector<float>(k.rows, 2.5f)), 800, 400, k.area);
    ASSERT_TRUE(d.area.has_value());
    expect_area_inside(d);
    EXPECT_GE(d.area->y_max, k.max);
    // Even when every area is zero, the axis keeps a span above zero, so it never divides by zero.
    EXPECT_GT(d.area->y_max, d.area->y_min);
    ASSERT_GE(d.area->ticks.size(), 2u);
    EXPECT_LE(d.area->ticks.size(), 15u);
    // The smallest y drawn must be the largest area; the reduction may not lose the spike.
    double top = d.bottom;
    for (const auto& line : d.area->series.lines)
      for (const ChartPoint& p : line) top = std::min(top, p.y);
    EXPECT_DOUBLE_EQ(top, chart_area_y(d, k.max)) << "the largest area is drawn";
  }
}

TEST(Chart, RowUnderTheMouse) {
  const LayerListSnapshot data = rows_of({35, 20, 2.5f, 2.5f, 2.5f}, {30, 20, 10, 5, 2.5f});
  const ChartDrawing c = layout_chart(data, 640, 360);
  // chart_x(c, 3) is layer 3, which is row index 2. One pixel to its right still falls on that
  // row. The left and right edges map to the first and last rows, and a pixel left of the plot
  // maps to no row.
  EXPECT_EQ(chart_row_at(c, data, chart_x(c, 3) + 1), std::optional<std::size_t>(2));
  EXPECT_EQ(chart_row_at(c, data, c.left), std::optional<std::size_t>(0));
  EXPECT_EQ(chart_row_at(c, data, c.right), std::optional<std::size_t>(4));
  EXPECT_EQ(chart_row_at(c, data, c.left - 1), std::nullopt);
  EXPECT_EQ(chart_row_text(data, 2),
            "Schicht 3   Belichtung alt (s): 2.50   Belichtung neu (s): 10.00");
  // Without a preview the new-exposure column shows "-". Values are shown with two decimals.
  EXPECT_EQ(chart_row_text(rows_of({2.5f}), 0),
            "Schicht 1   Belichtung alt (s): 2.50   Belichtung neu (s): -");
}

TEST(Chart, SvgIsWellFormedXml) {
  // xmllint is taken from this fixed path. The test is skipped on Windows, or when the file is not
  // there.
  const std::string xmllint = "/usr/bin/xmllint";  // from libxml2-utils (scripts/deps.sh)
#ifdef _WIN32
  GTEST_SKIP() << "xmllint is a Linux program";
#endif
  if (!std::filesystem::exists(xmllint)) GTEST_SKIP() << "xmllint not installed";
  testing::TempDir dir;
  std::vector<float> v(5000);
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = i % 997 == 0 ? kNaN : 2.5f + static_cast<float>(i % 40);
  const std::string svg = chart_svg(layout_chart(rows_of(v, v), 1000, 560));
  testing::write_file(dir.file("c.svg"), testing::Bytes(svg.begin(), svg.end()));
  const testing::ProcessResult r = testing::run_process({xmllint, "--noout", dir.file("c.svg")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The file must open with the XML declaration and the SVG namespace, in that order, at offset 0.
  EXPECT_EQ(
      svg.rfind(
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"",
          0),
      0u);
  EXPECT_NE(svg.find(">Belichtung neu (s)</text>"), std::string::npos);
}

}  // namespace
}  // namespace lumaskop
